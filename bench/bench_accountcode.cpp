// The anonymous account code: PBKDF2 at 60000 rounds beside python3's
// hashlib on the same inputs in this run (target: at most 1.2 times its
// time), a cache hit (at most 10 us), the event loop's worst lateness while
// 10 derivations run (a 5 ms probe, at most 16 ms), and the derivations per
// login while sync, ratings and the attach step ask again and again
// (exactly 1).
#include "core/pbkdf2.h"
#include "data/profile.h"
#include "data/userstore/syncservice.h"
#include "support/stallprobe.h"

#include <QCoreApplication>
#include <QCoroTask>
#include <QElapsedTimer>
#include <QProcess>
#include <algorithm>
#include <cstdio>
#include <vector>

using namespace zelvo;

namespace {

constexpr int kRuns = 9;
const QString kPassword = QStringLiteral("correct horse battery");
const QString kSalt = QStringLiteral("tuvemo-dral-q3|tv.example.com:8080|anna");

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

// Milliseconds of one derivation by python3, median of as many runs.
double pythonMs()
{
    QProcess python;
    python.start(QStringLiteral("/usr/bin/python3"),
                 {QStringLiteral("-c"),
                  QStringLiteral("import hashlib, time, sys\n"
                                 "t = []\n"
                                 "for _ in range(%1):\n"
                                 "    s = time.perf_counter()\n"
                                 "    hashlib.pbkdf2_hmac('sha256', sys.argv[1].encode(), sys.argv[2].encode(), 60000)\n"
                                 "    t.append((time.perf_counter() - s) * 1000)\n"
                                 "t.sort()\n"
                                 "print(t[len(t) // 2])\n")
                      .arg(kRuns),
                  kPassword, kSalt});
    if (!python.waitForFinished(120000))
        return -1;
    return python.readAllStandardOutput().trimmed().toDouble();
}

Profile login(int n)
{
    return Profile(QStringLiteral("p%1").arg(n), QStringLiteral("P"), QStringLiteral("http://tv.example.com:8080"),
                   QStringLiteral("user%1").arg(n), QStringLiteral("pw%1").arg(n));
}

QCoro::Task<int> askRepeatedly(Profile profile, int times)
{
    int answered = 0;
    for (int i = 0; i < times; ++i) {
        const std::optional<QString> code = co_await SyncService::accountFor(profile);
        answered += code ? 1 : 0;
    }
    co_return answered;
}

QCoro::Task<void> deriveAll(QList<Profile> profiles)
{
    std::vector<QCoro::Task<std::optional<QString>>> running;
    for (const Profile &profile : profiles)
        running.push_back(SyncService::accountFor(profile));
    for (auto &task : running)
        co_await task;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    bool ok = true;

    std::vector<double> ours;
    for (int i = 0; i < kRuns; ++i) {
        QElapsedTimer clock;
        clock.start();
        const QString hex = pbkdf2Hex(kPassword, kSalt, SyncService::kRounds);
        ours.push_back(double(clock.nsecsElapsed()) / 1e6);
        if (hex.size() != 64)
            return 1;
    }
    const double python = pythonMs();
    const double ratio = median(ours) / python;
    std::printf("pbkdf2Hex 60000 rounds: %.1f ms, python3 hashlib %.1f ms: %.2fx (target <= 1.2)\n", median(ours),
                python, ratio);
    ok = ok && python > 0 && ratio <= 1.2;

    // Cache hits, through the same coroutine the services await.
    const Profile cached = login(0);
    QCoro::waitFor(SyncService::accountFor(cached));
    constexpr int kHits = 20000;
    QElapsedTimer clock;
    clock.start();
    QCoro::waitFor(askRepeatedly(cached, kHits));
    const double hitUs = double(clock.nsecsElapsed()) / 1e3 / kHits;
    std::printf("cache hit: %.2f us (target <= 10)\n", hitUs);
    ok = ok && hitUs <= 10;

    // Ten logins derived at once; the event loop keeps turning.
    QList<Profile> ten;
    for (int n = 1; n <= 10; ++n)
        ten.append(login(n));
    int before = SyncService::derivationCount();
    test::StallProbe probe;
    QCoro::waitFor(deriveAll(ten));
    probe.stop();
    std::printf("10 derivations: worst event-loop lateness %lld ms over %lld ticks (target <= 16)\n",
                static_cast<long long>(probe.worstMs()), static_cast<long long>(probe.ticks()));
    ok = ok && probe.worstMs() <= 16 && SyncService::derivationCount() == before + 10;

    // Sync, ratings and the attach step ask for one login again and again.
    const Profile asked = login(99);
    before = SyncService::derivationCount();
    QCoro::waitFor(askRepeatedly(asked, 3));
    for (int round = 0; round < 50; ++round) {
        QCoro::waitFor(SyncService::accountFor(asked));  // sync
        QCoro::waitFor(SyncService::accountFor(asked));  // ratings
        QCoro::waitFor(askRepeatedly(asked, 1));         // attach
    }
    const int derived = SyncService::derivationCount() - before;
    std::printf("derivations for one login asked 153 times: %d (target 1)\n", derived);
    ok = ok && derived == 1;

    std::printf("%s\n", ok ? "ok" : "MISSED");
    return ok ? 0 : 1;
}
