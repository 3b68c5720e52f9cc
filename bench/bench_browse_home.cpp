// Folder browser benchmark on a local Apache mod_dav folder of 10,000
// entries (9,900 videos whose names trip up a plain sort: "Ep 2", "ep 02",
// "EP 002" ... and 100 JPEGs), each figure beside a reference of the same run:
//  - curl's PROPFIND Depth 1 of the folder (the reference), our listing
//    through the facade, and our sort of it (median of 5);
//  - in the browser's window: a tap into the folder until the first frame
//    that shows it (target: at most curl's time + 300 ms), and the part from
//    the listing's arrival to that frame, sort included (target < 300 ms);
//  - the grid scrolled end to end at a fixed speed: frame times from
//    frameSwapped, p50, p95 and max, beside the same scroll over a grid of
//    10,000 plain rectangles (the floor; target: p95 at most 1.5 times).
// Needs a display (Xvfb), apache2 and curl.
#include "data/securestorage.h"
#include "data/servers/mediasourcestore.h"
#include "data/settings/settingsstore.h"
#include "features/mediasources/mediasourceservice.h"
#include "state/appstate.h"
#include "support/homenet/apache.h"
#include "support/memorystorage.h"
#include "support/testenv.h"
#include "ui/homemedia/browser/serverbrowser.h"
#include "ui/viewtestkit.h"

#include <QCborArray>
#include <QCoroTask>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QGuiApplication>
#include <QJsonDocument>
#include <QProcess>
#include <QPropertyAnimation>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <mutex>
#include <vector>

namespace {

using namespace zelvo;
using Clock = std::chrono::steady_clock;

// An odd count, so median() picks a run that was really measured: index 5 / 2 = 2 of the five
// sorted times.
constexpr int kRuns = 5;
constexpr double kScrollSpeed = 15000; // pixels a second

double msSince(Clock::time_point since)
{
    return std::chrono::duration<double, std::milli>(Clock::now() - since).count();
}

// Takes its own copy to sort, so the caller's vector keeps the order of the runs; main() relies on
// that when it reads taps.front() as the first visit after taking the median. An even count gives
// the upper of the two middle values, and an empty vector gives 0.
double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values.empty() ? 0 : values[values.size() / 2];
}

// Fills the folder with one-byte files, 3300 x 3 videos and 100 photos, 10,000 in all. Returns
// false at the first file that can't be opened or written, leaving those already made in place.
bool makeFolder(const QString &dir)
{
    if (!QDir().mkpath(dir))
        return false;
    QStringList names;
    for (int i = 1; i <= 3300; ++i) {
        // The three spellings differ in case, zero padding and extension: i = 7 gives "Ep 7.mkv",
        // "ep 07.mp4" and "EP 007.avi". From 100 on the padding adds nothing, and the names differ
        // only in case and extension.
        names << QStringLiteral("Ep %1.mkv").arg(i) << QStringLiteral("ep %1.mp4").arg(i, 2, 10, QLatin1Char('0'))
              << QStringLiteral("EP %1.avi").arg(i, 3, 10, QLatin1Char('0'));
    }
    for (int i = 1; i <= 100; ++i)
        names << QStringLiteral("Photo %1.jpg").arg(i);
    for (const QString &name : std::as_const(names)) {
        QFile file(dir + QLatin1Char('/') + name);
        if (!file.open(QIODevice::WriteOnly) || file.write("x") != 1)
            return false;
    }
    return true;
}

// Runs the event loop as the application does until `done` holds, checked
// whenever `sender` emits `signal`. QTest::qWaitFor sleeps 10 ms between
// rounds of events, which would stretch every read and frame measured here.
template<typename Sender, typename Signal, typename Done>
bool runUntil(Sender *sender, Signal signal, Done done, int timeoutMs)
{
    // A condition that already holds must return here: its signal may have been emitted before
    // this call, and the loop would then wait out the whole timeout.
    if (done())
        return true;
    QEventLoop loop;
    // The queued connection runs the check in the loop's thread, even for frameSwapped, which may
    // be emitted on the render thread. It also puts the check after whatever else the emitter does
    // in the same call, so `done` sees the settled state.
    QObject::connect(
        sender, signal, &loop,
        [&] {
            if (done())
                loop.quit();
        },
        Qt::QueuedConnection);
    // The loop is the timer's context object, so a timeout still pending when this function
    // returns is dropped with the loop.
    QTimer::singleShot(timeoutMs, &loop, &QEventLoop::quit);
    loop.exec();
    // Asked again because the loop also ends on the timeout; false then tells the caller that the
    // condition was never met.
    return done();
}

