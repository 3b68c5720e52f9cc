// An episode streamed from the loopback provider on real libmpv: the
// connection drops in the middle, the error card says where Try again
// continues and Try again does; played on, the credits raise the early
// card, its countdown starts the next episode and the first one counts as
// watched. A server that accepts and never sends ends in the card too.
#include "ui/player/playerscreenkit.h"

#include "data/settings/settingsstore.h"
#include "data/userstore/userstore.h"
#include "player/mpv/mpvseek.h"
#include "player/slots/openplaybacks.h"
#include "state/appstate.h"

#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QProcess>
#include <QScopeGuard>
#include <QStandardPaths>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

// Its own namespace: the files of a test folder compile together.
namespace tst_playervodend {

using namespace zelvo;
using namespace zelvo::test;

namespace {

constexpr int kOpenMs = 20000;
const QString kSeries = QStringLiteral("/series/*");
const QString kMovie = QStringLiteral("/movie/*");

// The file offset of the first video packet at or after `seconds`, by
// ffprobe: where a cut leaves everything before it playable.
qint64 byteAt(const QString &file, double seconds, QString *error)
{
    const QString ffprobe = QStandardPaths::findExecutable(QStringLiteral("ffprobe"));
    if (ffprobe.isEmpty()) {
        *error = QStringLiteral("ffprobe is not installed (scripts/setup installs ffmpeg)");
        return -1;
    }
    QProcess probe;
    probe.start(ffprobe, {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-select_streams"),
                          QStringLiteral("v:0"), QStringLiteral("-show_entries"), QStringLiteral("packet=pts_time,pos"),
                          QStringLiteral("-of"), QStringLiteral("csv=p=0"), file});
    if (!probe.waitForFinished(60000) || probe.exitCode() != 0) {
        probe.kill();
        probe.waitForFinished(5000);
        *error = QStringLiteral("ffprobe failed on %1").arg(file);
        return -1;
    }
    for (const QByteArray &line : probe.readAllStandardOutput().split('\n')) {
        const QList<QByteArray> fields = line.trimmed().split(',');
        if (fields.size() == 2 && fields.at(0).toDouble() >= seconds)
            return fields.at(1).toLongLong();
    }
    *error = QStringLiteral("no packet after %1 s in %2").arg(seconds).arg(file);
    return -1;
}

void seekTo(PlayerScreen &screen, double seconds)
{
    auto done = start(mpvSeek(activePlayer(screen), seconds, SeekMode::exact));
    QTRY_VERIFY_WITH_TIMEOUT(done->done, 10000);
}

Episode episode(const QString &id, int number)
{
    Episode e;
    e.id = id;
    e.season = 1;
    e.number = number;
    e.title = QStringLiteral("Part %1").arg(number);
    e.extension = QStringLiteral("mkv");
    return e;
}

} // namespace

class PlayerVodEndTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase()
    {
        const QString missing = missingDisplay();
        if (!missing.isEmpty())
            QFAIL(qPrintable(missing));
        _account = std::make_unique<KitAccount>();
        QVERIFY(_account->start());
        QCOMPARE(_account->open().kind, RefreshOutcomeKind::ok);
        _media = FakeMedia::ensure();
        QVERIFY2(_media.isValid(), qPrintable(_media.error));
        _window = videoWindow();
        QVERIFY(_window->isExposed());
    }
    void cleanupTestCase()
    {
        _window.reset();
        _account.reset();
    }
    void init()
    {
        // Streams, not downloaded copies.
        installCountingDownloads();
    }
    void cleanup()
    {
        releasePipe();
        _screen.reset();
        _pipeDir.reset();
        _account->provider().clearFaults();
        _account->provider().setMedia(_media);
        OpenPlaybacks::resetForTest();
        DownloadService::setInstance(nullptr);
    }

