// The network player opened from the folder browser under Xvfb: five
// ffmpeg clips in one smbd folder, played through the relay by real
// clicks; the queue of the tapped file, the picture, the keys and the
// pointer on a playing file, the resume question and the resume point on
// close, the relay bound again after its server went, the PIN cover and
// the launch gate. Beside it the end of a file as a table.
#include "app/entry.h"
#include "core/http/httpserver.h"
#include "data/securestorage.h"
#include "data/servers/mediasourcestore.h"
#include "data/settings/settingsstore.h"
#include "features/adult/adultlock.h"
#include "features/downloads/countingdownloads.h"
#include "features/downloads/downloadservice.h"
#include "features/mediasources/mediasourceservice.h"
#include "features/mediasources/tv/tvmediaresume.h"
#include "homenet/relay/authproxy.h"
#include "player/mediafiles.h"
#include "player/mpv/mpvplayer.h"
#include "player/slots/openplaybacks.h"
#include "player/screensaverstandin.h"
#include "player/sleeptimer.h"
#include "state/appstate.h"
#include "support/homenet/samba.h"
#include "support/rawhttp.h"
#include "support/testenv.h"
#include "support/testmain.h"
#include "ui/homemedia/homemediastores.h"
#include "ui/homemedia/player/networkplayer.h"
#include "ui/homemedia/browser/serverbrowser.h"
#include "ui/shell/navigation.h"
#include "ui/viewtestkit.h"

#include <QCborArray>
#include <QSignalSpy>
#include <QStyleHints>
#include <QDir>
#include <QTcpServer>
#include <QTcpSocket>
#include <QFile>
#include <QGuiApplication>
#include <QJsonDocument>
#include <QProcess>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QTemporaryDir>

#include <csignal>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>

Q_DECLARE_METATYPE(zelvo::NetworkPlayerScreen::EndFacts)
Q_DECLARE_METATYPE(zelvo::NetworkPlayerScreen::EndStep)

namespace tst_networkplayer {

using namespace zelvo;

namespace {

using Step = NetworkPlayerScreen::EndStep;
using Facts = NetworkPlayerScreen::EndFacts;

// Another open player screen that held downloads for its playback.
class HoldingPlayback : public OpenPlayback {
public:
    int closes = 0;
    bool closeNow(bool handOverDownloads) override
    {
        ++closes;
        OpenPlaybacks::remove(this);
        return handOverDownloads;
    }
    bool playsAdult() const override { return false; }
    void pauseForGate() override {}
};

// Makes every connection of this process's server on `port` end in a reset
// when it closes, as on a network that went away: what the kernel still
// held to send is dropped instead of reaching the player.
void resetOnClose(quint16 port)
{
    const QStringList fds = QDir(QStringLiteral("/proc/self/fd")).entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot);
    for (const QString &name : fds) {
        const int fd = name.toInt();
        sockaddr_in local {};
        sockaddr_in peer {};
        socklen_t size = sizeof local;
        if (::getsockname(fd, reinterpret_cast<sockaddr *>(&local), &size) != 0 || local.sin_family != AF_INET
            || ntohs(local.sin_port) != port)
            continue;
        size = sizeof peer;
        if (::getpeername(fd, reinterpret_cast<sockaddr *>(&peer), &size) != 0)
            continue; // the listening socket
        const linger reset {1, 0};
        ::setsockopt(fd, SOL_SOCKET, SO_LINGER, &reset, sizeof reset);
    }
}

} // namespace

class NetworkPlayerTest : public QObject {
    Q_OBJECT

    QTemporaryDir _work;
    std::unique_ptr<test::Samba> _samba;
    std::unique_ptr<test::SupportDir> _support;
    MemorySecureStorage _storage;
    std::unique_ptr<test::QmlHarness> _harness;

