// Start-up benchmark: the desktop program launched with a saved account
// whose six list files are already on disk, timed from the launch until the
// application state has the account's catalogue, beside the bare build of
// the same folder. Needs a display and the secret service
// (tests/support/with-services).
//
// The child is the desktop entry point itself (runEntry, as zelvo-desktop's
// main calls it) with a start-up routine that listens to the state's
// catalogue signal; the program has no outward sign of that moment. The
// account's server is a closed port on 127.0.0.1, so the refresh that
// follows the catalogue fails at once and no figure waits on the network.
// The only account opens without a settings file; each run starts without
// the one the run before wrote. Two kinds of start are timed: an ordinary
// one, whose lists are those the run before read (the catalogue comes from
// the folder's snapshot), and the first one after new lists came (no
// snapshot yet: the catalogue is built). That one lets the snapshot's
// background write end before it leaves, as a program that goes on would.
#include "app/entry.h"
#include "data/catalog/catalogbuild.h"
#include "data/catalog/catalogsnapshot.h"
#include "data/profile.h"
#include "data/profilestore.h"
#include "data/securestorage.h"
#include "state/appstate.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QThreadPool>
#include <QCoroTask>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <unistd.h>

namespace {

constexpr int kRuns = 5;
const char *const kLaunchEnv = "ZELVO_BENCH_LAUNCH_NS";
const char *const kLetWritesEndEnv = "ZELVO_BENCH_LET_WRITES_END";
const char *const kFiles[] = {"get_live_categories.json", "get_vod_categories.json",
                              "get_series_categories.json", "get_live_streams.json",
                              "get_vod_streams.json", "get_series.json"};
const QString kProfileId = QStringLiteral("bench");

qint64 monotonicNs()
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// In the child only: the first non-empty catalogue ends the run. The
// process leaves at once; its teardown is not part of the start.
void listenForCatalogue()
{
    const QByteArray launched = qgetenv(kLaunchEnv);
    if (launched.isEmpty())
        return;
    const qint64 launchNs = launched.toLongLong();
    zelvo::AppState &state = zelvo::AppState::instance();
    QObject::connect(&state, &zelvo::AppState::catalogChanged, &state, [launchNs] {
        const zelvo::CatalogPtr catalog = zelvo::AppState::instance().catalog();
        if (!catalog || catalog->isEmpty())
            return;
        const double ms = double(monotonicNs() - launchNs) / 1e6;
        std::printf("ms=%.3f count=%lld\n", ms,
                    qlonglong(catalog->channels.size() + catalog->movies.size() + catalog->series.size()));
        std::fflush(stdout);
        if (qEnvironmentVariableIsSet(kLetWritesEndEnv))
            QThreadPool::globalInstance()->waitForDone();
        _exit(0);
    });
}
Q_COREAPP_STARTUP_FUNCTION(listenForCatalogue)

QCoro::Task<bool> saveAccount()
{
    try {
        zelvo::ProfileStore store(zelvo::SecureStorage::instance());
        co_await store.upsert(zelvo::Profile(kProfileId, QStringLiteral("Bench"),
                                             QStringLiteral("http://127.0.0.1:9"), QStringLiteral("bench"),
                                             QStringLiteral("bench")));
    } catch (const std::exception &e) {
        std::fprintf(stderr, "bench_startup: cannot save the account: %s\n", e.what());
        co_return false;
    }
    co_return true;
}

bool prepareSupportDir(const QString &support, const QString &lists)
{
    const QString folder = support + QStringLiteral("/catalog/") + kProfileId;
    if (!QDir().mkpath(folder))
        return false;
    for (const char *name : kFiles) {
        const QString from = lists + QLatin1Char('/') + QLatin1String(name);
        if (!QFile::copy(from, folder + QLatin1Char('/') + QLatin1String(name))) {
            std::fprintf(stderr, "bench_startup: cannot copy %s\n", qPrintable(from));
            return false;
        }
    }
    return true;
}

enum class Lists { asBefore, new_ };

// One run in a fresh process; its "ms=" figure, or a negative one.
double runOnce(const QStringList &args, const QProcessEnvironment &env, Lists lists = Lists::asBefore)
{
    const QString support = env.value(QStringLiteral("ZELVO_SUPPORT_DIR"));
    QFile::remove(support + QStringLiteral("/settings.json"));
    static const QRegularExpression line(QStringLiteral("ms=([0-9.]+) count=(\\d+)"));
    QProcess child;
    QProcessEnvironment launchEnv = env;
    child.setProcessChannelMode(QProcess::SeparateChannels);
    if (lists == Lists::new_) {
        QFile::remove(support + QStringLiteral("/catalog/") + kProfileId + QLatin1Char('/')
                      + QLatin1String(zelvo::catalogSnapshotName));
        launchEnv.insert(QString::fromLatin1(kLetWritesEndEnv), QStringLiteral("1"));
    }
    if (args.first() == QLatin1String("--app"))
        launchEnv.insert(QString::fromLatin1(kLaunchEnv), QString::number(monotonicNs()));
    child.setProcessEnvironment(launchEnv);
    child.start(QCoreApplication::applicationFilePath(), args);
    if (!child.waitForFinished(60000)) {
        child.kill();
        child.waitForFinished(5000);
        std::fprintf(stderr, "bench_startup: a run did not finish within a minute:\n%s",
                     child.readAllStandardError().constData());
        return -1;
    }
    const QString out = QString::fromUtf8(child.readAllStandardOutput());
    const auto match = line.match(out);
    if (child.exitCode() != 0 || !match.hasMatch()) {
        std::fprintf(stderr, "bench_startup: a run failed:\n%s%s", qPrintable(out),
                     child.readAllStandardError().constData());
        return -1;
    }
    return match.captured(1).toDouble();
}

double best(const QList<double> &runs) { return *std::min_element(runs.cbegin(), runs.cend()); }

QByteArray joined(const QList<double> &runs)
{
    QByteArray text;
    for (double ms : runs)
        text += (text.isEmpty() ? "" : ",") + QByteArray::number(ms, 'f', 0);
    return text;
}

// The bare build of the folder, in this process's child: no program around it.
int runBuild(const QString &dir)
{
    const auto start = std::chrono::steady_clock::now();
    const zelvo::CatalogPtr catalog = zelvo::buildCatalogFromDir(dir, true, false);
    const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    std::printf("ms=%.3f count=%lld\n", ms,
                qlonglong(catalog->channels.size() + catalog->movies.size() + catalog->series.size()));
    std::fflush(stdout);
    _exit(0);
}

} // namespace