// The next frame the window shows.
bool nextFrame(QQuickWindow *window)
{
    bool swapped = false;
    QObject context;
    // Connected before runUntil() makes its own connection to the same signal. Both are queued to
    // this thread and arrive in that order, so `swapped` is already true when the check runs.
    // `context` ends the connection on return, before the flag it writes to is gone.
    QObject::connect(window, &QQuickWindow::frameSwapped, &context, [&swapped] { swapped = true; },
                     Qt::QueuedConnection);
    // A still scene draws nothing by itself, so without this request the wait could run into its 5
    // s timeout.
    window->requestUpdate();
    return runUntil(window, &QQuickWindow::frameSwapped, [&swapped] { return swapped; }, 5000);
}

// Frame times while an item's contentY runs end to end at kScrollSpeed.
struct Frames {
    double p50 = 0;
    double p95 = 0;
    double max = 0;
    int count = 0;
};

// Records the time of each swap while an animation moves contentY, then reduces the gaps between
// neighbouring swaps to percentiles. Main-loop stalls count too, since the animation is driven
// from there.
Frames scroll(QQuickWindow *window, QQuickItem *flickable)
{
    // The swaps may be appended on the render thread and are read on this one, so both sides take
    // the lock.
    std::mutex lock;
    std::vector<Clock::time_point> swaps;
    // Room set aside up front, so that growing the vector does not add to the frame times being
    // measured.
    swaps.reserve(20000);
    // Counted on the render thread: the swap's own time.
    const QMetaObject::Connection counting = QObject::connect(
        window, &QQuickWindow::frameSwapped, window,
        [&] {
            const std::lock_guard<std::mutex> guard(lock);
            swaps.push_back(Clock::now());
        },
        Qt::DirectConnection);
    // The largest contentY that still fills the view. Content shorter than the view makes this
    // negative, and the end value is then held at 0.
    const double end = flickable->property("contentHeight").toDouble() - flickable->height();
    QPropertyAnimation animation(flickable, "contentY");
    animation.setStartValue(0.0);
    animation.setEndValue(std::max(0.0, end));
    // The animation's default easing is linear, so the speed stays constant: 300,000 pixels at
    // 15,000 a second take 20,000 ms. Below 15,000 pixels the one-second minimum applies and the
    // scroll is slower than kScrollSpeed.
    animation.setDuration(int(std::max(1000.0, end / kScrollSpeed * 1000)));
    animation.start();
    runUntil(&animation, &QAbstractAnimation::finished,
             [&] { return animation.state() == QAbstractAnimation::Stopped; }, animation.duration() + 30000);
    // Waits for one more swap, so that the frame at the end position is counted before the
    // recording stops.
    nextFrame(window);
    QObject::disconnect(counting);
    // Disconnecting does not wait for a handler that is already running on the render thread, so
    // reading the vector needs the lock as well.
    const std::lock_guard<std::mutex> guard(lock);
    std::vector<double> gaps;
    for (size_t i = 1; i < swaps.size(); ++i)
        gaps.push_back(std::chrono::duration<double, std::milli>(swaps[i] - swaps[i - 1]).count());
    Frames out;
    out.count = int(gaps.size());
    // Fewer than two swaps leave no gap to measure; the figures stay 0, which the ratio printed in
    // main() checks for.
    if (gaps.empty())
        return out;
    std::sort(gaps.begin(), gaps.end());
    out.p50 = gaps[gaps.size() / 2];
    // With 1200 gaps this is the sorted value at index 1140, and p50 above is the one at index
    // 600.
    out.p95 = gaps[std::min(gaps.size() - 1, gaps.size() * 95 / 100)];
    out.max = gaps.back();
    return out;
}

} // namespace