    MediaConnection smb() const
    {
        MediaConnection c;
        c.id = QStringLiteral("smb1");
        c.name = QStringLiteral("Cellar");
        c.type = MediaSourceType::smb;
        c.host = QStringLiteral("127.0.0.1");
        c.port = _samba->port();
        c.share = QStringLiteral("media");
        c.username = QString::fromLatin1(test::Samba::user);
        c.secretRef = MediaSourceStore::secretKey(c.id);
        return c;
    }
    QQuickItem *item(const QString &name) const { return _harness->item(name); }
    ServerBrowser *browser() const
    {
        QQuickItem *page = item(QStringLiteral("serverBrowserScreen"));
        return page ? page->property("browser").value<ServerBrowser *>() : nullptr;
    }
    NetworkPlayerScreen *player() const
    {
        return qobject_cast<NetworkPlayerScreen *>(item(QStringLiteral("networkPlayerItem")));
    }
    MpvPlayer *mpv() const { return player() ? player()->_activePlayer() : nullptr; }
    double position() const { return mpv() ? mpv()->position().value_or(-1) : -1; }
    void click(const QString &name)
    {
        QQuickItem *target = nullptr;
        QTRY_VERIFY2((target = item(name)) && target->isVisible(), qPrintable(name));
        QVERIFY(test::waitFrameSwapped(_harness->window()));
        _harness->click(target);
    }
    void key(int key, Qt::KeyboardModifiers modifiers = {})
    {
        QTest::keyClick(_harness->window(), Qt::Key(key), modifiers);
    }
    QString feedbackText() const { return player()->feedback().value(QStringLiteral("text")).toString(); }
    void openClips() { openFolder(QStringLiteral("Clips"), 6); }
    void openFolder(const QString &folder, int entries)
    {
        _harness = std::make_unique<test::QmlHarness>();
        QVERIFY(_harness->load("import QtQuick\nimport QtQuick.Controls\nimport Zelvo.HomeMedia\n"
                               "Window { width: 800; height: 600\n"
                               "  function pushPage() { nav.push(other) }\n"
                               "  function popPage() { nav.pop() }\n"
                               "  Component { id: other; Rectangle { objectName: \"otherPage\"; color: \"gray\" } }\n"
                               "  StackView { id: nav; anchors.fill: parent; initialItem: ServerBrowserScreen { serverId: \"smb1\" } } }\n"));
        QTRY_VERIFY(browser() && !browser()->loading());
        browser()->enter(folder);
        QTRY_VERIFY_WITH_TIMEOUT(!browser()->loading() && browser()->entryCount() == entries, 10000);
    }
    // The player shows a moving picture.
    void playsOnScreen()
    {
        QTRY_VERIFY_WITH_TIMEOUT(player() && mpv() && position() > 0.5, 20000);
        const double at = position();
        QTRY_VERIFY_WITH_TIMEOUT(position() > at + 0.5, 10000);
        QVERIFY(test::waitFrameSwapped(_harness->window()));
        const QImage picture = _harness->window()->grabWindow();
        int lit = 0;
        for (int x = 100; x < 700; x += 50)
            lit += qGray(picture.pixel(x, 300)) > 40;
        QVERIFY2(lit > 3, "the picture is black");
    }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY2(test::missingDisplay().isEmpty(), qPrintable(test::missingDisplay()));
        QVERIFY(_work.isValid());
        QString why;
        const QString clip = test::seekVideo(60, &why);
        QVERIFY2(why.isEmpty(), qPrintable(why));
        QDir().mkpath(_work.filePath(QStringLiteral("samba")));
        _samba = std::make_unique<test::Samba>(_work.filePath(QStringLiteral("samba")));
        why = _samba->start();
        QVERIFY2(why.isEmpty(), qPrintable(why));
        const QString folder = _samba->shareDir(QStringLiteral("media")) + QStringLiteral("/Clips");
        QDir().mkpath(folder);
        for (int i = 1; i <= 5; ++i)
            QVERIFY(QFile::copy(clip, folder + QStringLiteral("/c%1.mp4").arg(i)));
        const QString drama = _samba->shareDir(QStringLiteral("media")) + QStringLiteral("/Films/Drama");
        QDir().mkpath(drama);
        QVERIFY(QFile::copy(clip, drama + QStringLiteral("/Film.mkv")));
        const QString pair = _samba->shareDir(QStringLiteral("media")) + QStringLiteral("/Pair");
        QDir().mkpath(pair);
        QVERIFY(QFile::copy(clip, pair + QStringLiteral("/a.mp4")));
        QVERIFY(QFile::copy(clip, pair + QStringLiteral("/b.mp4")));
        {
            QFile srt(pair + QStringLiteral("/a.tr.srt"));
            QVERIFY(srt.open(QIODevice::WriteOnly));
            srt.write("1\n00:00:00,000 --> 00:01:00,000\na\n");
        }
        for (const QString &lang : {QStringLiteral("en"), QStringLiteral("tr")}) {
            QFile srt(drama + QStringLiteral("/Film.%1.srt").arg(lang));
            QVERIFY(srt.open(QIODevice::WriteOnly));
            srt.write("1\n00:00:00,000 --> 00:01:00,000\n" + lang.toUtf8() + "\n");
        }
        const QString recordings = _samba->shareDir(QStringLiteral("media")) + QStringLiteral("/Zelvo Player Kayıtlar/Night");
        QDir().mkpath(recordings);
        QVERIFY(QFile::copy(clip, recordings + QStringLiteral("/late.mp4")));
        // Two minutes at a constant rate: far more than the small cache of
        // the dead-relay test holds.
        const QString longClip = test::seekVideo(120, &why, 600);
        QVERIFY2(why.isEmpty(), qPrintable(why));
        const QString longFolder = _samba->shareDir(QStringLiteral("media")) + QStringLiteral("/Long");
        QDir().mkpath(longFolder);
        QVERIFY(QFile::copy(longClip, longFolder + QStringLiteral("/long.mp4")));
        QFile notes(folder + QStringLiteral("/notes.txt"));
        QVERIFY(notes.open(QIODevice::WriteOnly) && notes.write("x") == 1);
        notes.close();
        QCOMPARE(QProcess::execute(QStringLiteral("chown"),
                                   {QStringLiteral("-R"), QStringLiteral("4242:4242"), _samba->shareDir(QStringLiteral("media"))}),
                 0);
        _storage.values.insert(QString(MediaSourceStore::storageKey),
                               QString::fromUtf8(QJsonDocument(QCborArray{smb().toJson()}.toJsonArray()).toJson(QJsonDocument::Compact)));
        _storage.values.insert(MediaSourceStore::secretKey(QStringLiteral("smb1")), QString::fromLatin1(test::Samba::password));
        _support = std::make_unique<test::SupportDir>();
        AppState::setInstanceForTest(nullptr);
        QCoro::waitFor(AppState::instance().init());
        QVERIFY(AppState::instance().hasSettings());
    }

    void init()
    {
        MediaSourceService::setInstanceForTest(
            std::make_unique<MediaSourceService>(std::make_unique<MediaSourceStore>(_storage)));
        AppState::instance().settings().setHomeMediaGrid(true);
        AppState::instance().settings().setPlayerVolume(100);
    }

    void cleanup()
    {
        _harness.reset();
        OpenPlaybacks::resetForTest();
        MediaSourceService::setInstanceForTest(nullptr);
    }

    void cleanupTestCase()
    {
        _samba.reset();
        AppState::setInstanceForTest(nullptr);
    }

    void endOfFile_data()
    {
        QTest::addColumn<Facts>("facts");
        QTest::addColumn<Step>("step");
        const Facts next = [] { Facts f; f.hasNextFile = true; return f; }();
        QTest::newRow("the next file counts down") << next << Step::nextUp;
        QTest::newRow("stopped: nothing") << [&] { Facts f = next; f.stopped = true; return f; }() << Step::ignore;
        QTest::newRow("during a hand-off: nothing") << [&] { Facts f = next; f.handoffIdle = false; return f; }() << Step::ignore;
        QTest::newRow("preparing: the early mark goes") << [&] { Facts f = next; f.preparing = true; return f; }() << Step::clearEarly;
        QTest::newRow("sleep at the end of the title") << [&] { Facts f = next; f.sleepAtEnd = true; return f; }() << Step::sleep;
        QTest::newRow("sleep set, ended early: controls") << [&] { Facts f = next; f.sleepAtEnd = true; f.reachedEnd = false; return f; }() << Step::controls;
        QTest::newRow("early card: the next at once") << [&] { Facts f = next; f.earlyCard = true; return f; }() << Step::playNextNow;
        QTest::newRow("early card while scrubbing") << [&] { Facts f = next; f.earlyCard = true; f.scrubbing = true; return f; }() << Step::stayScrubbing;
        QTest::newRow("31 s before the end: controls") << [&] { Facts f = next; f.reachedEnd = false; return f; }() << Step::controls;
        QTest::newRow("autoPlayNext off") << [&] { Facts f = next; f.autoPlayNext = false; return f; }() << Step::controls;
        QTest::newRow("dismissed") << [&] { Facts f = next; f.dismissed = true; return f; }() << Step::controls;
        QTest::newRow("the last file") << Facts{} << Step::controls;
        QTest::newRow("the PIN cover holds it") << [&] { Facts f = next; f.askingPin = true; return f; }() << Step::holdForPin;
    }

    void endOfFile()
    {
        QFETCH(Facts, facts);
        QFETCH(Step, step);
        QCOMPARE(NetworkPlayerScreen::endStep(facts), step);
    }

    // A click on the third of five videos plays it through the relay with
    // the folder as its queue; the keys and the pointer drive it; closing
    // stores its resume point.
    void playsTheThirdOfFive()
    {
        openClips();
        if (QTest::currentTestFailed())
            return;
        click(QStringLiteral("cardClips/c3.mp4"));
        QTRY_VERIFY_WITH_TIMEOUT(player(), 10000);
        QVERIFY(player()->queue());
        QCOMPARE(player()->queue()->items.size(), 5);
        QCOMPARE(player()->queue()->index, 2);
        QCOMPARE(player()->title(), QStringLiteral("c3.mp4"));
        playsOnScreen();
        if (QTest::currentTestFailed())
            return;

        // Three Right presses within the window add up; Left starts again.
        const double base = position();
        key(Qt::Key_Right);
        QCOMPARE(feedbackText(), QStringLiteral("+5 s"));
        key(Qt::Key_Right);
        QCOMPARE(feedbackText(), QStringLiteral("+10 s"));
        key(Qt::Key_Right);
        QCOMPARE(feedbackText(), QStringLiteral("+15 s"));
        QTRY_VERIFY_WITH_TIMEOUT(position() > base + 14 && position() < base + 18, 10000);
        key(Qt::Key_Left);
        QCOMPARE(feedbackText(), QString(QChar(0x2212)) + QStringLiteral("5 s"));
        // An absolute seek through the relay lands where it was asked.
        QTest::qWait(1000);
        player()->seekTo(45000);
        QTRY_VERIFY_WITH_TIMEOUT(position() >= 44.5 && position() < 46.5, 10000);

        // Volume: Up at 100 stays; M at 40 mutes and restores 40; M at 0
        // reached by the slider gives 100.
        key(Qt::Key_Up);
        QCOMPARE(player()->volume(), 100.0);
        player()->setVolume(0);
        key(Qt::Key_M);
        QCOMPARE(player()->volume(), 100.0);
        player()->setVolume(40);
        key(Qt::Key_M);
        QCOMPARE(player()->volume(), 0.0);
        key(Qt::Key_M);
        QCOMPARE(player()->volume(), 40.0);
        QCOMPARE(AppState::instance().settings().playerVolume(), 40.0);

        // Shortcuts of the window pass.
        QQuickItem *screen = player();
        QKeyEvent ctrlF(QEvent::KeyPress, Qt::Key_F, Qt::ControlModifier);
        QCoreApplication::sendEvent(screen, &ctrlF);
        QVERIFY(!ctrlF.isAccepted());

        // A pause brings the controls up (after 300 ms); Space pauses and plays.
        player()->hoverLeft();
        player()->fireHideTimer();
        QTRY_VERIFY(!player()->controls());
        mpv()->setProperty(QStringLiteral("pause"), true);
        QTRY_VERIFY_WITH_TIMEOUT(player()->controls(), 3000);
        key(Qt::Key_Space);
        QTRY_VERIFY(mpv()->playing());
        key(Qt::Key_Space);
        QTRY_VERIFY(!mpv()->playing());
        key(Qt::Key_Space);
        QTRY_VERIFY(mpv()->playing());

        // A touch tap toggles the controls; a mouse click in the bottom bar
        // with the controls hidden only shows them.
        player()->hoverLeft();
        player()->fireHideTimer();
        QTRY_VERIFY(!player()->controls());
        player()->onTap(true, QPointF(400, 560));
        QVERIFY(player()->controls());
        QTest::qWait(350);
        QVERIFY(mpv()->playing());

        // Escape in full screen only leaves it; the next one closes.
        key(Qt::Key_F);
        QTRY_VERIFY(player()->windowFullscreen());
        key(Qt::Key_Escape);
        QTRY_VERIFY(!player()->windowFullscreen());
        QVERIFY(player());
        key(Qt::Key_Escape);
        QTRY_VERIFY(!player());
        QFile file(_support->file(QStringLiteral("tv_media_resume.json")));
        QVERIFY(file.open(QIODevice::ReadOnly));
        QVERIFY(file.readAll().contains("c3.mp4"));
    }

    // A page pushed over the player: the file pauses under it and plays
    // on when it goes; its messages show over the player only; a file that
    // ends under it starts no next one, whose card counts once uncovered.
    void waitsUnderAPushedPage()
    {
        openClips();
        if (QTest::currentTestFailed())
            return;
        click(QStringLiteral("cardClips/c4.mp4"));
        QTRY_VERIFY_WITH_TIMEOUT(player(), 10000);
        playsOnScreen();
        if (QTest::currentTestFailed())
            return;
        const auto push = [this] { QMetaObject::invokeMethod(_harness->window(), "pushPage"); };
        const auto pop = [this] { QMetaObject::invokeMethod(_harness->window(), "popPage"); };

        push();
        QTRY_VERIFY(item(QStringLiteral("otherPage")));
        QVERIFY(player()->covered());
        QTRY_VERIFY(!mpv()->playing());
        player()->cycleAspect();
        QTest::qWait(300);
        QVERIFY(!item(QStringLiteral("appToast")));
        pop();
        QTRY_VERIFY_WITH_TIMEOUT(mpv()->playing(), 10000);
        player()->cycleAspect();
        QTRY_VERIFY(item(QStringLiteral("appToast")));

        // Played to its end under the page (as a media key would).
        push();
        QTRY_VERIFY(!mpv()->playing());
        player()->seekTo(player()->seekDuration() - 1500);
        mpv()->setProperty(QStringLiteral("pause"), false);
        QTRY_VERIFY_WITH_TIMEOUT(mpv()->completed(), 10000);
        QTest::qWait(2500);
        QVERIFY(!player()->upNextShown());
        QCOMPARE(player()->title(), QStringLiteral("c4.mp4"));
        pop();
        QTRY_VERIFY(player()->upNextShown());
        const int from = player()->countdown();
        QTRY_VERIFY_WITH_TIMEOUT(player()->countdown() < from, 3000);
        QCOMPARE(player()->title(), QStringLiteral("c4.mp4"));
    }

    // Opened over a screen that held downloads: it closes first and the
    // downloads go on at once. The screen stays awake while it plays, sleeps
    // when the sleep timer stopped it, and is let go on close.
    void closesOthersAndKeepsAwake()
    {
        test::ScreenSaverStandIn saver;
        QVERIFY(saver.start());
        auto downloads = std::make_unique<test::CountingDownloads>();
        test::CountingDownloads &counted = *downloads;
        DownloadService::setInstance(std::move(downloads));
        HoldingPlayback other;
        OpenPlaybacks::add(&other);

        openClips();
        if (QTest::currentTestFailed())
            return;
        click(QStringLiteral("cardClips/c1.mp4"));
        QTRY_VERIFY_WITH_TIMEOUT(player() && mpv(), 20000);
        QCOMPARE(other.closes, 1);
        QCOMPARE(counted.resumes, 1);
        QTRY_COMPARE(saver.calls, QStringList{QStringLiteral("Inhibit 7")});
        QTRY_VERIFY_WITH_TIMEOUT(mpv()->playing(), 20000);

        QSignalSpy toasts(player(), &NetworkPlayerScreen::toastRequested);
        SleepTimer::instance().start(std::chrono::minutes(30));
        SleepTimer::instance().fire();
        QVERIFY(player()->sleepStopped());
        QCOMPARE(toasts.size(), 1);
        QCOMPARE(toasts.first().first().toString(), QStringLiteral("Sleep timer stopped playback."));
        QTRY_VERIFY(!mpv()->playing());
        QVERIFY(player()->controls());
        QTRY_COMPARE(saver.calls.last(), QStringLiteral("UnInhibit 7"));
        key(Qt::Key_Space);
        QTRY_COMPARE(saver.calls.last(), QStringLiteral("Inhibit 8"));
        key(Qt::Key_Escape);
        QTRY_VERIFY(!player());
        QTRY_COMPARE(saver.calls.last(), QStringLiteral("UnInhibit 8"));
        DownloadService::setInstance(nullptr);
    }

    // An adult recording plays while unlocked; over five minutes away the
    // lock closes over it: the cover hides the picture and playback pauses;
    // the PIN resumes it, a refusal closes the screen.
    void asksThePinAgain()
    {
        AdultLock &lock = AdultLock::instance();
        qint64 now = 1000000;
        lock.setClock([&now] { return now; });
        AdultLockHooks hooks;
        hooks.settings = [] { return &AppState::instance().settings(); };
        lock.setHooks(std::move(hooks));
        QCoro::waitFor(lock.setShowAdult(true));
        QCoro::waitFor(lock.setPin(QStringLiteral("1234")));
        lock.addAdultFolder(QStringLiteral("Night"));
        QCOMPARE(QCoro::waitFor(lock.check(QStringLiteral("1234"), true)), PinCheck::ok);
        const auto reset = qScopeGuard([] {
            AppState::instance().settings().setShowAdult(false);
            AdultLock::resetInstanceForTest();
        });

        openClips();
        if (QTest::currentTestFailed())
            return;
        browser()->up();
        QTRY_VERIFY(!browser()->loading() && browser()->atRoot());
        browser()->enter(QStringLiteral("Zelvo Player Kayıtlar"));
        QTRY_VERIFY(!browser()->loading() && browser()->entryCount() == 1);
        browser()->enter(QStringLiteral("Zelvo Player Kayıtlar/Night"));
        QTRY_VERIFY_WITH_TIMEOUT(!browser()->loading() && browser()->entryCount() == 1, 10000);
        click(QStringLiteral("cardZelvo Player Kayıtlar/Night/late.mp4"));
        QTRY_VERIFY_WITH_TIMEOUT(player() && mpv() && mpv()->playing(), 20000);

        QSignalSpy asked(player(), &NetworkPlayerScreen::pinAgainRequested);
        // The PIN is typed into the window: it must be the active one.
        _harness->window()->requestActivate();
        QVERIFY(QTest::qWaitForWindowActive(_harness->window()));
        lock.appHidden();
        now += AdultLock::kAwayMs + 1000;
        player()->appShown();
        QTRY_VERIFY(player()->askingPin());
        QTRY_COMPARE(asked.size(), 1);
        QTRY_VERIFY(!mpv()->playing());
        QVERIFY(item(QStringLiteral("netPinCover"))->isVisible());
        QTRY_VERIFY_WITH_TIMEOUT(item(QStringLiteral("adultPinField")) && item(QStringLiteral("adultPinField"))->hasActiveFocus(), 10000);
        for (const QChar c : QStringLiteral("1234"))
            QTest::keyClick(_harness->window(), c.toLatin1());
        QTest::keyClick(_harness->window(), Qt::Key_Return);
        QTRY_VERIFY_WITH_TIMEOUT(!player()->askingPin(), 10000);
        QVERIFY(!item(QStringLiteral("netPinCover"))->isVisible());
        QTRY_VERIFY(mpv()->playing());

        lock.appHidden();
        now += AdultLock::kAwayMs + 1000;
        player()->appShown();
        QTRY_COMPARE(asked.size(), 2);
        QTRY_VERIFY_WITH_TIMEOUT(item(QStringLiteral("adultPinCancel")) && item(QStringLiteral("adultPinCancel"))->isVisible(), 10000);
        click(QStringLiteral("adultPinCancel"));
        QTRY_VERIFY(!player());
    }

    // The launch gate raised over a file that asks no PIN: the cover, which
    // takes the clicks, until the gate is passed, and no PIN question.
    void theLaunchGateCovers()
    {
        AdultLock &lock = AdultLock::instance();
        qint64 now = 1000000;
        lock.setClock([&now] { return now; });
        AdultLockHooks hooks;
        hooks.settings = [] { return &AppState::instance().settings(); };
        lock.setHooks(std::move(hooks));
        QCoro::waitFor(lock.setPin(QStringLiteral("1234")));
        lock.setPinAtLaunch(true);
        const auto reset = qScopeGuard([] {
            AppState::instance().settings().setAdultPinAtLaunch(false);
            AdultLock::resetInstanceForTest();
        });

        openClips();
        if (QTest::currentTestFailed())
            return;
        click(QStringLiteral("cardClips/c1.mp4"));
        QTRY_VERIFY_WITH_TIMEOUT(player() && mpv() && mpv()->playing(), 20000);
        QSignalSpy asked(player(), &NetworkPlayerScreen::pinAgainRequested);
        lock.appHidden();
        now += AdultLock::kAwayMs + 1000;
        player()->appShown();
        QVERIFY(lock.gateRaised());
        QTRY_VERIFY(player()->askingPin());
        QTRY_VERIFY(!mpv()->playing());
        QVERIFY(item(QStringLiteral("netPinCover"))->isVisible());
        // A click that reached the player would start it again.
        QTest::mouseClick(_harness->window(), Qt::LeftButton, {}, QPoint(400, 300));
        QTest::qWait(QGuiApplication::styleHints()->mouseDoubleClickInterval() + 300);
        QVERIFY(!mpv()->playing());

        QCOMPARE(QCoro::waitFor(lock.check(QStringLiteral("1234"), true)), PinCheck::ok);
        QTRY_VERIFY(!player()->askingPin());
        QVERIFY(!item(QStringLiteral("netPinCover"))->isVisible());
        QTRY_VERIFY(mpv()->playing());
        QCOMPARE(asked.size(), 0);
    }

    // The relay's server closed under a playing file: the resume binds it
    // again on its port, the address the player holds answers again, and
    // the file plays on after a seek.
    void theRelayIsBoundAgain()
    {
        openClips();
        if (QTest::currentTestFailed())
            return;
        click(QStringLiteral("cardClips/c1.mp4"));
        QTRY_VERIFY_WITH_TIMEOUT(player() && mpv() && position() > 1, 20000);
        AuthProxy &relay = AuthProxy::shared();
        const QString url = browser()->lastOpened().value_or(QString());
        QVERIFY(relay.isRelayUrl(url));
        const quint16 port = relay.serverForTest()->port();
        relay.serverForTest()->close();
        player()->appResumed();
        QTRY_VERIFY(relay.serverForTest() && relay.serverForTest()->isListening());
        QCOMPARE(relay.serverForTest()->port(), port);
        test::Raw raw(port, QUrl(url).path(QUrl::FullyEncoded).toUtf8(), "Range: bytes=0-99\r\n");
        QVERIFY(raw.waitHead());
        QCOMPARE(raw.status(), 206);
        player()->seekTo(45000);
        QTRY_VERIFY_WITH_TIMEOUT(position() >= 44.5 && position() < 47, 10000);
        const double at = position();
        QTRY_VERIFY_WITH_TIMEOUT(position() > at + 0.5, 10000);
        QVERIFY(!player()->failed());
    }

    // A long file that the player cannot hold whole (its cache made small)
    // and whose relay dies under it, its connection reset: libmpv's own
    // reconnects find nothing, it gives the connection up, and what it holds
    // plays out. The early end binds the relay again; a resume before that
    // end binds it at once, so the file never ends early. Either way the
    // file opens again where it stood and plays on without a seek.
    void aLongFilePlaysOnAfterTheRelayDied_data()
    {
        QTest::addColumn<bool>("resume");
        QTest::addColumn<QString>("cache");
        QTest::newRow("the early end binds it again") << false << "128KiB";
        // Some 25 s held: libmpv gives up long before that runs out.
        QTest::newRow("a resume binds it again") << true << "2MiB";
    }

    void aLongFilePlaysOnAfterTheRelayDied()
    {
        QFETCH(bool, resume);
        QFETCH(QString, cache);
        const QList<QPair<QString, QString>> options = MpvPlayer::extraOptions;
        const auto restore = qScopeGuard([options] { MpvPlayer::extraOptions = options; });
        MpvPlayer::extraOptions << qMakePair(QStringLiteral("demuxer-max-bytes"), cache)
                                << qMakePair(QStringLiteral("demuxer-max-back-bytes"), QStringLiteral("0"));
        // The other row played this file: past 15 s (a slow machine gets
        // there) its resume point would make the click ask first.
        homeMediaResume().clear();
        openFolder(QStringLiteral("Long"), 1);
        if (QTest::currentTestFailed())
            return;
        click(QStringLiteral("cardLong/long.mp4"));
        QTRY_VERIFY_WITH_TIMEOUT(player() && mpv() && position() > 2, 20000);
        const double at = position();
        double lowest = at;
        bool endedEarly = false;
        const QMetaObject::Connection watch = connect(player(), &NetworkPlayerScreen::positionChanged, this, [&] {
            if (position() >= 0)
                lowest = std::min(lowest, position());
            endedEarly = endedEarly || (mpv() && mpv()->completed());
        });
        const auto unwatch = qScopeGuard([watch] { disconnect(watch); });
        QSignalSpy restarts(mpv(), &MpvPlayer::playbackRestarted);
        AuthProxy &relay = AuthProxy::shared();
        const quint16 port = relay.serverForTest()->port();
        // A failure here leaves no dead relay to the tests after it.
        const auto rebind = qScopeGuard([&relay] { QCoro::waitFor(relay.ensureRunning()); });
        resetOnClose(port);
        relay.serverForTest()->close();
        if (resume) {
            // The dead port, answering only to count libmpv's reconnects: it
            // gives the connection up after the third.
            QTcpServer dead;
            int attempts = 0;
            QVERIFY(dead.listen(QHostAddress::LocalHost, port));
            connect(&dead, &QTcpServer::newConnection, &dead, [&] {
                while (QTcpSocket *socket = dead.nextPendingConnection()) {
                    ++attempts;
                    socket->abort();
                    socket->deleteLater();
                }
            });
            QTRY_VERIFY_WITH_TIMEOUT(attempts >= 3, 30000);
            dead.close();
            player()->appResumed();
        }
        // The file loads again (libmpv gave its own connection up: nothing
        // else restarts playback) and plays on from there.
        QTRY_VERIFY_WITH_TIMEOUT(restarts.size() >= 1, 40000);
        const double reopened = position();
        QTRY_VERIFY_WITH_TIMEOUT(position() > std::max(reopened, at) + 3, 20000);
        QVERIFY2(lowest > at - 1, qPrintable(QStringLiteral("went back to %1 from %2").arg(lowest).arg(at)));
        if (resume)
            QVERIFY(!endedEarly);
        QVERIFY(!player()->failed());
        QVERIFY(relay.serverForTest() && relay.serverForTest()->isListening());
        QCOMPARE(relay.serverForTest()->port(), port);
    }

    // With Turkish required the Turkish file beside the video is shown and
    // the English one is a further track; Try again goes on where it
    // stood, with the subtitle back.
    void matchesTheSubtitlesBeside()
    {
        LangPrefs prefs;
        prefs.subsRequired = {QStringLiteral("tr")};
        AppState::instance().settings().setLangPrefs(prefs);
        AppState::instance().invalidateLang();
        const auto reset = qScopeGuard([] {
            AppState::instance().settings().setLangPrefs(LangPrefs{});
            AppState::instance().invalidateLang();
        });
        openClips();
        if (QTest::currentTestFailed())
            return;
        browser()->up();
        QTRY_VERIFY(!browser()->loading() && browser()->atRoot());
        browser()->enter(QStringLiteral("Films"));
        QTRY_VERIFY(!browser()->loading() && browser()->entryCount() == 1);
        browser()->enter(QStringLiteral("Films/Drama"));
        QTRY_VERIFY_WITH_TIMEOUT(!browser()->loading() && browser()->entryCount() == 3, 10000);
        click(QStringLiteral("cardFilms/Drama/Film.mkv"));
        QTRY_VERIFY_WITH_TIMEOUT(player(), 20000);
        QSignalSpy toasts(player(), &NetworkPlayerScreen::toastRequested);
        QTRY_VERIFY_WITH_TIMEOUT(mpv(), 20000);
        const auto subtitle = [this](const QString &title) {
            for (const QVariant &track : mpv() ? mpv()->trackList() : QVariantList()) {
                const QVariantMap map = track.toMap();
                if (map.value(QStringLiteral("type")) == QLatin1String("sub") && map.value(QStringLiteral("title")) == title)
                    return map;
            }
            return QVariantMap();
        };
        QTRY_VERIFY_WITH_TIMEOUT(subtitle(QStringLiteral("Film.tr.srt")).value(QStringLiteral("selected")).toBool(), 20000);
        QVERIFY(!subtitle(QStringLiteral("Film.en.srt")).isEmpty());
        QVERIFY(!subtitle(QStringLiteral("Film.en.srt")).value(QStringLiteral("selected")).toBool());
        QTRY_VERIFY(!toasts.isEmpty());
        QCOMPARE(toasts.last().first().toString(), QStringLiteral("Subtitle found: Film.tr.srt"));

        // Try again reopens where it stood, with the subtitle back.
        QTRY_VERIFY_WITH_TIMEOUT(position() > 3, 20000);
        const double stoodAt = player()->lastPosition();
        player()->retry();
        QTRY_VERIFY_WITH_TIMEOUT(mpv() && position() > 0, 20000);
        QVERIFY2(std::abs(position() - stoodAt) < 1.0, qPrintable(QStringLiteral("%1 / %2").arg(position()).arg(stoodAt)));
        QTRY_VERIFY_WITH_TIMEOUT(subtitle(QStringLiteral("Film.tr.srt")).value(QStringLiteral("selected")).toBool(), 20000);
    }

    // The next file while the first one's subtitle is still being read
    // (smbd held): nothing of the first is applied to the second.
    void skipsWhileSubtitlesLoad()
    {
        LangPrefs prefs;
        prefs.subsRequired = {QStringLiteral("tr")};
        AppState::instance().settings().setLangPrefs(prefs);
        AppState::instance().invalidateLang();
        const auto reset = qScopeGuard([this] {
            ::kill(pid_t(_samba->pid()), SIGCONT);
            AppState::instance().settings().setLangPrefs(LangPrefs{});
            AppState::instance().invalidateLang();
        });
        openClips();
        if (QTest::currentTestFailed())
            return;
        browser()->up();
        QTRY_VERIFY(!browser()->loading() && browser()->atRoot());
        browser()->enter(QStringLiteral("Pair"));
        QTRY_VERIFY_WITH_TIMEOUT(!browser()->loading() && browser()->entryCount() == 3, 10000);
        click(QStringLiteral("cardPair/a.mp4"));
        QTRY_VERIFY_WITH_TIMEOUT(player(), 20000);
        QVERIFY(::kill(pid_t(_samba->pid()), SIGSTOP) == 0);
        player()->playNextFile();
        QTRY_VERIFY_WITH_TIMEOUT(player()->title() == QLatin1String("b.mp4"), 10000);
        QTest::qWait(500);
        QVERIFY(::kill(pid_t(_samba->pid()), SIGCONT) == 0);
        QTRY_VERIFY_WITH_TIMEOUT(mpv() && position() > 2, 30000);
        QTest::qWait(1500);
        QVERIFY(!player()->subtitles()->hasExternal());
        for (const QVariant &track : mpv()->trackList())
            QVERIFY(track.toMap().value(QStringLiteral("title")) != QLatin1String("a.tr.srt"));
    }

    // A stored point asks first; "Play from start" starts at 0 with the queue.
    void asksBeforeResuming()
    {
        openClips();
        if (QTest::currentTestFailed())
            return;
        const MediaEntry second = browser()->listing().at(1);
        QCOMPARE(second.name, QStringLiteral("c2.mp4"));
        homeMediaResume().save(browser()->_key(second), std::chrono::seconds(30), std::chrono::seconds(600));
        click(QStringLiteral("cardClips/c2.mp4"));
        click(QStringLiteral("resumeFromStart"));
        QTRY_VERIFY_WITH_TIMEOUT(player() && mpv() && position() >= 0, 20000);
        QVERIFY(position() < 10);
        QCOMPARE(player()->queue()->index, 1);
    }
};

ZELVO_TEST_FUNCTION(tst_networkplayer)(int argc, char **argv)
{
    QGuiApplication app(argc, argv);
    prepareProcess(app);
    NetworkPlayerTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_networkplayer.moc"
} // namespace tst_networkplayer
