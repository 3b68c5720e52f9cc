// The destination sheet under Xvfb with real clicks and typing: this
// device alone with its note when no server is saved; DLNA and SMB
// servers disabled with their reasons; a WebDAV server's folder trimmed,
// an empty folder answered as ""; a stored default that is gone selecting
// this device while keeping its folder text; the default mode's title and
// button; a cancel answering nothing.
#include "support/testmain.h"

#include "data/servers/conndestination.h"
#include "features/downloads/downloadservice.h"
#include "support/settle.h"
#include "ui/downloads/downloadsbridge.h"
#include "ui/settings/settingshooks.h"
#include "support/testenv.h"
#include "ui/viewtestkit.h"

#include <QCoroTimer>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QTest>

namespace tst_destinationsheet {

using namespace zelvo;
using namespace Qt::StringLiterals;

namespace {

// The host's last number is the length of the id, so "ok" ends in 2 and "nas" in 3. Subtitles
// expected further down rest on this: renaming an id to another length changes them, and ids of
// equal length share one host.
MediaConnection server(const QString &id, const QString &name, MediaSourceType type)
{
    MediaConnection c;
    c.id = id;
    c.name = name;
    c.type = type;
    c.host = u"192.168.1.%1"_s.arg(id.size());
    return c;
}

// The write check's answers by server id, given a moment after the sheet
// opened.
QHash<QString, std::optional<QString>> g_problems;

// The destination comes by value because the coroutine outlives the call that started it; a
// reference could dangle across the suspension. An id that is not in g_problems yields an empty
// optional, the same answer as a server that may write.
QCoro::Task<std::optional<QString>> scriptedCheck(ConnDestination destination)
{
    // Suspending hands control back to the event loop, so the answer lands after the caller has
    // gone on. Tests have to poll for its effect.
    co_await QCoro::sleepFor(std::chrono::milliseconds(150));
    co_return g_problems.value(destination.connection().id);
}

// The answer starts as a marker string, not null, because a cancel itself answers with null or
// undefined and must be told apart from a sheet that has not answered yet.
const QByteArray kHarness = R"(
import QtQuick
import Zelvo.Downloads
Window {
    id: w
    width: 700; height: 600
    property var answer: "none yet"
    function pick(folder, preselected, forDefault) {
        OfflineFlows.pickDownloadDestination(anchor, folder, preselected, forDefault, c => w.answer = c)
    }
    Item { id: anchor; anchors.fill: parent }
}
)";

// The settings page's row, with the hooks start-up installs.
const QByteArray kSettingsRow = R"(
import QtQuick
import Zelvo.Settings
Window {
    width: 700; height: 600
    Item {
        id: view
        anchors.fill: parent
        DownloadsSection { width: parent.width; view: view; state: PrivacySettings {} }
    }
}
)";

} // namespace

// Each test fills _writable and _others, opens the sheet over them, clicks through it and reads
// what the QML callback left in the window's "answer" property. Rows are found by object name:
// "dest" plus the server id for writable servers, "destOther" plus the position for the others.
class DestinationSheetTest : public QObject {
    Q_OBJECT

    std::unique_ptr<test::SupportDir> _dir;
    std::unique_ptr<test::QmlHarness> _harness;
    QList<ConnDestination> _writable;
    QList<QPair<bool, QString>> _others;

