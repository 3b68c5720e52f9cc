// The outside-access sheets under Xvfb with real clicks and keys: the
// progress dialog's delay, the reach sheet and the sign-in sheet checking
// against the real Apache over https.
#include "support/homenet/apache.h"
#include "support/testenv.h"
#include "support/testmain.h"
#include "ui/homemedia/servers/outsidesheets.h"
#include "ui/homemedia/servers/outsidesignin.h"
#include "ui/viewtestkit.h"

#include <QCoroTimer>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

namespace tst_outsidesheets {

using namespace zelvo;
using test::ApacheServer;
using ms = std::chrono::milliseconds;

// Succeeds after the delay. The value 7 lets a caller check that the result came through the
// progress wrapper unchanged.
QCoro::Task<int> late(ms delay)
{
    co_await QCoro::sleepFor(delay);
    co_return 7;
}

// Waits before it throws, so the exception travels through the suspended task and not straight out
// of the call.
QCoro::Task<int> failing(ms delay)
{
    co_await QCoro::sleepFor(delay);
    throw std::runtime_error("broken");
}

// One Apache serves all tests, while each test gets a fresh window. The helpers build on each
// other: type() clicks, click() waits through settled(), and settled() polls shown(). A lookup
// that fails gives null or false, so the QVERIFY around it names the step that got stuck.
class OutsideSheetsTest : public QObject {
    Q_OBJECT

    QTemporaryDir _dir;
    ApacheServer _apache;
    std::unique_ptr<test::QmlHarness> _qml;

    QQuickItem *anchor() const { return _qml->item(QStringLiteral("anchor")); }
    // Null also for an item that exists but is hidden or has no width yet, so !shown(name) covers
    // both absent and invisible.
    QQuickItem *shown(const QString &name) const
    {
        QQuickItem *found = test::findItem(_qml->window()->contentItem(), name);
        return found && found->isVisible() && found->width() > 0 ? found : nullptr;
    }
    // The sheet has slid in once the item lies inside the window.
    QQuickItem *settled(const QString &name)
    {
        QQuickItem *found = nullptr;
        // The item is looked up again at each poll, since it may not exist at first. With the 760
        // px window, an item whose bottom edge is at 740 passes and one at 800 is still outside.
        const bool in = QTest::qWaitFor([&] {
            found = shown(name);
            return found && found->mapToScene(QPointF(0, found->height())).y() <= _qml->window()->height();
        }, 10000);
        // A bottom edge inside the window does not prove that the movement has ended, and a click
        // on a moving item could miss.
        if (in)
            QTest::qWait(300);
        return in ? found : nullptr;
    }
    // The progress dialog is a popup, not an item.
    bool checkingShown() const
    {
        // Looked up at each call because the dialog may not have been created yet. A popup's
        // opened property is true only when no enter or exit transition runs, so a dialog still
        // fading in does not count.
        QObject *dialog = _qml->window()->contentItem()->findChild<QObject *>(QStringLiteral("remoteChecking"));
        return dialog && dialog->property("opened").toBool();
    }
    // Can block for up to 10 s while the item comes into place.
    bool click(const QString &name)
    {
        QQuickItem *target = settled(name);
        if (!target)
            return false;
        _qml->click(target);
        return true;
    }
    // The click gives the field the focus; the keys themselves go to the window.
    bool type(const QString &field, const QString &text)
    {
        if (!click(field))
            return false;
        // With everything selected, the first key replaces the old text, so a field can be filled
        // again in the same test.
        QTest::keySequence(_qml->window(), QKeySequence::SelectAll);
        // Latin-1 text only: toLatin1() turns any other character into 0.
        for (const QChar c : text)
            QTest::keyClick(_qml->window(), c.toLatin1());
        return true;
    }
    // Empty both without an error item and with a blank one, so it can be polled before the error
    // appears.
    QString errorText()
    {
        QQuickItem *error = shown(QStringLiteral("remoteSignInError"));
        return error ? error->property("text").toString() : QString();
    }

private slots:
    void initTestCase()
    {
        // Without a display the run fails here with the reason and is not skipped.
        const QString missing = test::missingDisplay();
        if (!missing.isEmpty())
            QFAIL(qPrintable(missing));
        QVERIFY(_dir.isValid());
        // start() reports through its text: an empty string means the server runs.
        QCOMPARE(_apache.start(_dir.path()), QString());
        // The sign-in test connects over https, so the server's CA has to be trusted before the
        // first request.
        ApacheServer::trustCa(_apache.caFile());
    }

