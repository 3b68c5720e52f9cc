// Two live tiles playing in the real root view under Xvfb, both switched to
// other channels, then the window closed or the screen left with Escape while
// they open: every round ends, without a crash, and the players go. A
// watchdog thread ends the run with a message where a round hangs, since a
// stuck UI thread would never run a timer of its own.
#include "support/testmain.h"
#include "ui/shell/shelltestkit.h"
#include "app/desktopexit.h"
#include "app/startup.h"
#include "data/profilestore.h"
#include "data/settings/settingsstore.h"
#include "player/mpv/mpvplayer.h"
#include "player/slots/openplaybacks.h"
#include "state/appstate.h"
#include "support/fakemedia.h"
#include "support/fakeprovider.h"
#include "support/testenv.h"
#include "ui/multiview/multiviewscreen.h"

#include <QCoroTask>
#include <QTest>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <thread>

// Its own namespace: the files of a test folder compile together.
namespace tst_multiviewclose {

using namespace zelvo;

// Aborts the process when a round is not over within its time.
class Watchdog {
public:
    Watchdog()
        : _thread([this] { run(); })
    {
    }
    ~Watchdog()
    {
        {
            std::lock_guard lock(_mutex);
            _stop = true;
        }
        _wake.notify_all();
        _thread.join();
    }
    void arm(const char *what, std::chrono::seconds within)
    {
        std::lock_guard lock(_mutex);
        _what = what;
        _deadline = std::chrono::steady_clock::now() + within;
        _armed = true;
        _wake.notify_all();
    }
    void disarm()
    {
        std::lock_guard lock(_mutex);
        _armed = false;
    }

private:
    void run()
    {
        std::unique_lock lock(_mutex);
        while (!_stop) {
            if (!_armed) {
                _wake.wait(lock);
                continue;
            }
            if (_wake.wait_until(lock, _deadline) == std::cv_status::timeout && _armed && !_stop
                && std::chrono::steady_clock::now() >= _deadline) {
                std::fprintf(stderr, "FAIL! watchdog: %s did not finish in time: the process hangs\n", _what);
                std::fflush(stderr);
                std::abort();
            }
        }
    }

    std::mutex _mutex;
    std::condition_variable _wake;
    const char *_what = "";
    std::chrono::steady_clock::time_point _deadline;
    bool _armed = false;
    bool _stop = false;
    std::thread _thread;
};

class MultiviewCloseTest : public test::ShellViewTest {
    Q_OBJECT

    // The services, the root view and an account on the loopback provider.
    bool openAccount(test::FakeProvider &provider)
    {
        QCoro::waitFor(StartUp::_services());
        if (!openRootView(QStringLiteral("shellRail")))
            return false;
        AppState &state = AppState::instance();
        state.settings().setMultiviewSetupDone();
        const Profile profile(QStringLiteral("mv"), QStringLiteral("Loop"), provider.baseUrl(), QStringLiteral("demo"),
                              QStringLiteral("demo-pass"));
        QCoro::waitFor(state.profiles().upsert(profile));
        QCoro::waitFor(state.openProfile(profile));
        return QTest::qWaitFor([&] { return state.catalogStatus() == CatalogStatus::ready; }, 15000);
    }

    // The multiview screen with two live channels playing.
    MultiviewScreen *twoLiveTiles()
    {
        QString error;
        evaluateInShell(QStringLiteral("Nav.push(shell, \"MultiviewScreen\", {})"), &error);
        if (!error.isEmpty() || !QTest::qWaitFor([&] { return topPage() == QStringLiteral("multiviewScreen"); }))
            return nullptr;
        auto *screen = qobject_cast<MultiviewScreen *>(item(QStringLiteral("mvScreenItem")));
        if (!screen)
            return nullptr;
        const CatalogPtr catalog = AppState::instance().catalog();
        screen->setCount(2);
        screen->assign(0, catalog->channels.at(0));
        screen->assign(1, catalog->channels.at(1));
        const bool playing = QTest::qWaitFor([&] {
            for (int i = 0; i < 2; ++i) {
                MpvPlayer *m = screen->tile(i).media();
                if (!m || !m->playing() || m->videoWidth() <= 0)
                    return false;
            }
            return true;
        }, 20000);
        return playing ? screen : nullptr;
    }

private Q_SLOTS:
    void initTestCase()
    {
        requireDisplay();
        _watchdog = std::make_unique<Watchdog>();
        // No sound device here: two players starting their audio outputs at
        // once would race inside the fallback output's library.
        MpvPlayer::extraOptions = {{QStringLiteral("ao"), QStringLiteral("null")}};
    }
    void cleanupTestCase() { MpvPlayer::extraOptions.clear(); }
    void init() { beginCase(); }
    void cleanup()
    {
        endCase();
        OpenPlaybacks::resetForTest();
    }

    // Rounds of their own, each on a fresh root view, the tiles left at
    // staggered times after both were switched to other channels: a tile
    // still opening its new stream then sees its player go.
    void closingWhileTwoLiveTilesSwitch_data()
    {
        QTest::addColumn<bool>("closeWindow");
        QTest::addColumn<int>("afterMs");
        // Leaving frees the tiles once the page has gone, a few hundred
        // milliseconds later: the rounds step across a tile's switch.
        for (int afterMs = 0; afterMs <= 350; afterMs += 70)
            QTest::addRow("screen left %d ms after the switch", afterMs) << false << afterMs;
        for (int afterMs = 0; afterMs <= 300; afterMs += 300)
            QTest::addRow("window closed %d ms after the switch", afterMs) << true << afterMs;
    }
    void closingWhileTwoLiveTilesSwitch()
    {
        QFETCH(bool, closeWindow);
        QFETCH(int, afterMs);
        test::FakeProvider provider(test::fixturesDir() + QStringLiteral("/provider"));
        const test::FakeMedia media = test::FakeMedia::ensure();
        QVERIFY2(media.isValid(), qPrintable(media.error));
        provider.setMedia(media);
        QVERIFY(provider.listen());
        QVERIFY(openAccount(provider));
        MultiviewScreen *screen = twoLiveTiles();
        QVERIFY2(screen, "the tiles did not play");
        const CatalogPtr catalog = AppState::instance().catalog();
        QVERIFY(catalog->channels.size() >= 3);
        screen->assign(0, catalog->channels.at(2));
        screen->assign(1, catalog->channels.at(0));
        QTest::qWait(afterMs);

        _watchdog->arm(closeWindow ? "closing the window" : "leaving the screen", std::chrono::seconds(20));
        if (closeWindow) {
            // As the program ends on a close: the exit steps run, then the
            // engine goes with the window and its screens still in it.
            bool ended = false;
            DesktopExit::instance().setEnd([&ended] { ended = true; });
            QVERIFY(DesktopExit::instance().installed());
            _window->close();
            QTRY_VERIFY_WITH_TIMEOUT(ended, 10000);
            closeRootView();
        } else {
            _window->requestActivate();
            top()->forceActiveFocus();
            QTRY_VERIFY(top()->hasActiveFocus());
            QTest::keyClick(_window, Qt::Key_Escape);
            QTRY_VERIFY(topPage() != QStringLiteral("multiviewScreen"));
        }
        // The players go before their provider does.
        QTRY_COMPARE_WITH_TIMEOUT(MpvPlayer::liveCount(), 0, 15000);
        closeRootView();
        _watchdog->disarm();
    }

private:
    std::unique_ptr<Watchdog> _watchdog;
};

ZELVO_TEST_MAIN(MultiviewCloseTest)

#include "tst_multiviewclose.moc"
} // namespace tst_multiviewclose