int main(int argc, char **argv)
{
    if (argc == 2 && std::string_view(argv[1]) == "--app")
        return zelvo::runEntry(1, argv, zelvo::EntryKind::Desktop);
    if (argc == 3 && std::string_view(argv[1]) == "--build") {
        QCoreApplication app(argc, argv);
        return runBuild(QString::fromLocal8Bit(argv[2]));
    }
    // The support folder and saved account of the runs, in a folder of the
    // caller's: a profiler can then time one ordinary start on its own, in
    // the same services' session ("--app" with ZELVO_SUPPORT_DIR set to that
    // folder and ZELVO_BENCH_LAUNCH_NS to the launch on the monotonic clock,
    // or 0: it leaves at the catalogue either way).
    if (argc == 4 && std::string_view(argv[1]) == "--prepare") {
        QGuiApplication app(argc, argv);
        const QString support = QString::fromLocal8Bit(argv[3]);
        return prepareSupportDir(support, QString::fromLocal8Bit(argv[2])) && QCoro::waitFor(saveAccount()) ? 0 : 1;
    }
    if (argc != 2) {
        std::fprintf(stderr, "usage: bench_startup ACCOUNT_DIR (under tests/support/with-services)\n"
                             "       bench_startup --prepare ACCOUNT_DIR SUPPORT_DIR\n");
        return 2;
    }
    QGuiApplication app(argc, argv);
    const QString lists = QString::fromLocal8Bit(argv[1]);
    QTemporaryDir support;
    if (!support.isValid() || !prepareSupportDir(support.path(), lists) || !QCoro::waitFor(saveAccount()))
        return 1;

    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("ZELVO_SUPPORT_DIR"), support.path());
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    // a user's start has its compiled QML from the runs before
    env.remove(QStringLiteral("QML_DISABLE_DISK_CACHE"));
    const QString accountDir = support.path() + QStringLiteral("/catalog/") + kProfileId;

    // one run first to fill the QML cache and the page cache, and to write
    // the snapshot
    if (runOnce({QStringLiteral("--app")}, env, Lists::new_) < 0)
        return 1;
    QList<double> starts, firstStarts, builds;
    for (int run = 0; run < kRuns; ++run) {
        const double start = runOnce({QStringLiteral("--app")}, env);
        const double build = runOnce({QStringLiteral("--build"), accountDir}, env);
        // last: it leaves a fresh snapshot for the next ordinary start
        const double firstStart = runOnce({QStringLiteral("--app")}, env, Lists::new_);
        if (start < 0 || build < 0 || firstStart < 0)
            return 1;
        starts.append(start);
        builds.append(build);
        firstStarts.append(firstStart);
    }
    std::printf("startup_to_catalog_ms=%.0f\n", best(starts));
    std::printf("startup_runs_ms=%s\n", joined(starts).constData());
    std::printf("startup_new_lists_ms=%.0f\n", best(firstStarts));
    std::printf("startup_new_lists_runs_ms=%s\n", joined(firstStarts).constData());
    std::printf("bare_build_ms=%.0f\n", best(builds));
    std::printf("bare_build_runs_ms=%s\n", joined(builds).constData());
    std::printf("startup_over_build=%.2f\n", best(starts) / best(builds));
    std::printf("startup_new_lists_over_build=%.2f\n", best(firstStarts) / best(builds));
    return 0;
}