    void init()
    {
        // Qt applies this to the current test only, hence init() and not initTestCase(). Any
        // warning, also one from QML, fails the test.
        QTest::failOnWarning(QRegularExpression(QStringLiteral(".*")));
        _qml = std::make_unique<test::QmlHarness>();
        QVERIFY(_qml->load("import QtQuick\nimport QtQuick.Controls\n"
                           "ApplicationWindow { width: 720; height: 760; visible: true\n"
                           "  Item { objectName: \"anchor\"; anchors.fill: parent } }"));
    }

    // Drops the window, so a sheet left open by a failed test cannot reach the next one.
    void cleanup() { _qml.reset(); }

    void progressShowsOnlyForSlowTasks()
    {
        // 200 ms: never a dialog.
        bool seen = false;
        QTimer poll;
        // The timer fires inside the event loop that waitFor() runs. The flag is never set back,
        // so one sighting is enough.
        QObject::connect(&poll, &QTimer::timeout, [&] { seen = seen || checkingShown(); });
        poll.start(10);
        QCOMPARE(QCoro::waitFor(withRemoteProgress(remoteCheckingDialog(anchor()), late(ms(200)))), 7);
        QVERIFY(!seen);
        // 300 ms: the dialog comes, and goes by itself.
        QCOMPARE(QCoro::waitFor(withRemoteProgress(remoteCheckingDialog(anchor()), late(ms(600)))), 7);
        // Asked of the flag because the dialog may already be closing when waitFor() returns.
        QVERIFY(seen);
        QTRY_VERIFY(!checkingShown());
        // A failure reaches the caller after the dialog closed.
        auto wrapped = [](QPointer<QQuickItem> at) -> QCoro::Task<QString> {
            // Caught inside the coroutine and handed on as text. If nothing is thrown, the empty
            // string fails the comparison.
            try {
                co_await withRemoteProgress(remoteCheckingDialog(at), failing(ms(400)));
            } catch (const std::runtime_error &error) {
                co_return QString::fromUtf8(error.what());
            }
            co_return QString();
        };
        QCOMPARE(QCoro::waitFor(wrapped(anchor())), QStringLiteral("broken"));
        QTRY_VERIFY(!checkingShown());
    }

