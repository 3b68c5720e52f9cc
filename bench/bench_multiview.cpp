// Multiview with four tiles against the loopback provider sending four
// 720p25 H.264 + AAC live streams at real-time rate, in a 1280x720 window:
// resident memory after 60 s and 120 s of playing (it should settle: the
// second minute adds little) and dropped frames per tile, then 20 swaps and
// window resizes, counting new libmpv instances and new provider
// connections (both should stay 0: moving a tile keeps its player). Then,
// for comparison, four bare libmpv players (bench_mpvref, one process each,
// windows of their own) play the same four streams for as long.
//
// Usage: bench_multiview <cache folder for the media>
// Needs a display and the secret service (run under tests/support/with-services).
#include "app/startup.h"
#include "benchaccount.h"
#include "data/profile.h"
#include "data/profilestore.h"
#include "player/mpv/mpvplayer.h"
#include "player/playertestkit.h"
#include "state/appstate.h"
#include "support/fakemedia.h"
#include "support/fakeprovider.h"
#include "support/procstatus.h"
#include "ui/multiview/multiviewscreen.h"

#include <QCoroTask>
#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <memory>
#include <vector>

#include <cstdio>

using namespace zelvo;
using namespace zelvo::test;

namespace {

// The name is the cache key: makeMedia reuses a file of this name as it is. A change to the
// encoding arguments needs a new name, or the old clip goes on being played.
constexpr auto kMediaName = "live-720p25-h264-aac-v1.ts";
constexpr int kMinuteMs = 60000;
// Sets the length of both halves: the tiles are measured for this many minutes, and the bare
// players get 2 x 60000 / 1000 = 120 s with a line every 60 s.
constexpr int kMinutes = 2;
constexpr int kSwaps = 20;

// Runs the event loop by hand until done is true or ms have passed, and returns whether it became
// true. With a predicate that is always false it serves as a plain wait that keeps the window and
// the players going.
bool spin(const std::function<bool()> &done, qint64 ms)
{
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < ms) {
        if (done())
            return true;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        // processEvents leaves deferred deletions alone when no event loop is running around it.
        // Sending them here lets objects released with deleteLater really go during the wait.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    // Asked once more after the time is up, so a condition that came true in the last pass still
    // counts.
    return done();
}

// Returns the path of the clip, encoding it on the first run, or an empty string with the reason
// in error.
QString makeMedia(const QString &dir, QString *error)
{
    const QString target = QDir(dir).filePath(QString::fromLatin1(kMediaName));
    // A missing file has size 0, so this covers both "not there" and "empty".
    if (QFileInfo(target).size() > 0)
        return target;
    const QString ffmpeg = QStandardPaths::findExecutable(QStringLiteral("ffmpeg"));
    if (ffmpeg.isEmpty()) {
        *error = QStringLiteral("ffmpeg is not installed");
        return {};
    }
    QDir().mkpath(dir);
    // The encoder writes under a temporary name and the result is renamed when complete. A run
    // broken off halfway leaves no clip that the size test above would take for a good one.
    const QString temporary = target + QStringLiteral(".tmp");
    QProcess process;
    process.setProcessChannelMode(QProcess::MergedChannels);
    // The container is named explicitly because ffmpeg cannot tell it from the ending .tmp, and -y
    // overwrites a leftover temporary file. A key frame at least every 50 frames is one every 2 s
    // at 25 frames a second, so a player joining the stream soon has a picture.
    process.start(ffmpeg, {QStringLiteral("-nostdin"), QStringLiteral("-hide_banner"), QStringLiteral("-loglevel"),
                           QStringLiteral("error"), QStringLiteral("-y"), QStringLiteral("-f"), QStringLiteral("lavfi"),
                           QStringLiteral("-i"), QStringLiteral("testsrc2=size=1280x720:rate=25:duration=6"),
                           QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
                           QStringLiteral("sine=frequency=440:sample_rate=48000:duration=6"), QStringLiteral("-shortest"),
                           QStringLiteral("-c:v"), QStringLiteral("libx264"), QStringLiteral("-preset"),
                           QStringLiteral("veryfast"), QStringLiteral("-pix_fmt"), QStringLiteral("yuv420p"),
                           QStringLiteral("-g"), QStringLiteral("50"), QStringLiteral("-b:v"), QStringLiteral("2500k"),
                           QStringLiteral("-c:a"), QStringLiteral("aac"), QStringLiteral("-b:a"), QStringLiteral("128k"),
                           QStringLiteral("-f"), QStringLiteral("mpegts"), temporary});
    // The channels are merged, so readAll holds ffmpeg's error text; its last 1000 bytes are kept,
    // where the final message stands.
    if (!process.waitForFinished(120000) || process.exitCode() != 0) {
        *error = QStringLiteral("ffmpeg failed: ") + QString::fromLocal8Bit(process.readAll().right(1000));
        return {};
    }
    // QFile::rename does not replace an existing file, so an empty one left under the target name
    // has to go first.
    QFile::remove(target);
    QFile::rename(temporary, target);
    return target;
}

// The fixture provider with four more plain channels, one per tile.
QString providerWithFourChannels(const QString &into)
{
    // Copies the fixture folder, subfolders included, into the given one and changes just the list
    // of live streams on the way; the fixtures themselves stay as they are. Returns an empty
    // string when a file cannot be read or written.
    const QDir from(QStringLiteral(ZELVO_BENCH_FIXTURES));
    QDirIterator files(from.path(), QDir::Files, QDirIterator::Subdirectories);
    while (files.hasNext()) {
        const QString source = files.next();
        const QString path = from.relativeFilePath(source);
        const QString target = into + QLatin1Char('/') + path;
        QDir().mkpath(QFileInfo(target).path());
        QFile in(source);
        if (!in.open(QIODevice::ReadOnly))
            return {};
        QByteArray bytes = in.readAll();
        if (path == QLatin1String("get_live_streams.json")) {
            QJsonArray streams = QJsonDocument::fromJson(bytes).array();
            // The new channels are copies of the first stream with the ids 501 to 504 and names
            // such as "Loop 501". The caller finds them by that prefix, so the two must change
            // together.
            for (int id = 501; id <= 504; ++id) {
                QJsonObject stream = streams.first().toObject();
                stream.insert(QStringLiteral("stream_id"), id);
                stream.insert(QStringLiteral("name"), QStringLiteral("Loop %1").arg(id));
                // Without this the four copies would all carry the guide id of the stream they
                // were made from.
                stream.remove(QStringLiteral("epg_channel_id"));
                streams.append(stream);
            }
            bytes = QJsonDocument(streams).toJson();
        }
        QFile out(target);
        if (!out.open(QIODevice::WriteOnly) || out.write(bytes) != bytes.size())
            return {};
    }
    return into;
}

// Counts the live requests since the provider started. The total only grows, so a caller takes it
// before and after a step and uses the difference.
int liveConnections(const FakeProvider &provider)
{
    int n = 0;
    for (const HttpRequest &request : provider.requests())
        n += request.path.contains(QLatin1String("/live/")) ? 1 : 0;
    return n;
}

} // namespace

