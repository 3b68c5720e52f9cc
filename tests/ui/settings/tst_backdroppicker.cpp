// The background picker: the picture flow on real files (where the copy
// goes, what it replaces, what a failed copy leaves), and the "Background"
// block in a real window under Xvfb with real clicks: the swatches, the
// adjust and change buttons, a new picture opening the framing screen, and
// the toast of a picture that cannot be used.
#include "support/testmain.h"
#include "ui/viewtestkit.h"
#include "core/fileworker.h"
#include "data/securestorage.h"
#include "data/settings/settingsstore.h"
#include "state/appstate.h"
#include "support/settle.h"
#include "support/testenv.h"
#include "ui/kit/images/backdropimagefile.h"
#include "ui/settings/backdroppicture.h"

#include <QCoroTask>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

// Its own namespace: the files of a test folder compile together.
namespace tst_backdroppicker {

using namespace zelvo;

namespace {

// Two kinds of test share one fixture. Some await BackdropPicture::use() on real files and read
// the settings, the folder and the old file back; others load QML and click items found by object
// name. init() gives each test fresh folders, in-memory secure storage and no AppState, so
// AppState::instance().init() has to be awaited before settings are written or a window is loaded.
// A callback set with setPickImage() answers in place of the file dialog, and cleanup() takes it
// all down, window first.
const QByteArray kWindow = R"(
import QtQuick
import QtQuick.Controls
import Zelvo.Settings

ApplicationWindow {
    width: 800
    height: 600
    visible: true
    StackView {
        objectName: "stack"
        anchors.fill: parent
        initialItem: Item {
            BackdropPicker {
                width: parent.width
            }
        }
    }
}
)";

// A small picture file.
bool writePicture(const QString &path, QSize size = QSize(40, 20))
{
    QImage image(size, QImage::Format_RGB32);
    image.fill(Qt::darkCyan);
    // The format is given outright because the name cannot supply it: "IMG" has no extension, and
    // "notes.txt" has one that is no picture's. "Beach.JPEG" therefore holds PNG data.
    return QDir().mkpath(QFileInfo(path).absolutePath()) && image.save(path, "PNG");
}

// A file that cannot be opened reads as empty, so a comparison means something only when one side
// is known to have content.
QByteArray bytesOf(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

class BackdropPickerTest : public QObject {
    Q_OBJECT

    std::unique_ptr<test::SupportDir> _dir;
    // Picked files lie outside the support folder, so a copy found there can only come from the
    // code under test.
    std::unique_ptr<QTemporaryDir> _pictures;
    // Empty until a test loads its window; item(), shown() and click() dereference it and must not
    // be called earlier.
    std::unique_ptr<test::QmlHarness> _harness;

    // Fetched anew on each call, because init() and cleanup() replace the instance and a kept
    // reference would dangle.
    SettingsStore &settings() { return AppState::instance().settings(); }
    QQuickItem *item(const QString &name) const { return _harness->item(name); }
    // False both for an item that does not exist and for one that exists but is hidden.
    bool shown(const QString &name) const
    {
        QQuickItem *found = item(name);
        return found && found->isVisible();
    }

    // A failed QVERIFY leaves only this helper: the failure is recorded, but the calling test runs
    // on with its next line.
    void click(QQuickItem *target)
    {
        QVERIFY(target && target->isVisible());
        QVERIFY(test::waitFrameSwapped(_harness->window()));
        _harness->click(target);
    }

    // The settings loaded, then the window.
    void open()
    {
        QCoro::waitFor(AppState::instance().init());
        _harness = std::make_unique<test::QmlHarness>();
        QVERIFY(_harness->load(kWindow));
    }

    // Writes the picture, creating folders named in the relative path, and returns its full path,
    // or an empty string when writing failed.
    QString picture(const QString &relative)
    {
        const QString path = _pictures->filePath(relative);
        return writePicture(path) ? path : QString();
    }

private Q_SLOTS:
    void initTestCase()
    {
        // A failure here keeps Qt Test from running any of the test functions, so a missing
        // display is reported once.
        const QString missing = test::missingDisplay();
        if (!missing.isEmpty())
            QFAIL(qPrintable(missing));
    }

    void init()
    {
        // Any warning, a QML binding error included, fails the test. Qt Test drops the pattern
        // after each test function, hence the call here and not in initTestCase().
        QTest::failOnWarning(QRegularExpression(QStringLiteral(".*")));
        _dir = std::make_unique<test::SupportDir>();
        _pictures = std::make_unique<QTemporaryDir>();
        SecureStorage::setInstanceForTest(std::make_unique<MemorySecureStorage>());
        AppState::setInstanceForTest(nullptr);
    }

    void cleanup()
    {
        // The callbacks capture locals of the test by reference, which are gone by now.
        BackdropPicture::setPickImage(nullptr);
        _harness.reset();
        AppState::setInstanceForTest(nullptr);
        // Runs the event loop briefly so that deferred deletions and late events are handled while
        // the folders still exist.
        QTest::qWait(20);
        _dir.reset();
        _pictures.reset();
    }

    // The copy lies in the support folder itself, named by the time and
    // the picked file's own extension; a name without one, or with one
    // that is no picture's, takes ".jpg".
    void theCopyLiesInTheSupportFolder_data()
    {
        QTest::addColumn<QString>("picked");
        QTest::addColumn<QString>("extension");
        QTest::newRow("png") << "beach.png" << ".png";
        QTest::newRow("upper-case jpeg") << "Beach.JPEG" << ".jpeg";
        QTest::newRow("no dot") << "IMG" << ".jpg";
        // The only dot is in the folder's name: taking everything after the last dot of the whole
        // path would give "photos/IMG" as the extension.
        QTest::newRow("no dot, dotted folder") << "my.photos/IMG" << ".jpg";
        QTest::newRow("dotted folder") << "my.photos/IMG.webp" << ".webp";
        QTest::newRow("not a picture's") << "notes.txt" << ".jpg";
    }

    void theCopyLiesInTheSupportFolder()
    {
        QFETCH(QString, picked);
        QFETCH(QString, extension);
        QCoro::waitFor(AppState::instance().init());
        const QString source = picture(picked);
        QVERIFY(!source.isEmpty());

        QVERIFY(test::succeeds(BackdropPicture::use(&settings(), _dir->path(), source)));
        // An unset picture becomes an empty path, which fails the checks below instead of
        // dereferencing an empty optional.
        const QString stored = settings().backdropImage().value_or(QString());
        const QFileInfo copy(stored);
        QCOMPARE(copy.absolutePath(), QFileInfo(_dir->path()).absoluteFilePath());
        // The match is case-sensitive and anchored at both ends: for "Beach.JPEG",
        // backdrop_1700000000000.jpeg passes and the same name ending in .JPEG does not. The
        // extension is escaped so that its dot matches only a dot.
        QVERIFY2(QRegularExpression(QStringLiteral("^backdrop_\\d{13}") + QRegularExpression::escape(extension) + QLatin1Char('$'))
                     .match(copy.fileName()).hasMatch(),
                 qPrintable(copy.fileName()));
        QCOMPARE(bytesOf(stored), bytesOf(source));
        QCOMPARE(backdropImageFile(&settings(), _dir->path()), std::optional<QString>(stored));
    }

    // A new picture replaces the old one: its file goes, the framing is
    // the default and the kind is "image".
    void aNewPictureReplacesTheOldOne()
    {
        QCoro::waitFor(AppState::instance().init());
        // Four digits cannot collide with the thirteen of a new copy's name.
        const QString old = _dir->file(QStringLiteral("backdrop_1000.png"));
        QVERIFY(writePicture(old));
        settings().setBackdropImage(old);
        settings().setBackdropFrame(BackdropFrame().copyWith(0.5, -0.25, 2.5, 0.3));
        settings().setBackdrop(AppBackdrop::glow);

        QVERIFY(test::succeeds(BackdropPicture::use(&settings(), _dir->path(), picture(QStringLiteral("new.png")))));
        // The old file may still be there when use() has finished; its removal is checked only
        // after pending file work is done.
        QVERIFY(waitForFileWork());
        QVERIFY(!QFile::exists(old));
        QVERIFY(settings().backdropImage() != std::optional<QString>(old));
        QVERIFY(QFile::exists(*settings().backdropImage()));
        QCOMPARE(settings().backdropFrame(), BackdropFrame());
        QCOMPARE(settings().backdrop(), AppBackdrop::image);
        // A missing key would read as 0, so -1 and 1 also prove that the defaults were written
        // out. -1 is how a frame without a dim of its own is stored.
        const QCborMap raw = settings().rawValues();
        QCOMPARE(raw.value(QStringLiteral("bdDim")).toDouble(), -1.0);
        QCOMPARE(raw.value(QStringLiteral("bdZoom")).toDouble(), 1.0);
    }

    // A copy that fails changes nothing: the earlier picture, framing and
    // kind stay.
    void aFailedCopyChangesNothing()
    {
        QCoro::waitFor(AppState::instance().init());
        const QString old = _dir->file(QStringLiteral("backdrop_1000.png"));
        QVERIFY(writePicture(old));
        settings().setBackdropImage(old);
        // Each value except y differs from the default, so a reset of the framing would show.
        const BackdropFrame frame = BackdropFrame().copyWith(0.5, 0, 2, 0.4);
        settings().setBackdropFrame(frame);
        settings().setBackdrop(AppBackdrop::image);

        QVERIFY(!test::succeeds(BackdropPicture::use(&settings(), _dir->path(), _pictures->filePath(QStringLiteral("gone.png")))));
        // Gives a wrongly started removal time to happen before the old file is looked for.
        QVERIFY(waitForFileWork());
        QCOMPARE(settings().backdropImage(), std::optional<QString>(old));
        QVERIFY(QFile::exists(old));
        QCOMPARE(settings().backdropFrame(), frame);
        QCOMPARE(settings().backdrop(), AppBackdrop::image);
        // The listing also rules out a partial copy left under a new name.
        QCOMPARE(QDir(_dir->path()).entryList({QStringLiteral("backdrop_*")}, QDir::Files),
                 QStringList{QStringLiteral("backdrop_1000.png")});
    }

    // "My picture" without a picture asks for one; the copy becomes the
    // backdrop and the framing screen opens on it. With the picture there
    // the swatch selects it at once, and "Change picture" replaces it.
    void theSwatchesAndThePictureFlow()
    {
        open();
        int picks = 0;
        QString next = picture(QStringLiteral("first.png"));
        // The callback reads next at each call, so assigning it later changes what the following
        // pick returns; picks shows whether the user was asked at all.
        BackdropPicture::setPickImage([&] {
            ++picks;
            return std::optional<QString>(next);
        });
        QCOMPARE(test::findItem(item(QStringLiteral("backdrop-glow")), QStringLiteral("backdropSwatchLabel"))->property("text").toString(),
                 QStringLiteral("Glow"));
        QCOMPARE(item(QStringLiteral("backdrop-image"))->property("addsPicture").toBool(), true);
        click(item(QStringLiteral("backdrop-grain")));
        QTRY_COMPARE(settings().backdrop(), AppBackdrop::grain);
        // A border 3 wide marks the selected swatch. The border is a grouped property, so its
        // width is read through the object behind it.
        QTRY_COMPARE(test::findItem(item(QStringLiteral("backdrop-grain")), QStringLiteral("backdropSwatchBorder"))
                         ->property("border").value<QObject *>()->property("width").toInt(), 3);
        QVERIFY(!shown(QStringLiteral("backdropAdjust")));

        click(item(QStringLiteral("backdrop-image")));
        QTRY_VERIFY(item(QStringLiteral("backdropAdjustScreen")));
        QCOMPARE(picks, 1);
        QCOMPARE(settings().backdrop(), AppBackdrop::image);
        const QString first = *settings().backdropImage();
        // The screen works on the stored copy, not on the file that was picked.
        QCOMPARE(item(QStringLiteral("backdropAdjustScreen"))->property("path").toString(), first);
        // The stack is busy while its transition runs; Cancel is clicked once the screen has come
        // to rest.
        QTRY_VERIFY(!item(QStringLiteral("stack"))->property("busy").toBool());
        click(item(QStringLiteral("backdropAdjustCancel")));
        QTRY_VERIFY(!item(QStringLiteral("backdropAdjustScreen")));
        // Cancel drops only the framing changes: the picture stays the backdrop, so the adjust and
        // change buttons appear.
        QTRY_VERIFY(shown(QStringLiteral("backdropAdjust")));
        QVERIFY(shown(QStringLiteral("backdropChange")));
        QVERIFY(!item(QStringLiteral("backdrop-image"))->property("addsPicture").toBool());

        click(item(QStringLiteral("backdrop-glow")));
        QTRY_VERIFY(!shown(QStringLiteral("backdropAdjust")));
        click(item(QStringLiteral("backdrop-image")));
        QTRY_COMPARE(settings().backdrop(), AppBackdrop::image);
        // That something does not open cannot be polled for, so a wrong opening gets 50 ms to show
        // itself.
        QTest::qWait(50);
        QVERIFY(!item(QStringLiteral("backdropAdjustScreen")));
        QCOMPARE(picks, 1);

        next = picture(QStringLiteral("second.png"));
        click(item(QStringLiteral("backdropChange")));
        QTRY_VERIFY(item(QStringLiteral("backdropAdjustScreen")));
        QCOMPARE(picks, 2);
        QVERIFY(*settings().backdropImage() != first);
        QVERIFY(waitForFileWork());
        QVERIFY(!QFile::exists(first));
    }

    // A picture that cannot be copied is reported and changes nothing; a
    // cancelled pick does nothing at all.
    void aPictureThatCannotBeUsedIsReported()
    {
        open();
        // One variable serves both cases: first a path where no file exists, then, after reset(),
        // the empty optional of a cancelled pick.
        std::optional<QString> next = _pictures->filePath(QStringLiteral("gone.png"));
        BackdropPicture::setPickImage([&] { return next; });
        click(item(QStringLiteral("backdrop-image")));
        QTRY_VERIFY(item(QStringLiteral("appToast")));
        QCOMPARE(item(QStringLiteral("appToast"))->property("text").toString(), QStringLiteral("Couldn't use this picture."));
        QVERIFY(item(QStringLiteral("appToast"))->property("error").toBool());
        QCOMPARE(settings().backdrop(), AppBackdrop::plain);
        QVERIFY(!settings().backdropImage());
        QVERIFY(!item(QStringLiteral("backdropAdjustScreen")));

        next.reset();
        click(item(QStringLiteral("backdrop-image")));
        QTest::qWait(100);
        QCOMPARE(settings().backdrop(), AppBackdrop::plain);
        QVERIFY(!item(QStringLiteral("backdropAdjustScreen")));
    }

    // The settings page shows the block in its appearance section.
    // The file dialog opens in the user's pictures folder, or at home when
    // there is none; never in the folder the app was started from.
    void theFileDialogOpensInThePictures()
    {
        const QString home = QDir::homePath();
        const QString pictures = QStandardPaths::writableLocation(QStandardPaths::PicturesLocation);
        // With the slash, the home folder itself does not pass, which Qt may return when no
        // pictures folder is configured.
        QVERIFY(pictures.startsWith(home + u'/'));
        const QString started = QDir::currentPath();
        // Restores the working folder even when a check returns early, and before cleanup()
        // deletes the temporary folder that is current until then.
        const auto back = qScopeGuard([&] { QDir::setCurrent(started); });
        QVERIFY(QDir::setCurrent(_pictures->path()));
        open();
        // A dialog is no visual item, so it is looked up among the window's child objects and not
        // through item().
        QObject *dialog = _harness->window()->findChild<QObject *>(QStringLiteral("backdropFileDialog"));
        QVERIFY(dialog);
        QQuickItem *block = item(QStringLiteral("backdropPicker"));
        // Both rounds use the same dialog, so its folder has to be chosen at each opening; one set
        // at load would fail the second round.
        for (const bool hasFolder : {false, true}) {
            if (hasFolder)
                QVERIFY(QDir().mkpath(pictures));
            else
                QDir(pictures).removeRecursively();
            // No pick callback is set in this test, so the call reaches the real dialog.
            QVERIFY(QMetaObject::invokeMethod(block, "choosePicture"));
            QTRY_VERIFY(dialog->property("visible").toBool());
            QCOMPARE(dialog->property("currentFolder").toUrl(), QUrl::fromLocalFile(hasFolder ? pictures : home));
            // Closed between rounds, or the next wait for visibility would pass on the dialog
            // still open from this one.
            QVERIFY(QMetaObject::invokeMethod(dialog, "reject"));
            QTRY_VERIFY(!dialog->property("visible").toBool());
        }
    }

    void theSettingsPageHostsTheBlock()
    {
        QCoro::waitFor(AppState::instance().init());
        _harness = std::make_unique<test::QmlHarness>();
        QVERIFY(_harness->load(R"(
import QtQuick
import QtQuick.Controls
import Zelvo.Settings
ApplicationWindow {
    width: 800
    height: 700
    visible: true
    SettingsPage { anchors.fill: parent }
}
)"));
        // Only existence is checked, so a block scrolled out of the window's 700 pixels still
        // counts.
        QVERIFY(item(QStringLiteral("backdropPicker")));
        for (const char *kind : {"plain", "grain", "glow", "image"})
            QVERIFY(item(QStringLiteral("backdrop-") + QLatin1String(kind)));
    }
};

ZELVO_TEST_MAIN(BackdropPickerTest)

#include "tst_backdroppicker.moc"
} // namespace tst_backdroppicker