    void signInChecksAgainstTheServer()
    {
        MediaConnection server;
        server.id = QStringLiteral("s1");
        server.type = MediaSourceType::webdav;
        server.host = QStringLiteral("192.168.7.20");
        const QString address = QStringLiteral("https://127.0.0.1:%1/dav/").arg(_apache.httpsPort());
        // The outer optional is set once the coroutine has finished; the inner one is the user's
        // answer, none when the sheet was closed.
        std::optional<std::optional<OutsideUse>> result;
        // Takes everything as parameters: a coroutine keeps copies of those, while captures would
        // die with the lambda. The out pointer needs a result that outlives the sheet.
        auto ask = [](QPointer<QQuickItem> at, MediaConnection c, QString a,
                      std::optional<std::optional<OutsideUse>> *out) -> QCoro::Task<> {
            *out = co_await askOutsideUse(at, c, a, std::nullopt);
        };
        // Not awaited: the task runs up to its first wait, and the clicks below move it on through
        // the event loop.
        ask(anchor(), server, address, &result);

        QVERIFY(settled("remoteAskTitle"));
        // This server has no outside endpoint yet, so there is nothing to sign in to again.
        QVERIFY(!shown("remoteSignInAgain"));
        QVERIFY(click("remoteReach-outside"));
        QVERIFY(settled("remoteSignInTitle"));
        QCOMPARE(shown("remoteAddressText")->property("text").toString(),
                 QStringLiteral("127.0.0.1:%1/dav/").arg(_apache.httpsPort()));

        // A clear-text address is refused before any request.
        const qsizetype logged = _apache.accessLog().size();
        QVERIFY(click("remoteAddressChange"));
        // The upper-case scheme shows that the check does not depend on letter case.
        QVERIFY(type("remoteAddressField", QStringLiteral("HTTP://127.0.0.1:%1/dav/").arg(_apache.httpPort())));
        QVERIFY(type("remoteUserField", ApacheServer::user()));
        QVERIFY(type("remotePassField", ApacheServer::password()));
        QVERIFY(click("remoteConnect"));
        QTRY_COMPARE(errorText(), QStringLiteral("Use an https:// address: the password is never sent over the "
                                                 "internet unencrypted."));
        QVERIFY(shown("remoteAddressField"));
        QCOMPARE(_apache.accessLog().size(), logged);

        // A wrong password keeps the sheet open with the error.
        QVERIFY(type("remoteAddressField", address));
        // The user name stays from the first try; only address and password are typed again.
        QVERIFY(type("remotePassField", QStringLiteral("not-it")));
        QVERIFY(click("remoteConnect"));
        QTRY_COMPARE(errorText(), QStringLiteral("Wrong user name or password."));

        // Closing the sign-in sheet returns to the reach sheet; closing that
        // answers none.
        QTest::keyClick(_qml->window(), Qt::Key_Escape);
        QTRY_VERIFY(!shown("remoteSignInTitle"));
        QVERIFY(settled("remoteAskTitle"));
        QVERIFY(click("remoteReach-both"));
        QVERIFY(settled("remoteSignInTitle"));
        // The address is left alone this time, so the url compared below is the one passed to
        // askOutsideUse().
        QVERIFY(type("remoteUserField", ApacheServer::user()));
        QVERIFY(type("remotePassField", ApacheServer::password()));
        // Return in the password field submits like a click on the connect button.
        QTest::keyClick(_qml->window(), Qt::Key_Return);
        QTRY_VERIFY(result.has_value());
        QVERIFY(result->has_value());
        const OutsideUse &use = **result;
        QCOMPARE(use.first.reach, MediaReach::both);
        QCOMPARE(use.first.outside->url, address);
        QCOMPARE(use.first.outside->username, ApacheServer::user());
        // The password comes back beside the connection data, not inside it.
        QCOMPARE(use.second, ApacheServer::password());
        QTRY_VERIFY(!shown("remoteSignInTitle"));
    }

    void closingTheReachSheetAnswersNone()
    {
        MediaConnection server;
        server.type = MediaSourceType::webdav;
        server.host = QStringLiteral("192.168.7.20");
        // An endpoint that is already stored makes the sheet offer to sign in again.
        server.outside = RemoteEndpoint {QStringLiteral("https://nas.example.net/webdav/"), QStringLiteral("alice"), {}};
        server.reach = MediaReach::outside;
        std::optional<std::optional<OutsideUse>> result;
        auto ask = [](QPointer<QQuickItem> at, MediaConnection c,
                      std::optional<std::optional<OutsideUse>> *out) -> QCoro::Task<> {
            *out = co_await askOutsideUse(at, c, c.outside->url, MediaReach::outside);
        };
        ask(anchor(), server, &result);
        QVERIFY(settled("remoteSignInAgain"));
        QQuickItem *current = shown("remoteReach-outside");
        // The reach passed in, outside, is marked as the current choice, and both is not.
        QVERIFY(current->property("isCurrent").toBool());
        QVERIFY(!shown("remoteReach-both")->property("isCurrent").toBool());
        QTest::keyClick(_qml->window(), Qt::Key_Escape);
        QTRY_VERIFY(result.has_value());
        // Finished, but without an answer: the outer optional is set and the inner one is empty.
        QCOMPARE(*result, std::nullopt);
    }
};

ZELVO_TEST_MAIN(OutsideSheetsTest)
#include "tst_outsidesheets.moc"

} // namespace tst_outsidesheets
