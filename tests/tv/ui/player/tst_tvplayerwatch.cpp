// The player page's watch over playback on a scripted engine: when a
// title that does not play is given up (error ticks, stalls, the user's
// pause), what the failure card then offers in both languages, progress
// saving against the real resume store, and the order of tear-down.
#include "scriptedvideo.h"
#include "support/testmain.h"

#include "core/lifecyclelistener.h"
#include "features/mediasources/tv/tvmediaresume.h"
#include "l10n/applocalizations.h"
#include "state/platformkind.h"
#include "tv/ui/player/tvplayeropen.h"
#include "tv/ui/player/tvplayerscreen.h"
#include "tv/ui/shell/tvruntime.h"
#include "tv/ui/shell/tvshell.h"

#include <QGuiApplication>
#include <QLocale>
#include <QTemporaryDir>

namespace tst_tvplayerwatch {

using namespace zelvo;
using namespace zelvo::test;
using namespace std::chrono;
using namespace Qt::StringLiterals;

namespace {

QStringList texts(const QVariantList &buttons)
{
    QStringList out;
    for (const QVariant &button : buttons)
        out.append(button.toMap().value(u"text"_s).toString());
    return out;
}

} // namespace

class TvPlayerWatchTest : public QObject {
    Q_OBJECT

    std::unique_ptr<QTemporaryDir> _dir;
    std::unique_ptr<TvPlayerScreen> _page;
    ScriptedVideo *_video = nullptr;

    // A file page on a scripted engine, opened at start and set up; its
    // timers stopped so that the case drives the tick and the saves.
    bool openFile(milliseconds start = milliseconds(0))
    {
        tvVideoFactory() = [this](bool) {
            auto video = std::make_unique<ScriptedVideo>();
            _video = video.get();
            return video;
        };
        _page = std::make_unique<TvPlayerScreen>();
        TvPlayerInputs in;
        in.fileUrl = u"file:///media/film.mp4"_s;
        in.fileTitle = u"Film"_s;
        in.resumeKey = u"disk\u0000film"_s;
        in.start = start;
        _page->setInputs(std::move(in));
        _page->setUp();
        _page->_tickTimer.stop();
        _page->_saveTimer.stop();
        return QTest::qWaitFor([&] { return _page->_openGen == 1 && !_page->_opening; }, 2000);
    }

private Q_SLOTS:
    // The television's kind: its pages follow the application's background.
    void initTestCase() { setPlatformKind(u"android-tv"_s); }
    void init()
    {
        _dir = std::make_unique<QTemporaryDir>();
        TvMediaResume::resetForTest();
        TvMediaResume::instance().path = _dir->filePath(u"tv_media_resume.json"_s);
    }
    void cleanup()
    {
        _page.reset();
        _video = nullptr;
        tvVideoFactory() = nullptr;
        TvMediaResume::resetForTest();
        _dir.reset();
    }

    // An engine error counts only while the title never started, or has
    // stood still for 5 ticks; a pause of the user never counts.
    void givingUp_data()
    {
        QTest::addColumn<bool>("startedFirst");
        QTest::addColumn<bool>("userPaused");
        QTest::addColumn<int>("failsAt"); // 0: not within 12 ticks
        QTest::newRow("never started") << false << false << 3;
        QTest::newRow("started, then standing") << true << false << 7;
        QTest::newRow("paused by the user") << true << true << 0;
    }
    void givingUp()
    {
        QFETCH(bool, startedFirst);
        QFETCH(bool, userPaused);
        QFETCH(int, failsAt);
        QVERIFY(openFile());
        _video->dur = 120;
        if (startedFirst) {
            _video->isPlaying = true;
            _video->moveTo(10);
            QVERIFY(_page->_started);
            _video->isPlaying = false;
        }
        _video->err = u"loading failed"_s;
        _page->_userPaused = userPaused;
        int failedAt = 0;
        for (int tick = 1; tick <= 12 && !failedAt; ++tick) {
            _page->_tick();
            if (_page->failed())
                failedAt = tick;
        }
        QCOMPARE(failedAt, failsAt);
        if (!failsAt)
            return;
        QCOMPARE(_page->cardTitle(*lookupAppLocalizations(QLocale(u"en"_s))), u"Couldn't open the stream"_s);
        const QString retry = startedFirst ? u"Try again from 00:10"_s : u"Try again"_s;
        QCOMPARE(texts(_page->cardButtons(*lookupAppLocalizations(QLocale(u"en"_s)))),
                 QStringList({retry, u"Leave player"_s}));
    }

    // The error going away, or the engine playing, starts the count afresh.
    void recoveringResetsTheCount()
    {
        QVERIFY(openFile());
        _video->err = u"loading failed"_s;
        _page->_tick();
        _page->_tick();
        _video->err.reset();
        _page->_tick();
        _video->err = u"loading failed"_s;
        _page->_tick();
        _page->_tick();
        QVERIFY(!_page->failed());
        _page->_tick();
        QVERIFY(_page->failed());
        // Retrying from the furthest point clears the failure and opens again.
        _page->_furthest = milliseconds(2400000);
        QCOMPARE(texts(_page->cardButtons(*lookupAppLocalizations(QLocale(u"tr"_s)))),
                 QStringList({u"Kaldığı yerden yeniden dene (40:00)"_s, u"Oynatıcıdan çık"_s}));
        _page->_retry();
        QVERIFY(!_page->failed());
        QCOMPARE(_video->opened.last(), u"file:///media/film.mp4@2400"_s);
    }

