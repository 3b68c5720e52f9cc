// The new-episode check on a real account of the loopback provider: 200
// followed series, 50 of them with a new last-modified stamp and two more
// episodes, the provider answering each series request after 50 ms. The
// check asks for exactly the 50 and ends within 4 s; a second check over
// unchanged stamps asks for none; a 5 ms timer runs no more than 16 ms late
// throughout (needs the secret service).
#include "../tests/ui/kit/kitaccount.h"
#include "data/userstore/userstore.h"
#include "features/follow/followservice.h"
#include "features/follow/recordingnotifier.h"
#include "support/stallprobe.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QGuiApplication>
#include <QJsonArray>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <cstdio>

using namespace zelvo;

namespace {

constexpr int kSeries = 200;
constexpr int kChanged = 50;
// Series ids run from 7000 to 7199, and the same numbers name the files under series_info.
constexpr qint64 kFirstId = 7000;
constexpr qint64 kStamp = 1700000000;

// Creates the parent directory when needed and replaces an existing file, which lets main change
// the provider's answers midway. A short write counts as failure, just as a failed open does.
bool writeJson(const QString &path, const QJsonDocument &json)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    const QByteArray bytes = json.toJson(QJsonDocument::Compact);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

// Puts all episodes in season "1" with ids from 90001 up. Going from 10 to 12 keeps the first ten
// as they were and adds 90011 and 90012.
QJsonObject infoWith(int episodes)
{
    QJsonArray season;
    for (int i = 1; i <= episodes; ++i)
        season.append(QJsonObject {{QStringLiteral("id"), QString::number(90000 + i)},
                                   {QStringLiteral("episode_num"), i},
                                   {QStringLiteral("title"), QStringLiteral("E%1").arg(i)},
                                   {QStringLiteral("container_extension"), QStringLiteral("mp4")}});
    return QJsonObject {{QStringLiteral("episodes"), QJsonObject {{QStringLiteral("1"), season}}}};
}

// The series list with the first `changed` series stamped anew.
QJsonArray seriesList(int changed)
{
    // With changed at 50, series 7000 to 7049 carry 1700000099 and the rest 1700000000; with 0,
    // all carry the base stamp.
    QJsonArray list;
    for (int i = 0; i < kSeries; ++i)
        list.append(QJsonObject {{QStringLiteral("num"), i + 1},
                                 {QStringLiteral("name"), QStringLiteral("Series %1").arg(i)},
                                 {QStringLiteral("series_id"), kFirstId + i},
                                 {QStringLiteral("category_id"), QStringLiteral("20")},
                                 {QStringLiteral("last_modified"), QString::number(i < changed ? kStamp + 99 : kStamp)}});
    return list;
}

// Counts over the provider's whole request log, so callers take the difference between a count
// before and a count after.
int seriesRequests(test::FakeProvider &provider)
{
    int n = 0;
    for (const HttpRequest &request : provider.requests())
        n += request.queryValue(QStringLiteral("action")) == QLatin1String("get_series_info");
    return n;
}

// Runs the event loop in slices of about 5 ms until the spy holds a signal or the limit passes. A
// signal already recorded ends the wait at once, so the spy must exist before the work starts and
// be cleared before it is used again.
bool waitFor(QSignalSpy &spy, int limitMs)
{
    QElapsedTimer clock;
    clock.start();
    while (spy.isEmpty() && clock.elapsed() < limitMs) {
        QEventLoop loop;
        QTimer::singleShot(5, &loop, &QEventLoop::quit);
        loop.exec();
    }
    return !spy.isEmpty();
}

} // namespace