    void droppedThenPlayedOn()
    {
        // Three minutes with the credits at 2:40; the provider cuts the
        // connection after the bytes of the first 1:30.
        QString error;
        const QString file = chapterVideo(180, 160, QStringLiteral("Credits"), &error);
        QVERIFY2(error.isEmpty(), qPrintable(error));
        const qint64 cut = byteAt(file, 90.5, &error);
        QVERIFY2(cut > 0, qPrintable(error));
        FakeMedia media = _media;
        media.vod = file;
        _account->provider().setMedia(media);
        FakeProvider &provider = _account->provider();
        provider.setCloseAfter(kSeries, cut);
        // libmpv asks again from where the body stopped: refused, the drop stays.
        const QByteArray resume = "bytes=" + QByteArray::number(cut) + '-';
        const QMetaObject::Connection refuse = connect(
            &provider, &FakeProvider::requestSeen, this,
            [&provider, resume](const HttpRequest &request) {
                if (request.path.startsWith(QLatin1String("/series/")) && request.header("range").startsWith(resume))
                    provider.setStatus(kSeries, 503);
            },
            Qt::DirectConnection);

        auto series = std::make_shared<Series>();
        series->section = Section::series;
        series->seriesId = 501;
        series->key = QStringLiteral("series:501");
        series->name = QStringLiteral("Long Show");
        const QList<Episode> episodes{episode(QStringLiteral("5001"), 1), episode(QStringLiteral("5002"), 2)};
        VodTarget target{series, episodes.at(0), episodes, std::chrono::milliseconds(0), std::nullopt};
        _screen = showScreen(*_window, nullptr, {}, target);
        QTRY_VERIFY_WITH_TIMEOUT(_screen->started(), kOpenMs);
        // Ninety seconds of playing, quicker.
        activePlayer(*_screen)->setProperty(QStringLiteral("speed"), 15.0);

        QTRY_VERIFY_WITH_TIMEOUT(_screen->vodFailed(), 60000);
        const QVariantMap card = _screen->errorCard();
        QCOMPARE(card.value(QStringLiteral("title")).toString(), QStringLiteral("Couldn't open the stream"));
        QCOMPARE(card.value(QStringLiteral("body")).toString(),
                 QStringLiteral("The connection dropped before the end. Try again continues from 01:30."));
        QStringList actions;
        for (const QVariant &action : card.value(QStringLiteral("actions")).toList())
            actions << action.toMap().value(QStringLiteral("id")).toString();
        QCOMPARE(actions, (QStringList{QStringLiteral("retry"), QStringLiteral("back")}));
        UserStore *store = AppState::instance().userStore();
        QVERIFY(store);

        disconnect(refuse);
        provider.clearFaults();
        _screen->errorAction(QStringLiteral("retry"));
        QVERIFY(_screen->errorCard().isEmpty());
        QTRY_VERIFY_WITH_TIMEOUT(_screen->started(), kOpenMs);
        QTRY_VERIFY_WITH_TIMEOUT(positionOf(*_screen) > 0, kOpenMs);
        QVERIFY2(positionOf(*_screen) >= 89 && positionOf(*_screen) < 93, qPrintable(QString::number(positionOf(*_screen))));

        // Played on from shortly before the credits.
        seekTo(*_screen, 155);
        QTRY_VERIFY_WITH_TIMEOUT(_screen->nextUpShown(), 15000);
        QVERIFY(_screen->nextUpEarly());
        const double shownAt = positionOf(*_screen);
        QVERIFY2(shownAt >= 159.5 && shownAt < 162, qPrintable(QString::number(shownAt)));
        QCOMPARE(_screen->nextUp()->episode->id, QStringLiteral("5002"));
        QCOMPARE(_screen->nextUpLeft(), 10);
        QCOMPARE(_screen->nextUpCard().value(QStringLiteral("subtitle")).toString(), QStringLiteral("S1 E2 · Part 2"));

        QElapsedTimer counted;
        counted.start();
        int lowest = _screen->nextUpLeft();
        connect(_screen.get(), &PlayerScreen::changed, this, [&lowest, this] {
            if (_screen->nextUpShown())
                lowest = std::min(lowest, _screen->nextUpLeft());
        });
        QTRY_VERIFY_WITH_TIMEOUT(_screen->vod()->episode->id == QStringLiteral("5002"), 25000);
        QVERIFY2(counted.elapsed() >= 8500, qPrintable(QString::number(counted.elapsed())));
        QCOMPARE(lowest, 1);
        QVERIFY(!_screen->nextUpShown());

        const std::optional<Progress> first = store->progress(QStringLiteral("ep:5001"));
        QVERIFY(first);
        QVERIFY(first->durationMs > 170000);
        QCOMPARE(first->positionMs, first->durationMs);
        QCOMPARE(store->seriesPointer(501)->episodeId, QStringLiteral("5002"));
        QTRY_VERIFY_WITH_TIMEOUT(_screen->started(), kOpenMs);
    }