int main(int argc, char **argv)
{
    QGuiApplication app(argc, argv);
    prepareProcess(app);
    // Line buffering shows each figure as soon as it is printed, also when the output goes to a
    // pipe or a file.
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    const QString missing = test::missingDisplay();
    if (!missing.isEmpty()) {
        std::fprintf(stderr, "bench_browse_home: %s\n", qPrintable(missing));
        return 1;
    }

    QTemporaryDir work;
    test::ApacheServer apache;
    QDir().mkpath(work.filePath(QStringLiteral("apache")));
    QString why = apache.start(work.filePath(QStringLiteral("apache")));
    if (!why.isEmpty() || !makeFolder(apache.docRoot() + QStringLiteral("/dav/big"))) {
        std::fprintf(stderr, "bench_browse_home: no server: %s\n", qPrintable(why));
        return 1;
    }
    apache.handOver();

    MediaConnection saved;
    saved.id = QStringLiteral("big1");
    saved.name = QStringLiteral("Attic");
    saved.type = MediaSourceType::webdav;
    saved.host = QStringLiteral("127.0.0.1");
    saved.port = apache.httpPort();
    saved.basePath = QStringLiteral("/dav");
    saved.username = test::ApacheServer::user();
    saved.secretRef = MediaSourceStore::secretKey(saved.id);
    // The store is filled by hand: the connection as a JSON array of one under the store's key,
    // and the password as a separate entry under secretRef, which the connection names.
    test::MemoryStorage storage;
    storage.values.insert(QString(MediaSourceStore::storageKey),
                          QString::fromUtf8(QJsonDocument(QCborArray{saved.toJson()}.toJsonArray()).toJson()));
    storage.values.insert(saved.secretRef, test::ApacheServer::password());
    // Put in place before AppState starts and the window loads, so that the browser on the page
    // finds this connection by its id "big1".
    MediaSourceService::setInstanceForTest(std::make_unique<MediaSourceService>(std::make_unique<MediaSourceStore>(storage)));
    test::SupportDir support;
    QCoro::waitFor(AppState::instance().init());
    // The grid layout has to be on, because the scroll below looks up the item "mediaGrid" and
    // gives up without it.
    AppState::instance().settings().setHomeMediaGrid(true);
    AppState::instance().settings().setHomeMediaPostersAuto(false);

    // The listing: curl, ours, our sort.
    const QString folderUrl = QStringLiteral("http://127.0.0.1:%1/dav/big/").arg(apache.httpPort());
    std::vector<double> curl, ours, sorting;
    qsizetype listed = 0;
    for (int run = 0; run < kRuns; ++run) {
        QProcess process;
        // The clock starts before the process does, so the reference includes starting curl as
        // well as the transfer.
        const Clock::time_point started = Clock::now();
        process.start(QStringLiteral("curl"),
                      {QStringLiteral("-s"), QStringLiteral("-o"), QStringLiteral("/dev/null"), QStringLiteral("-u"),
                       test::ApacheServer::user() + QLatin1Char(':') + test::ApacheServer::password(),
                       QStringLiteral("-X"), QStringLiteral("PROPFIND"), QStringLiteral("-H"), QStringLiteral("Depth: 1"),
                       folderUrl});
        if (!process.waitForFinished(60000) || process.exitCode() != 0) {
            std::fprintf(stderr, "bench_browse_home: curl failed\n");
            return 1;
        }
        curl.push_back(msSince(started));

        const Clock::time_point asked = Clock::now();
        QList<MediaEntry> entries =
            QCoro::waitFor(MediaSourceService::instance().browse(saved, QStringLiteral("/dav/big/"), test::ApacheServer::password()));
        ours.push_back(msSince(asked));
        // Kept for the window part, where this count tells the big folder's listing from its
        // parent's.
        listed = entries.size();
        const Clock::time_point sorted = Clock::now();
        // The comparison is three-way; "< 0" turns it into the strict order std::sort needs, with
        // equal entries on neither side.
        std::sort(entries.begin(), entries.end(),
                  [](const MediaEntry &a, const MediaEntry &b) { return compareMediaEntries(a, b) < 0; });
        sorting.push_back(msSince(sorted));
    }
    std::printf("listing of %lld entries, median of %d\n", qint64(listed), kRuns);
    std::printf("  curl PROPFIND Depth 1   %8.1f ms (reference)\n", median(curl));
    std::printf("  our listing             %8.1f ms (%.2f x curl)\n", median(ours), median(ours) / median(curl));
    std::printf("  our sort                %8.1f ms\n", median(sorting));

    // In the window: tap into the folder until its first frame.
    int status = 0;
    {
        // The harnesses live in this inner block, so they are destroyed before the service and the
        // app state are reset at the end of main().
        test::QmlHarness harness;
        QQuickWindow *window = harness.load(
            QStringLiteral("import QtQuick\nimport Zelvo.HomeMedia\nWindow { width: 1280; height: 800\n"
                           "  ServerBrowserScreen { anchors.fill: parent; serverId: \"big1\" } }\n")
                .toUtf8());
        QQuickItem *page = window ? harness.item(QStringLiteral("serverBrowserScreen")) : nullptr;
        ServerBrowser *browser = page ? page->property("browser").value<ServerBrowser *>() : nullptr;
        // The root must be listed before the first tap. This wait is not timed, so the sleeps of
        // qWaitFor do no harm here.
        if (!browser || !QTest::qWaitFor([&] { return !browser->loading() && browser->entryCount() > 0; }, 20000)) {
            std::fprintf(stderr, "bench_browse_home: the browser did not list the root\n");
            return 1;
        }
        std::vector<double> taps, arrivals;
        for (int run = 0; run < kRuns; ++run) {
            // Lets a frame of the parent folder pass before the clock starts, so that painting
            // left over from up() is not charged to this tap.
            nextFrame(window);
            Clock::time_point arrived;
            bool wasLoading = false;
            QObject context;
            // Notes the first change to "not loading" that follows a "loading" one. Changes before
            // loading starts are ignored, and later ones, including those up() causes, leave the
            // time alone because it is already set. Connected before enter(), so a change made
            // inside that call is seen too.
            QObject::connect(browser, &ServerBrowser::changed, &context, [&] {
                if (browser->loading())
                    wasLoading = true;
                else if (wasLoading && arrived == Clock::time_point())
                    arrived = Clock::now();
            });
            const Clock::time_point tapped = Clock::now();
            browser->enter(QStringLiteral("/dav/big/"));
            // Not loading is not enough, as the parent's finished listing meets that too; the
            // entry count shows that the big folder has arrived.
            runUntil(browser, &ServerBrowser::changed,
                     [&] { return !browser->loading() && browser->entryCount() == listed; }, 60000);
            nextFrame(window);
            taps.push_back(msSince(tapped));
            arrivals.push_back(msSince(arrived));
            // The last run stays in the folder, so the grid scrolled below holds the big listing.
            if (run + 1 < kRuns) {
                browser->up();
                runUntil(browser, &ServerBrowser::changed, [&] { return !browser->loading(); }, 20000);
            }
        }
        const double tap = median(taps);
        const double arrival = median(arrivals);
        std::printf("tap into the folder, median of %d\n", kRuns);
        // The difference is what the app adds to the bare request: with curl at 200 ms and a tap
        // of 450 ms it prints "curl + 250.0 ms", inside the target.
        std::printf("  tap to first frame      %8.1f ms (curl + %.1f ms; target at most curl + 300 ms)\n", tap,
                    tap - median(curl));
        std::printf("  listing in to frame     %8.1f ms (sort and paint; target < 300 ms)\n", arrival);
        // The first visit has no previews of an earlier one still queued.
        std::printf("  first visit             %8.1f ms tap to frame, %.1f ms listing in to frame\n", taps.front(),
                    arrivals.front());

        QQuickItem *grid = harness.item(QStringLiteral("mediaGrid"));
        if (!grid) {
            std::fprintf(stderr, "bench_browse_home: no grid\n");
            return 1;
        }
        const Frames frames = scroll(window, grid);
        const QVariantMap metrics = browser->gridMetrics(grid->width(), 1);

        // The floor: the same cells as plain rectangles.
        test::QmlHarness floorHarness;
        // The sizes come from the live grid, so the floor lays out cells like the browser's. The
        // space in "index % 2" has to stay: written as "%2" it would be taken for a marker and
        // replaced by the cell height.
        QQuickWindow *floorWindow = floorHarness.load(
            QStringLiteral("import QtQuick\nWindow { width: 1280; height: 800\n"
                           "  GridView { objectName: \"floorGrid\"; anchors.fill: parent; model: 10000\n"
                           "    cellWidth: %1; cellHeight: %2\n"
                           "    delegate: Rectangle { width: %3; height: %4; color: index % 2 ? \"#345\" : \"#543\" } } }\n")
                .arg(grid->property("cellWidth").toDouble())
                .arg(grid->property("cellHeight").toDouble())
                .arg(metrics.value(QStringLiteral("cardWidth")).toDouble())
                .arg(metrics.value(QStringLiteral("cardHeight")).toDouble())
                .toUtf8());
        QQuickItem *floorGrid = floorWindow ? floorHarness.item(QStringLiteral("floorGrid")) : nullptr;
        if (!floorGrid) {
            std::fprintf(stderr, "bench_browse_home: the floor grid did not load\n");
            return 1;
        }
        // The new window shows a frame before the scroll, which keeps its first painting out of
        // the gaps.
        nextFrame(floorWindow);
        const Frames floor = scroll(floorWindow, floorGrid);
        std::printf("grid scrolled end to end at %.0f px/s, frame times\n", kScrollSpeed);
        std::printf("  browser grid   p50 %6.1f ms  p95 %6.1f ms  max %6.1f ms  (%d frames)\n", frames.p50, frames.p95,
                    frames.max, frames.count);
        std::printf("  plain floor    p50 %6.1f ms  p95 %6.1f ms  max %6.1f ms  (%d frames)\n", floor.p50, floor.p95,
                    floor.max, floor.count);
        std::printf("  p95 ratio      %.2f (target at most 1.5)\n", floor.p95 > 0 ? frames.p95 / floor.p95 : 0.0);
    }
    // Both instances are dropped while the storage and the support directory they were set up with
    // are still in scope.
    MediaSourceService::setInstanceForTest(nullptr);
    AppState::setInstanceForTest(nullptr);
    return status;
}