int main(int argc, char **argv)
{
    QGuiApplication app(argc, argv);
    qputenv("ZELVO_FIXTURES", QByteArrayLiteral(ZELVO_BENCH_FIXTURES));
    QTemporaryDir data;
    if (test::providerCopy(data.path(), [](const QString &, QJsonDocument &) {}).isEmpty()
        || !writeJson(data.filePath(QStringLiteral("get_series.json")), QJsonDocument(seriesList(0))))
        return 1;
    for (int i = 0; i < kSeries; ++i) {
        if (!writeJson(data.filePath(QStringLiteral("series_info/%1.json").arg(kFirstId + i)), QJsonDocument(infoWith(10))))
            return 1;
    }

    test::KitAccount kit(data.path());
    FollowService::setInstance(std::make_unique<FollowService>(std::make_unique<test::RecordingNotifier>()));
    // The cast holds because the notifier installed just above is a RecordingNotifier. The service
    // owns it, so this reference is good only while that instance stays in place.
    auto &notes = static_cast<test::RecordingNotifier &>(FollowService::instance().notifier());
    if (!kit.start())
        return 1;
    // The first catalogue's check (nothing followed yet) ends first.
    QSignalSpy opened(&FollowService::instance(), &FollowService::checkEnded);
    if (kit.open().kind != RefreshOutcomeKind::ok || !waitFor(opened, 30000)) {
        std::fprintf(stderr, "the account did not open\n");
        return 1;
    }
    AppState &state = kit.state();
    // Recorded with the 10 episodes and the stamp the provider has served so far, so only the
    // files rewritten below differ from what is followed.
    for (int i = 0; i < kSeries; ++i)
        state.userStore()->followSeries(kFirstId + i, QStringLiteral("Series %1").arg(i), 10, kStamp);
    if (!writeJson(data.filePath(QStringLiteral("get_series.json")), QJsonDocument(seriesList(kChanged))))
        return 1;
    for (int i = 0; i < kChanged; ++i) {
        if (!writeJson(data.filePath(QStringLiteral("series_info/%1.json").arg(kFirstId + i)), QJsonDocument(infoWith(12))))
            return 1;
    }
    // Set only now, so opening the account is not slowed, and matched to the series requests, so
    // the catalogue's own requests are not delayed. Asked strictly one after another, 50 requests
    // would wait 2.5 s in all, within the 4 s target.
    kit.provider().setDelay(QStringLiteral("/player_api.php?*action=get_series_info*"), 50);

    // A new catalogue starts the check; it is timed from the catalogue on.
    test::StallProbe probe;
    QElapsedTimer timer;
    // A later catalogue may start this timer again, so checkMs has to be read before the second
    // refresh.
    QObject::connect(&state, &AppState::catalogChanged, [&timer] { timer.start(); });
    int before = seriesRequests(kit.provider());
    // Created before the refresh because the check may end while QCoro::waitFor is still running
    // the event loop; a spy made afterwards could miss that signal.
    QSignalSpy ended(&FollowService::instance(), &FollowService::checkEnded);
    QCoro::waitFor(state.refresh());
    const bool checked = waitFor(ended, 30000);
    const double checkMs = timer.nsecsElapsed() / 1e6;
    const int asked = seriesRequests(kit.provider()) - before;

    // Without this the next wait would return at once on the first check's signal, and the
    // requests would be counted too early.
    ended.clear();
    before = seriesRequests(kit.provider());
    QCoro::waitFor(state.refresh());
    const bool again = waitFor(ended, 30000);
    const int askedAgain = seriesRequests(kit.provider()) - before;
    probe.stop();
    // The timer's own 5 ms interval is taken off, leaving the lateness: a worst reading of 21 ms
    // gives 16, the most that passes.
    const qint64 late = probe.worstMs() - 5;

    std::printf("check of %d followed series, %d changed, provider at 50 ms: %d requests, %.0f ms, %lld notes "
                "(target %d requests, <= 4000 ms)\n",
                kSeries, kChanged, asked, checkMs, qlonglong(notes.shown.size()), kChanged);
    std::printf("unchanged stamps: %d requests (target 0)\n", askedAgain);
    std::printf("5 ms probe, worst lateness throughout: %lld ms (target <= 16)\n", qlonglong(late));
    // The notes are counted after both checks, so exactly 50 means one for each changed series,
    // not one for each of the 100 new episodes, and none added by the second check. Both waits
    // must also have ended by signal and not by time limit.
    const bool ok = checked && again && asked == kChanged && checkMs <= 4000 && notes.shown.size() == kChanged
                    && askedAgain == 0 && late <= 16;
    std::printf("%s\n", ok ? "ok" : "MISSED");
    return ok ? 0 : 1;
}
