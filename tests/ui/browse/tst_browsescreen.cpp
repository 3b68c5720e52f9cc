// The Live section end to end in the real root view under Xvfb, with real
// keys and clicks, the loopback provider and the session's secret service:
// an account added through the form on a fresh support folder, its channels
// in the grid, a search typed into the section's field, the PIN asked for
// the adult category, and a channel added to a new My List folder through
// the action sheet.
#include "support/testmain.h"
#include "ui/shell/shelltestkit.h"
#include "app/startup.h"
#include "data/profilestore.h"
#include "data/securestorage.h"
#include "data/settings/settingsstore.h"
#include "data/userstore/userstore.h"
#include "features/adult/adultlock.h"
#include "state/appstate.h"
#include "support/fakeprovider.h"
#include "support/testenv.h"

#include <QCoroTask>
#include <QDateTime>
#include <QSignalSpy>
#include <QTest>

#include <memory>

// Its own namespace: the files of a test folder compile together.
namespace tst_browsescreen {

using namespace zelvo;

namespace {

const QString kPin = QStringLiteral("1234");

} // namespace

class BrowseScreenTest : public test::ShellViewTest {
    Q_OBJECT

    std::unique_ptr<test::FakeProvider> _provider;
    QString _service;

    void startApp()
    {
        SecureStorage::setInstanceForTest(std::make_unique<KeychainStorage>(_service));
        QCoro::waitFor(StartUp::_services());
        openRootView(QStringLiteral("shellRail"));
    }

    QQuickItem *shown(const QString &name) const
    {
        QQuickItem *found = item(name);
        return found && found->isVisible() ? found : nullptr;
    }

    void frameDrawn()
    {
        QVERIFY(test::waitFrameSwapped(_window));
    }

    void click(QQuickItem *target, Qt::MouseButton button = Qt::LeftButton)
    {
        QVERIFY(target && target->isVisible());
        // The place from a frame drawn after the last layout.
        frameDrawn();
        const QPointF centre = target->mapToScene(QPointF(target->width() / 2, target->height() / 2));
        QTest::mouseClick(_window, button, {}, centre.toPoint());
    }

    void click(const QString &name, Qt::MouseButton button = Qt::LeftButton)
    {
        QTRY_VERIFY2(shown(name), qPrintable(name));
        click(item(name), button);
    }

    void keys(const QString &value)
    {
        for (const QChar c : value)
            QTest::keyClick(_window, c.toLatin1());
    }

    void type(const QString &field, const QString &value)
    {
        click(field);
        QTRY_VERIFY(item(field)->hasActiveFocus());
        keys(value);
    }

    QStringList tiles() const
    {
        QStringList keys;
        QQuickItem *grid = item(QStringLiteral("browseGrid"));
        if (!grid || !grid->isVisible())
            return keys;
        QQuickItem *content = grid->property("contentItem").value<QQuickItem *>();
        for (QQuickItem *child : content->childItems()) {
            if (child->isVisible() && child->objectName().startsWith(QLatin1String("browseTile:")))
                keys.append(child->objectName().mid(11));
        }
        keys.sort();
        return keys;
    }

    // A sheet is placed once its slide-in has ended: the item stays put
    // from one frame to the next.
    bool settled(const QString &name)
    {
        QQuickItem *target = shown(name);
        if (!target)
            return false;
        const QPointF before = target->mapToScene(QPointF(0, 0));
        const bool drawn = test::waitFrameSwapped(_window);
        return drawn && target->mapToScene(QPointF(0, 0)) == before;
    }

    QString toast() const
    {
        QQuickItem *bar = item(QStringLiteral("appToast"));
        return bar ? bar->property("text").toString() : QString();
    }

private Q_SLOTS:
    void initTestCase()
    {
        requireDisplay();
        const QString missing = test::missingSessionBus();
        if (!missing.isEmpty())
            QFAIL(qPrintable(missing));
    }

    void init()
    {
        beginCase();
        _service = QStringLiteral("zelvo-test-browse-%1").arg(QDateTime::currentMSecsSinceEpoch());
        _provider = std::make_unique<test::FakeProvider>(test::fixturesDir() + QStringLiteral("/provider"));
        QVERIFY(_provider->listen());
    }

    void cleanup()
    {
        endCase();
        KeychainStorage keychain(_service);
        QCoro::waitFor(keychain.remove(QString(ProfileStore::storageKey)));
        QCoro::waitFor(keychain.remove(QString(AdultLock::storageKey)));
        _provider.reset();
    }