    QQuickItem *item(const QString &name) const { return _harness->item(name); }
    // A hidden item and one that does not exist both count as not shown, since the sheet may do
    // either with a part it leaves out.
    bool shown(const QString &name) const
    {
        QQuickItem *found = item(name);
        return found && found->isVisible();
    }
    // The item has to exist already; only shown() copes with a null one.
    QString textOf(const QString &name) const { return item(name)->property("text").toString(); }
    // The checks in here return from click() alone. After a failure the test is marked failed, but
    // the caller still runs its next line.
    void click(const QString &name)
    {
        QQuickItem *target = item(name);
        // Visibility is enough and being enabled is not asked for, because some tests click a
        // blocked row on purpose to see that nothing happens.
        QVERIFY2(target && target->isVisible(), qPrintable(name));
        // A sheet may still be sliding in.
        QTRY_VERIFY(target->mapToScene(QPointF(0, target->height())).y() <= _harness->window()->height());
        // Waiting for a drawn frame lets pending layout settle before the click's position is
        // worked out.
        QVERIFY(test::waitFrameSwapped(_harness->window()));
        _harness->click(target);
    }
    // Fill the server lists and set any hook before calling this, as the sheet reads them while it
    // opens. The three arguments go to pick() in the harness as QVariant, the type under which QML
    // exposes untyped function parameters.
    void open(const QString &folder = {}, const QString &preselected = {}, bool forDefault = false)
    {
        QVERIFY(_harness->load(kHarness));
        QMetaObject::invokeMethod(_harness->window(), "pick", Q_ARG(QVariant, folder), Q_ARG(QVariant, preselected),
                                  Q_ARG(QVariant, forDefault));
        QTRY_VERIFY(shown(u"destinationSheet"_s));
        // Done sliding in.
        QTest::qWait(300);
    }
    QVariant answer() const { return _harness->window()->property("answer"); }
    // Waiting this way keeps the event loop running, without which the sheet's callback could not
    // replace the marker.
    QVariantMap answered()
    {
        if (!QTest::qWaitFor([this] { return answer() != QVariant(u"none yet"_s); }, 3000))
            return {{u"timeout"_s, true}};
        return answer().toMap();
    }

private Q_SLOTS:
    // A failure here keeps Qt Test from running the test functions. The returned text is both the
    // condition and the message: empty means a display was found.
    void initTestCase() { QVERIFY2(test::missingDisplay().isEmpty(), qPrintable(test::missingDisplay())); }
    void init()
    {
        _dir = std::make_unique<test::SupportDir>();
        // One test object serves all the functions, so servers of the previous test would
        // otherwise turn up in the next.
        _writable.clear();
        _others.clear();
        DownloadService &downloads = DownloadService::instance();
        // The hooks capture this object and read the lists when called, so a test may still fill
        // them after init().
        downloads.destinationsHook = [this] { return _writable; };
        downloads.otherServersHook = [this] { return _others; };
        _harness = std::make_unique<test::QmlHarness>();
        // The pattern matches any message, so a QML binding error fails the test even where the
        // checks pass. It holds for the current test function only and is therefore set again for
        // each.
        QTest::failOnWarning(QRegularExpression(u".*"_s));
    }
    void cleanup()
    {
        // The window goes first, while the service and hooks its QML may call are still there. The
        // folder goes last, since settingsRowStoresTheDefault() has the service keep its store in
        // it.
        _harness.reset();
        DownloadService::setInstance(nullptr);
        SettingsHooks::resetForTest();
        _dir.reset();
    }

    // With both lists empty the sheet shows the note. One unwritable server replaces it with the
    // add hint, as readOnlyServers() checks, and a writable one removes the hint too, as in
    // serverFolder().
    void noServer()
    {
        open();
        QCOMPARE(textOf(u"destinationTitle"_s), u"Where should it download?"_s);
        QVERIFY(shown(u"destDevice"_s));
        QVERIFY(item(u"destDevice"_s)->property("checked").toBool());
        QCOMPARE(textOf(u"destNoServer"_s),
                 u"No writable server saved. Add a WebDAV or FTP server to download to it."_s);
        QVERIFY(shown(u"destNoServer"_s));
        QVERIFY(!shown(u"destAddHint"_s));
        QVERIFY(!shown(u"destFolder"_s));
        QCOMPARE(textOf(u"destConfirm"_s), u"Download"_s);
        click(u"destConfirm"_s);
        const QVariantMap choice = answered();
        // This device is answered as a choice with an empty server id, unlike a cancel, which
        // gives no choice at all.
        QCOMPARE(choice.value(u"serverId"_s).toString(), QString());
        QCOMPARE(choice.value(u"folder"_s).toString(), QString());
    }

    void readOnlyServers_data()
    {
        QTest::addColumn<bool>("dlna");
        QTest::addColumn<QString>("reason");
        QTest::newRow("DLNA") << true << u"DLNA is read-only: files can't be saved to it"_s;
        QTest::newRow("SMB") << false << u"Not yet supported for downloads"_s;
    }
    void readOnlyServers()
    {
        QFETCH(bool, dlna);
        QFETCH(QString, reason);
        // The flag alone selects the reason: true gives the DLNA text, false the one for servers
        // not supported yet.
        _others = {{dlna, u"Living room"_s}};
        open();
        QQuickItem *entry = item(u"destOther0"_s);
        QVERIFY(entry && entry->isVisible());
        QVERIFY(!entry->isEnabled());
        QCOMPARE(entry->property("subtitle").toString(), reason);
        QVERIFY(!shown(u"destNoServer"_s));
        QVERIFY(shown(u"destAddHint"_s));
        // A click on it selects nothing: this device stays.
        click(u"destOther0"_s);
        click(u"destConfirm"_s);
        QCOMPARE(answered().value(u"serverId"_s).toString(), QString());
    }