    // Opened at 90 s: nothing is saved until the position has moved a
    // second from there, then each save needs a second of movement; the
    // end saves the duration.
    void progressSaving()
    {
        QVERIFY(openFile(seconds(90)));
        QCOMPARE(_video->opened, QStringList{u"file:///media/film.mp4@90"_s});
        const QString key = u"disk\u0000film"_s;
        TvMediaResume &resume = TvMediaResume::instance();
        _video->dur = 600;
        _video->isPlaying = true;
        _video->moveTo(90.6);
        _page->_saveProgress();
        QVERIFY(!resume.recordOf(key));
        _video->moveTo(91);
        _page->_saveProgress();
        QCOMPARE(resume.recordOf(key)->value(0), 91000);
        _video->moveTo(91.5);
        _page->_saveProgress();
        QCOMPARE(resume.recordOf(key)->value(0), 91000);
        _video->moveTo(96);
        _page->_saveProgress();
        QCOMPARE(resume.recordOf(key)->value(0), 96000);
        QCOMPARE(resume.recordOf(key)->value(1), 600000);
        _page->_saveProgress(true);
        QCOMPARE(resume.recordOf(key)->value(0), 600000);

        // The mini window's saver: a completed engine saves its duration,
        // live nothing.
        _video->isCompleted = true;
        tvProgressSaver(std::nullopt, true, nullptr, true, u"other"_s)(_video);
        QVERIFY(!resume.recordOf(u"other"_s));
        tvProgressSaver(std::nullopt, true, nullptr, false, u"other"_s)(_video);
        QCOMPARE(resume.recordOf(u"other"_s)->value(0), 600000);
    }

    // An engine handed over from the mini window keeps its volume and the
    // mini window stays; a new one takes the settings' volume (100 without
    // settings) and the mini window closes.
    void adoptedEngine()
    {
        for (const bool adopted : {false, true}) {
            int closes = 0;
            TvShell::instance().closeMiniHook = [&closes] { ++closes; };
            auto handed = std::make_unique<ScriptedVideo>();
            handed->vol = 0.3;
            ScriptedVideo *made = nullptr;
            tvVideoFactory() = [&made](bool) {
                auto video = std::make_unique<ScriptedVideo>();
                video->vol = 0.3;
                made = video.get();
                return video;
            };
            TvPlayerScreen page;
            TvPlayerInputs in;
            in.fileUrl = u"file:///media/film.mp4"_s;
            if (adopted)
                in.adoptedVideo = handed.release();
            page.setInputs(std::move(in));
            page.setUp();
            TvShell::instance().closeMiniHook = nullptr;
            auto *engine = static_cast<ScriptedVideo *>(page.video());
            QCOMPARE(engine == made, !adopted);
            QCOMPARE(engine->vol, adopted ? 0.3 : 1.0);
            QCOMPARE(closes, adopted ? 0 : 1);
        }
    }

    // An open that a newer one overtook ends without touching the page:
    // it stays opening (no watch, no saves) until the newer is through.
    void newerOpenWins()
    {
        QVERIFY(openFile());
        _video->holdOpens = true;
        _page->_retry();
        _page->_retry();
        _video->dur = 600;
        _video->release(); // the older answers first
        QTest::qWait(20);
        QCOMPARE(_video->opened.size(), 3);
        QVERIFY(_page->_opening);
        _video->moveTo(42);
        _page->_saveProgress();
        _page->_tick();
        QVERIFY(!_page->_started);
        QVERIFY(!TvMediaResume::instance().recordOf(u"disk\u0000film"_s));
        _video->release();
        QTRY_VERIFY(!_page->_opening);
        _page->_tick();
        QVERIFY(_page->_started);
    }

    // Sent to the background the page saves where it is, and its watch
    // rests until it is back.
    void hiddenSavesAndRests()
    {
        QVERIFY(openFile());
        _video->dur = 600;
        _video->moveTo(42);
        _video->err = u"loading failed"_s;
        LifecycleListener::hideAll();
        QVERIFY(TvMediaResume::instance().recordOf(u"disk\u0000film"_s));
        QCOMPARE(TvMediaResume::instance().recordOf(u"disk\u0000film"_s)->value(0), 42000);
        for (int tick = 0; tick < 8; ++tick)
            _page->_tick();
        QVERIFY(!_page->failed());
        LifecycleListener::showAll();
        _page->_tick();
        QCOMPARE(_page->_stallTicks, 1);
    }

    // Nothing is saved while an open is in flight, and tear-down saves
    // first, then lets the engine go, then the screen sleep.
    void tearDownSavesFirst()
    {
        QVERIFY(openFile());
        _video->dur = 600;
        _video->moveTo(42);
        _page->_opening = true;
        _page->_saveProgress();
        QVERIFY(!TvMediaResume::instance().recordOf(u"disk\u0000film"_s));
        _page->_opening = false;
        _page->tearDown();
        QCOMPARE(TvMediaResume::instance().recordOf(u"disk\u0000film"_s)->value(0), 42000);
        QCOMPARE(_page->teardownTrace, QStringList({u"saved"_s, u"recorder"_s, u"disposed"_s, u"awake"_s}));
        QVERIFY(!_page->video());
    }
};

ZELVO_TEST_FUNCTION(tst_tvplayerwatch)(int argc, char **argv)
{
    QGuiApplication app(argc, argv);
    TvPlayerWatchTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_tvplayerwatch.moc"
} // namespace tst_tvplayerwatch