    void liveSectionEndToEnd()
    {
        startApp();
        AppState &state = AppState::instance();
        // Adult content shown behind a PIN, before any account exists.
        state.settings().setShowAdult(true);
        QCoro::waitFor(AdultLock::instance().setPin(kPin));
        QVERIFY(AdultLock::instance().guarding());

        // The account, through the form.
        QString error;
        evaluateInShell(QStringLiteral("Nav.openAddAccount(shell)"), &error);
        QVERIFY2(error.isEmpty(), qPrintable(error));
        QTRY_COMPARE(topPage(), QStringLiteral("profileEditScreen"));
        QTRY_VERIFY(!stack()->property("busy").toBool());
        type(QStringLiteral("accountUrl"), _provider->baseUrl());
        type(QStringLiteral("accountUser"), QStringLiteral("demo"));
        type(QStringLiteral("accountPass"), QStringLiteral("demo-pass"));
        click(QStringLiteral("accountSave"));
        QTRY_VERIFY_WITH_TIMEOUT(state.profile().has_value(), 15000);
        QTRY_COMPARE_WITH_TIMEOUT(state.catalogStatus(), CatalogStatus::ready, 15000);
        QTRY_VERIFY(!state.catalog()->isEmpty());
        QTRY_COMPARE(depth(), 1); // the form closed

        // The Live tab: the provider's channels, the adult one locked away.
        click(QStringLiteral("shellRailItem1"));
        QTRY_VERIFY(shown(QStringLiteral("browseScreen:live")));
        QTRY_COMPARE(tiles(), (QStringList{QStringLiteral("live:sports arena"), QStringLiteral("live:tr: trt 1"),
                                           QStringLiteral("live:uk: bbc one")}));
        QTRY_VERIFY(shown(QStringLiteral("browseRow:3")));

        // Typing narrows the grid.
        type(QStringLiteral("browseSearchField"), QStringLiteral("spo"));
        QTRY_COMPARE(tiles(), QStringList{QStringLiteral("live:sports arena")});
        QTRY_COMPARE(item(QStringLiteral("browseRow:__all"))->property("row").toMap().value("name").toString(),
                     QStringLiteral("All Results"));
        // Back: Escape first only leaves the field; then the section's
        // handler clears the search, and the tab stays.
        QTest::keyClick(_window, Qt::Key_Escape);
        QTRY_VERIFY(!item(QStringLiteral("browseSearchField"))->hasActiveFocus());
        QCOMPARE(item(QStringLiteral("browseSearchField"))->property("text").toString(), QStringLiteral("spo"));
        QTest::keyClick(_window, Qt::Key_Escape);
        QTRY_COMPARE(tiles().size(), 3);
        QCOMPARE(item(QStringLiteral("browseSearchField"))->property("text").toString(), QString());
        QCOMPARE(ShellNav::instance().tab(), 1);

        // The adult category asks for the PIN; the right one opens it.
        click(QStringLiteral("browseRow:3"));
        QTRY_VERIFY(item(QStringLiteral("adultPinField")));
        QTRY_VERIFY(item(QStringLiteral("adultPinField"))->hasActiveFocus());
        keys(kPin);
        QTest::keyClick(_window, Qt::Key_Return);
        QTRY_VERIFY(!item(QStringLiteral("adultPinField")));
        QTRY_COMPARE(tiles(), QStringList{QStringLiteral("live:night lounge")});
        click(QStringLiteral("browseRow:__all"));
        QTRY_COMPARE(tiles().size(), 4);

        // The action sheet adds a channel to a new My List folder.
        click(QStringLiteral("browseTile:live:sports arena"), Qt::RightButton);
        QTRY_VERIFY(settled(QStringLiteral("itemActionsSheet")));
        QVERIFY(shown(QStringLiteral("itemAction:fav")));
        QVERIFY(!item(QStringLiteral("itemAction:forget"))); // a channel has no watched tiles
        click(QStringLiteral("itemAction:addToList"));
        QTRY_VERIFY(settled(QStringLiteral("folderPicker")));
        QCOMPARE(item(QStringLiteral("folderPickerTitle"))->property("text").toString(),
                 QStringLiteral("Choose Folder (1)"));
        click(QStringLiteral("folderPickNew"));
        QTRY_VERIFY(shown(QStringLiteral("textPromptField")));
        QTRY_VERIFY(item(QStringLiteral("textPromptField"))->hasActiveFocus());
        keys(QStringLiteral("Match day"));
        QTest::keyClick(_window, Qt::Key_Return);
        QTRY_COMPARE(toast(), QStringLiteral("Added to list"));
        QTRY_VERIFY(!shown(QStringLiteral("folderPicker")));
        const QList<MyFolder> folders = state.userStore()->folders();
        QCOMPARE(folders.size(), 1);
        QCOMPARE(folders.first().name, QStringLiteral("Match day"));
        QCOMPARE(folders.first().items, QStringList{QStringLiteral("live:sports arena")});
    }
};

ZELVO_TEST_MAIN(BrowseScreenTest)

#include "tst_browsescreen.moc"
} // namespace tst_browsescreen