    // The provider takes the connection and sends nothing: the screen stops
    // waiting (at libmpv's time-out, at the latest 20 s after the open) and
    // offers Try again. The title enters Recently Watched only once it plays.
    void silentServer()
    {
        UserStore *store = AppState::instance().userStore();
        store->clearRecent();
        const auto recentKeys = [store] {
            QStringList keys;
            for (const RecentEntry &entry : store->recent())
                keys.append(entry.key);
            return keys;
        };
        _account->provider().setDelay(kMovie, 180000);
        auto movie = testMovie(1002, QStringLiteral("Silent"));
        VodTarget target{movie, std::nullopt, {}, std::chrono::milliseconds(0), std::nullopt};
        QElapsedTimer waited;
        waited.start();
        _screen = showScreen(*_window, nullptr, {}, target);
        QTRY_VERIFY_WITH_TIMEOUT(!_screen->vodUrl().isEmpty(), 5000);
        QTRY_VERIFY_WITH_TIMEOUT(_account->provider().activeCount(kMovie) > 0, 10000);
        QTRY_VERIFY_WITH_TIMEOUT(!_screen->errorCard().isEmpty(), 45000);
        // libmpv itself gives up after its 15 s network time-out; without
        // that report the screen's own 20 s limit ends the wait.
        QVERIFY2(waited.elapsed() >= 13500 && waited.elapsed() <= PlayerScreen::kVodFirstFrameMs + 10000,
                 qPrintable(QString::number(waited.elapsed())));
        QVERIFY(!_screen->started());
        QVERIFY(recentKeys().isEmpty());
        const QVariantMap card = _screen->errorCard();
        QCOMPARE(card.value(QStringLiteral("title")).toString(), QStringLiteral("Couldn't open the stream"));
        QCOMPARE(card.value(QStringLiteral("body")).toString(), QString());
        const QVariantMap first = card.value(QStringLiteral("actions")).toList().value(0).toMap();
        QCOMPARE(first.value(QStringLiteral("id")).toString(), QStringLiteral("retry"));
        QVERIFY(first.value(QStringLiteral("primary")).toBool());

        // Try again once the provider answers plays the title.
        _account->provider().clearFaults();
        _screen->errorAction(QStringLiteral("retry"));
        QVERIFY(!_screen->openFailed());
        QTRY_VERIFY_WITH_TIMEOUT(_screen->started(), kOpenMs);
        QVERIFY(_screen->errorCard().isEmpty());
        QCOMPARE(recentKeys(), QStringList {movie->key});
    }

    // A copy that never delivers a byte and never fails (a pipe with no
    // writer): libmpv reports nothing, the screen's 20 s limit shows the card.
    void silentWithoutError()
    {
        _pipeDir = std::make_unique<QTemporaryDir>();
        QVERIFY(_pipeDir->isValid());
        const QByteArray fifo = QFile::encodeName(_pipeDir->filePath(QStringLiteral("silent.mkv")));
        QCOMPARE(::mkfifo(fifo.constData(), 0600), 0);
        _pipe = fifo;
        auto movie = testMovie(8804, QStringLiteral("Pipe"));
        installCountingDownloads().copies.insert(movie->key, QString::fromLocal8Bit(fifo));
        VodTarget target{movie, std::nullopt, {}, std::chrono::milliseconds(0), std::nullopt};
        QElapsedTimer waited;
        waited.start();
        _screen = showScreen(*_window, nullptr, {}, target);
        QTRY_VERIFY_WITH_TIMEOUT(!_screen->errorCard().isEmpty(), 40000);
        const qint64 elapsed = waited.elapsed();
        releasePipe();
        QVERIFY2(elapsed >= PlayerScreen::kVodFirstFrameMs * 9 / 10, qPrintable(QString::number(elapsed)));
        QVERIFY(_screen->openFailed());
        QVERIFY(_screen->player()->error().isEmpty());
        const QVariantMap card = _screen->errorCard();
        QCOMPARE(card.value(QStringLiteral("title")).toString(), QStringLiteral("Couldn't open the stream"));
        QCOMPARE(card.value(QStringLiteral("actions")).toList().value(0).toMap().value(QStringLiteral("id")).toString(),
                 QStringLiteral("retry"));
        _screen.reset();
    }