    // Servers are tried while the sheet shows: one that may not write, or
    // refuses the sign-in, is blocked with the reason and no longer chosen;
    // one out of reach is marked; one that may write stays as it was.
    void writeCheckBlocksOrMarks()
    {
        // Every outcome has a server of its own, with the id used as the lookup key in
        // scriptedCheck().
        g_problems = {{u"ro"_s, u"read-only"_s}, {u"bad"_s, u"auth"_s}, {u"far"_s, u"unreachable"_s}, {u"ok"_s, std::nullopt}};
        _writable = {ConnDestination(server(u"ro"_s, u"Reader"_s, MediaSourceType::webdav), nullptr),
                     ConnDestination(server(u"bad"_s, u"Locked"_s, MediaSourceType::ftp), nullptr),
                     ConnDestination(server(u"far"_s, u"Away"_s, MediaSourceType::webdav), nullptr),
                     ConnDestination(server(u"ok"_s, u"Fine"_s, MediaSourceType::webdav), nullptr)};
        DownloadService::instance().writeCheckHook = &scriptedCheck;
        // The server that will be refused is preselected, so blocking it also has to move the
        // choice back to this device.
        open(u"Films"_s, u"ro"_s);
        QTRY_VERIFY(!item(u"destro"_s)->isEnabled());
        QCOMPARE(item(u"destro"_s)->property("subtitle").toString(), u"This account may not write to the server"_s);
        QVERIFY(item(u"destDevice"_s)->property("checked").toBool());
        QTRY_VERIFY(!item(u"destbad"_s)->isEnabled());
        QCOMPARE(item(u"destbad"_s)->property("subtitle").toString(),
                 u"The server didn't accept the user name or password"_s);
        // An unreachable server keeps its usual subtitle and gets the mark appended, whereas a
        // blocked one has the subtitle replaced by the reason. It also stays selectable.
        QTRY_COMPARE(item(u"destfar"_s)->property("subtitle").toString(),
                     u"192.168.1.3 · WebDAV · Couldn't reach it just now"_s);
        QVERIFY(item(u"destfar"_s)->isEnabled());
        QVERIFY(item(u"destok"_s)->isEnabled());
        QCOMPARE(item(u"destok"_s)->property("subtitle").toString(), u"192.168.1.2 · WebDAV"_s);
        // Clicking the blocked row must not bring the choice back, so the answer is still this
        // device.
        click(u"destro"_s);
        click(u"destConfirm"_s);
        QCOMPARE(answered().value(u"serverId"_s).toString(), QString());
    }

