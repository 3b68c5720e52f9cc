// Notifications through dunst, a real notification server on the test's
// session bus and display: a new-episode notification shows with its title
// and body, and dunst's default action comes back to the follow service as
// the tap that opens the series.
#include "features/follow/followservice.h"
#include "features/follow/notifier.h"
#include "support/testmain.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QProcess>
#include <QStandardPaths>
#include <QTest>

namespace tst_dunst {

using namespace zelvo;

namespace {

QString dunstctl(const QStringList &arguments)
{
    QProcess ctl;
    ctl.start(QStringLiteral("dunstctl"), arguments);
    if (!ctl.waitForFinished(10000))
        return QStringLiteral("<dunstctl did not end>");
    return QString::fromUtf8(ctl.readAllStandardOutput());
}

} // namespace

class DunstTest : public QObject {
    Q_OBJECT

    QProcess _dunst;

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY2(!QStandardPaths::findExecutable(QStringLiteral("dunst")).isEmpty(), "dunst is not installed");
        QVERIFY2(qEnvironmentVariableIsSet("DISPLAY"), "dunst needs the test display");
        QDBusConnectionInterface *bus = QDBusConnection::sessionBus().interface();
        QVERIFY2(bus, "no session bus");
        QVERIFY2(!bus->isServiceRegistered(QStringLiteral("org.freedesktop.Notifications")),
                 "another notification server runs on the session bus");
        _dunst.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        _dunst.start(QStringLiteral("dunst"), {});
        QVERIFY(_dunst.waitForStarted(10000));
        QTRY_VERIFY_WITH_TIMEOUT(bus->isServiceRegistered(QStringLiteral("org.freedesktop.Notifications")), 10000);
    }

    void cleanupTestCase()
    {
        _dunst.terminate();
        if (!_dunst.waitForFinished(5000))
            _dunst.kill();
    }

    void showAndTap()
    {
        FollowService follow(std::make_unique<DbusNotifier>());
        QCoro::waitFor(follow.init());
        follow.notifier().show(FollowService::episodeNote(501, QStringLiteral("Harbour Lights"), 2, QStringLiteral("a")));
        QTRY_COMPARE_WITH_TIMEOUT(dunstctl({QStringLiteral("count"), QStringLiteral("displayed")}).trimmed(),
                                  QStringLiteral("1"), 10000);

        dunstctl({QStringLiteral("action")});
        QTRY_VERIFY_WITH_TIMEOUT(follow.pendingOpen(), 10000);
        QCOMPARE(*follow.pendingOpen(), (FollowTarget {QStringLiteral("series:501"), QStringLiteral("a")}));

        // Closed, it goes to dunst's history with what it said.
        dunstctl({QStringLiteral("close")});
        QTRY_VERIFY_WITH_TIMEOUT(dunstctl({QStringLiteral("history")}).contains(QStringLiteral("Harbour Lights")), 10000);
        QVERIFY(dunstctl({QStringLiteral("history")}).contains(QStringLiteral("2 new episodes added")));
    }
};

ZELVO_TEST_GUILESS_MAIN(DunstTest)

#include "tst_dunst.moc"
} // namespace tst_dunst