int main(int argc, char **argv)
{
    prepareVideoProcess();
    // A support folder of its own: the bench's account and settings never
    // touch the user's.
    QTemporaryDir home;
    // Set before the application object and the account exist, so that paths looked up later
    // already lead into the temporary folder.
    qputenv("XDG_DATA_HOME", home.filePath(QStringLiteral("data")).toLocal8Bit());
    qputenv("XDG_CONFIG_HOME", home.filePath(QStringLiteral("config")).toLocal8Bit());
    QGuiApplication app(argc, argv);
    // Comes after the application object, because Qt takes the locale from the environment when it
    // is built, and libmpv needs the C locale for numbers.
    useCNumericLocale();
    // Set before the first player is created. Without an audio device the bench runs the same on
    // machines that have no sound, and as the bare players do.
    MpvPlayer::extraOptions = {{QStringLiteral("ao"), QStringLiteral("null")}};
    // Line buffering shows results as they come, also into a pipe, and keeps them in order with
    // what the child processes write to standard error.
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    if (argc < 2) {
        std::fprintf(stderr, "usage: bench_multiview <media cache folder>\n");
        return 2;
    }
    QString error;
    FakeMedia media;
    media.liveTs = makeMedia(QString::fromLocal8Bit(argv[1]), &error);
    media.vod = media.liveTs;
    if (media.liveTs.isEmpty()) {
        std::fprintf(stderr, "%s\n", qPrintable(error));
        return 1;
    }
    // Declared before the provider, which is given this folder, so it is removed after the
    // provider has gone.
    QTemporaryDir data;
    FakeProvider provider(providerWithFourChannels(data.path()));
    provider.setMedia(media);
    if (!provider.listen()) {
        std::fprintf(stderr, "the loopback provider cannot listen\n");
        return 1;
    }
    AppState &state = openBenchAccount(provider);
    QList<ChannelPtr> loops;
    for (const ChannelPtr &channel : state.catalog()->channels)
        if (channel->name.startsWith(QLatin1String("Loop")))
            loops.append(channel);
    // The code below indexes 0 to 3 without further checks, so exactly four are required.
    if (loops.size() != 4) {
        std::fprintf(stderr, "the provider did not list the four channels\n");
        return 1;
    }

    QQuickWindow window;
    window.resize(1280, 720);
    window.setColor(Qt::black);
    window.show();
    spin([&] { return window.isExposed(); }, 5000);
    // Held by pointer so that the screen and its players can be ended before the bare players
    // start, while the window stays.
    auto screen = std::make_unique<MultiviewScreen>(window.contentItem());
    screen->setSize(QSizeF(1280, 720));
    // The screen is the context object of both connections, so they end with it and no later
    // resize reaches a screen that is gone.
    QObject::connect(&window, &QQuickWindow::widthChanged, screen.get(), [&] { screen->setSize(window.size()); });
    QObject::connect(&window, &QQuickWindow::heightChanged, screen.get(), [&] { screen->setSize(window.size()); });
    screen->setUp();
    screen->setCount(4);
    for (int i = 0; i < 4; ++i)
        screen->assign(i, loops.at(i));
    // A tile may have no player yet, hence the null test. The measurement starts only when all
    // four play, within 30 s, so start-up does not count as growth.
    const bool playing = spin([&] {
        for (int i = 0; i < 4; ++i)
            if (!screen->tile(i).media() || !screen->tile(i).media()->playing())
                return false;
        return true;
    }, 30000);
    if (!playing) {
        std::fprintf(stderr, "the four tiles did not start\n");
        return 1;
    }
    const qint64 startKb = residentKb();
    std::printf("four tiles playing 720p25 H.264 + AAC; resident %.1f MB\n", double(startKb) / 1024);
    qint64 lastKb = startKb;
    for (int minute = 1; minute <= kMinutes; ++minute) {
        spin([] { return false; }, kMinuteMs);
        const qint64 kb = residentKb();
        std::printf("resident after %d s: %.1f MB (%+.1f MB in that minute)\n", minute * kMinuteMs / 1000,
                    double(kb) / 1024, double(kb - lastKb) / 1024);
        // Moving the base forward makes the second figure the growth of the second minute alone:
        // 400, 430 and 432 MB print as +30.0 and +2.0.
        lastKb = kb;
    }
    // Read before the swaps, so the drop counters tell of steady playing and not of the resizing
    // that follows.
    for (int i = 0; i < 4; ++i) {
        MpvPlayer *m = screen->tile(i).media();
        std::printf("tile %d: frame-drop-count %lld, vo-drop-frame-count %lld, demuxer cache %.1f MB\n", i + 1,
                    readProperty(m, QStringLiteral("frame-drop-count")).value.toLongLong(),
                    readProperty(m, QStringLiteral("vo-drop-frame-count")).value.toLongLong(),
                    readProperty(m, QStringLiteral("demuxer-cache-state")).value.toMap()
                            .value(QStringLiteral("total-bytes")).toDouble() / (1024 * 1024));
    }

    // Both counts are taken just before the swaps; the line printed afterwards shows the
    // differences.
    const int instances = MpvPlayer::liveCount();
    const int connections = liveConnections(provider);
    for (int n = 0; n < kSwaps; ++n) {
        // Swaps neighbours in a ring, 0-1, 1-2, 2-3 and 3-0, five times round in 20 steps, so each
        // tile moves again and again.
        screen->swap(n % 4, (n + 1) % 4);
        // Even steps shrink the window to 960x540 and odd ones restore it, so step 19 leaves it at
        // 1280x720. The size handlers above pass this on to the screen.
        window.resize(n % 2 ? 1280 : 960, n % 2 ? 720 : 540);
        spin([] { return false; }, 300);
    }
    // Two more seconds, so that a connection opened late because of the last swap is still
    // counted.
    spin([] { return false; }, 2000);
    std::printf("after %d swaps and resizes: %d new libmpv instances, %d new provider connections\n", kSwaps,
                MpvPlayer::liveCount() - instances, liveConnections(provider) - connections);
    // The tiles' players are ended first and given up to 15 s to go, so that they do not compete
    // with the bare players for the processor.
    screen.reset();
    spin([] { return MpvPlayer::liveCount() == 0; }, 15000);

    // The same four streams in four bare libmpv processes, for as long.
    std::printf("four bare libmpv players (bench_mpvref), one process each, same streams:\n");
    std::vector<std::unique_ptr<QProcess>> references;
    for (int i = 0; i < 4; ++i) {
        auto process = std::make_unique<QProcess>();
        process->setProcessChannelMode(QProcess::ForwardedErrorChannel);
        process->start(QStringLiteral(ZELVO_BENCH_MPVREF),
                       {provider.liveUrl(loops.at(i)->variants.first().streamId),
                        QString::number(kMinutes * kMinuteMs / 1000), QString::number(kMinuteMs / 1000)});
        references.push_back(std::move(process));
    }
    // Waiting through spin keeps this process's events served while the players stream from its
    // provider; waitForFinished would block the thread. The limit is 120 s of playing plus 30 s
    // for starting and ending.
    const bool finished = spin([&] {
        for (const auto &process : references)
            if (process->state() != QProcess::NotRunning)
                return false;
        return true;
    }, kMinutes * kMinuteMs + 30000);
    QList<double> totals(kMinutes, 0);
    for (int i = 0; i < 4; ++i) {
        QProcess &process = *references[i];
        // After a timeout the stragglers are killed; the lines they had already flushed can still
        // be read below.
        if (!finished)
            process.kill();
        process.waitForFinished(5000);
        const QList<QByteArray> lines = process.readAllStandardOutput().trimmed().split('\n');
        // A player that ended early has printed fewer lines, and the minutes it lacks add nothing
        // to the totals.
        for (int minute = 0; minute < kMinutes && minute < lines.size(); ++minute) {
            const QList<QByteArray> f = lines.at(minute).split(' ');
            // Field 1 is the resident size: "60 212.4 0 3" adds 212.4 to the first minute. A
            // missing field reads as empty and counts as 0.
            totals[minute] += f.value(1).toDouble();
            // The drop counters run on from the start, so the last line alone gives the figures
            // for the whole time.
            if (minute == kMinutes - 1)
                std::printf("player %d: resident %.1f MB, frame-drop-count %s, vo-drop-frame-count %s\n", i + 1,
                            f.value(1).toDouble(), f.value(2).constData(), f.value(3).constData());
        }
    }
    for (int minute = 0; minute < kMinutes; ++minute)
        std::printf("four players resident after %d s: %.1f MB together\n", (minute + 1) * kMinuteMs / 1000,
                    totals[minute]);
    StartUp::resetForTest();
    return 0;
}