    // Previous and next episode, on downloaded copies; with "recordHistory"
    // off nothing enters the recent list, the series pointer still moves.
    void episodeSteps()
    {
        QString error;
        const QString file = chapterVideo(60, 30, QStringLiteral("Second half"), &error);
        QVERIFY2(error.isEmpty(), qPrintable(error));
        auto series = std::make_shared<Series>();
        series->section = Section::series;
        series->seriesId = 8805;
        series->key = QStringLiteral("series:8805");
        series->name = QStringLiteral("Steps");
        const QList<Episode> episodes{episode(QStringLiteral("88051"), 1), episode(QStringLiteral("88052"), 2)};
        CountingDownloads &downloads = installCountingDownloads();
        for (const Episode &each : episodes)
            downloads.copies.insert(QStringLiteral("ep:") + each.id, file);
        SettingsStore &settings = AppState::instance().settings();
        const bool history = settings.recordHistory();
        settings.setRecordHistory(false);
        auto restore = qScopeGuard([&settings, history] { settings.setRecordHistory(history); });
        UserStore *store = AppState::instance().userStore();
        const qsizetype recentBefore = store->recent().size();

        const auto episodeNow = [this] { return _screen->vod()->episode->id; };
        _screen = showScreen(*_window, nullptr, {}, VodTarget{series, episodes.at(1), episodes, {}, std::nullopt});
        QTRY_VERIFY_WITH_TIMEOUT(_screen->started() && positionOf(*_screen) > 0.5, kOpenMs);
        QVERIFY(_screen->hasEpisodeSpot());
        QCOMPARE(store->seriesPointer(8805)->episodeId, QStringLiteral("88052"));
        // The last episode has no next one.
        _screen->goEpisode(1);
        QCOMPARE(episodeNow(), QStringLiteral("88052"));
        // Past 5 s, back restarts this episode.
        seekTo(*_screen, 6);
        QTRY_VERIFY(positionOf(*_screen) >= 6);
        _screen->goEpisode(-1);
        QCOMPARE(episodeNow(), QStringLiteral("88052"));
        QTRY_VERIFY_WITH_TIMEOUT(positionOf(*_screen) < 3, 5000);
        // Within 5 s, back goes to the previous episode.
        _screen->goEpisode(-1);
        QCOMPARE(episodeNow(), QStringLiteral("88051"));
        QTRY_VERIFY_WITH_TIMEOUT(_screen->started(), kOpenMs);
        QCOMPARE(store->seriesPointer(8805)->episodeId, QStringLiteral("88051"));
        // On the first episode back always restarts.
        _screen->goEpisode(-1);
        QCOMPARE(episodeNow(), QStringLiteral("88051"));
        _screen->goEpisode(1);
        QCOMPARE(episodeNow(), QStringLiteral("88052"));
        QCOMPARE(store->recent().size(), recentBefore);
        // A switch by hand leaves the episode it left unwatched.
        QVERIFY(!store->isWatched(QStringLiteral("ep:88051")));
    }

    // The 5 s timer on a real title: resumed at 30 s and paused there,
    // nothing is booked; playing on, the next tick books the new position.
    void bookedOnTicks()
    {
        QString error;
        const QString file = chapterVideo(120, 60, QStringLiteral("Second half"), &error);
        QVERIFY2(error.isEmpty(), qPrintable(error));
        auto movie = testMovie(8803, QStringLiteral("Resumed"));
        installCountingDownloads().copies.insert(movie->key, file);
        UserStore *store = AppState::instance().userStore();
        QVERIFY(store);
        QVERIFY(!store->progress(movie->key));
        VodTarget target{movie, std::nullopt, {}, std::chrono::milliseconds(30000), std::nullopt};
        _screen = showScreen(*_window, nullptr, {}, target);
        QTRY_VERIFY_WITH_TIMEOUT(_screen->started(), kOpenMs);
        MpvPlayer *player = activePlayer(*_screen);
        player->setProperty(QStringLiteral("pause"), true);
        QTRY_VERIFY_WITH_TIMEOUT(!player->playing(), 5000);
        QVERIFY2(positionOf(*_screen) < 30.9, qPrintable(QString::number(positionOf(*_screen))));
        QTest::qWait(5600); // at least one tick of the 5 s timer
        QVERIFY(!store->progress(movie->key));

        player->setProperty(QStringLiteral("pause"), false);
        QTRY_VERIFY_WITH_TIMEOUT(positionOf(*_screen) > 32, 10000);
        QTRY_VERIFY_WITH_TIMEOUT(store->progress(movie->key).has_value(), 7000);
        const Progress booked = *store->progress(movie->key);
        QVERIFY2(booked.positionMs >= 31000, qPrintable(QString::number(booked.positionMs)));
        QVERIFY(booked.durationMs >= 119000);
    }

private:
    // A writer that comes and goes ends libmpv's wait on the pipe, so the
    // player can be torn down.
    void releasePipe()
    {
        if (_pipe.isEmpty())
            return;
        const int writer = ::open(_pipe.constData(), O_WRONLY | O_NONBLOCK);
        if (writer >= 0)
            ::close(writer);
        _pipe.clear();
    }

    QByteArray _pipe;
    std::unique_ptr<QTemporaryDir> _pipeDir;
    std::unique_ptr<KitAccount> _account;
    std::unique_ptr<QQuickWindow> _window;
    std::unique_ptr<PlayerScreen> _screen;
    FakeMedia _media;
};

ZELVO_PLAYER_TEST_MAIN(PlayerVodEndTest)

#include "tst_playervodend.moc"
} // namespace tst_playervodend