    void serverFolder_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("folder");
        QTest::newRow("trimmed") << u"  Films "_s << u"Films"_s;
        QTest::newRow("empty") << QString() << QString();
    }
    void serverFolder()
    {
        QFETCH(QString, typed);
        QFETCH(QString, folder);
        // Both ids have three letters and so the same host; only the protocol label sets the two
        // subtitles apart.
        _writable = {ConnDestination(server(u"nas"_s, u"Home NAS"_s, MediaSourceType::webdav), nullptr),
                     ConnDestination(server(u"ftp"_s, u"Shed"_s, MediaSourceType::ftp), nullptr)};
        _others = {{false, u"Cellar"_s}};
        open();
        QCOMPARE(item(u"destnas"_s)->property("subtitle").toString(), u"192.168.1.3 · WebDAV"_s);
        QCOMPARE(item(u"destftp"_s)->property("subtitle").toString(), u"192.168.1.3 · FTP"_s);
        QVERIFY(!shown(u"destAddHint"_s));
        click(u"destnas"_s);
        // The folder field appears only once a server is chosen, so it has to be awaited before it
        // can be clicked.
        QTRY_VERIFY(shown(u"destFolder"_s));
        QVERIFY(item(u"destnas"_s)->property("checked").toBool());
        QVERIFY(!item(u"destDevice"_s)->property("checked").toBool());
        click(u"destFolder"_s);
        // Keys are sent to the window and reach whichever item has focus, which is why the field
        // is clicked first. The empty row sends no keys at all.
        for (const QChar c : typed)
            QTest::keyClick(_harness->window(), c.toLatin1());
        click(u"destConfirm"_s);
        const QVariantMap choice = answered();
        QCOMPARE(choice.value(u"serverId"_s).toString(), u"nas"_s);
        QCOMPARE(choice.value(u"serverName"_s).toString(), u"Home NAS"_s);
        QCOMPARE(choice.value(u"folder"_s).toString(), folder);
    }

    void storedDefaultGone()
    {
        _writable = {ConnDestination(server(u"nas"_s, u"Home NAS"_s, MediaSourceType::webdav), nullptr)};
        // No server in the list has this id, so the choice falls back to this device and the
        // folder field stays hidden. Its text survives and shows again once a server is picked.
        open(u"Kept"_s, u"deleted-server"_s);
        QVERIFY(item(u"destDevice"_s)->property("checked").toBool());
        QVERIFY(!shown(u"destFolder"_s));
        click(u"destnas"_s);
        QTRY_VERIFY(shown(u"destFolder"_s));
        QCOMPARE(textOf(u"destFolder"_s), u"Kept"_s);
    }

    void defaultModeAndCancel()
    {
        _writable = {ConnDestination(server(u"nas"_s, u"Home NAS"_s, MediaSourceType::webdav), nullptr)};
        open(u"Films"_s, u"nas"_s, true);
        QCOMPARE(textOf(u"destinationTitle"_s), u"Default Download Location"_s);
        QCOMPARE(textOf(u"destConfirm"_s), u"Save"_s);
        // The stored id does exist here, so server and folder are in place without a click.
        QVERIFY(item(u"destnas"_s)->property("checked").toBool());
        QCOMPARE(textOf(u"destFolder"_s), u"Films"_s);
        click(u"destCancel"_s);
        QTRY_VERIFY(answer() != QVariant(u"none yet"_s));
        // A JavaScript null arrives as a valid variant holding null, undefined as an invalid one;
        // either counts as no choice.
        QVERIFY(answer().isNull() || !answer().isValid());
    }

    // The settings row keeps its choice in the downloads store, where new
    // downloads read it, and its label follows.
    void settingsRowStoresTheDefault()
    {
        const QString root = _dir->path();
        // The service gets its folder first, because the choice is later read back from the store
        // in it.
        QVERIFY(test::succeeds(DownloadService::instance().init(root)));
        _writable = {ConnDestination(server(u"nas"_s, u"Home NAS"_s, MediaSourceType::webdav), nullptr)};
        installDownloadsSettingsBridge();
        QVERIFY(_harness->load(kSettingsRow));
        // The property is read afresh on each call, so the lambda can be polled while the label
        // changes.
        const auto label = [this] { return item(u"settingsDownloadLocation"_s)->property("subtitle").toString(); };
        QVERIFY2(label().endsWith(u"\nThis device"_s), qPrintable(label()));
        click(u"settingsDownloadLocation"_s);
        QTRY_VERIFY(shown(u"destinationSheet"_s));
        // This repeats the wait of open(), which can't be used here because it would load the
        // other QML window.
        QTest::qWait(300);
        QCOMPARE(textOf(u"destConfirm"_s), u"Save"_s);
        click(u"destnas"_s);
        QTRY_VERIFY(shown(u"destFolder"_s));
        click(u"destFolder"_s);
        for (const char c : {'F', 'i', 'l', 'm', 's'})
            QTest::keyClick(_harness->window(), c);
        click(u"destConfirm"_s);
        QTRY_VERIFY2(label().endsWith(u"\nHome NAS · Films"_s), qPrintable(label()));
        QCOMPARE(DownloadService::instance().defaultDest(), u"nas"_s);
        // The macro runs the whole lambda again on each try, so the file is reopened until the
        // save has reached it. A file that is absent or not yet complete JSON gives false and
        // another try, not a failure.
        QTRY_VERIFY([&] {
            QFile file(root + u"/offline.json"_s);
            if (!file.open(QIODevice::ReadOnly))
                return false;
            const QJsonObject stored = QJsonDocument::fromJson(file.readAll()).object();
            return stored.value(u"defaultDest"_s) == u"nas"_s && stored.value(u"defaultDestFolder"_s) == u"Films"_s;
        }());
    }
};

ZELVO_TEST_MAIN(DestinationSheetTest)

#include "tst_destinationsheet.moc"
} // namespace tst_destinationsheet
