// User-data sync: the first sync of a large account (10,000 progress
// entries, 150 recent, 2,000 favourites, 50 folders) to the maker's-server
// fake, beside curl posting the same request bodies in the same run; and
// the store's side on large inputs: 500 received items applied (with the
// recent list's sort and cut), 10,000 entries re-queued, a wipe over 5,000
// ratings.
#include "data/makerapi.h"
#include "data/securestorage.h"
#include "data/settings/settingsstore.h"
#include "data/userstore/userstore.h"
#include "features/sync/usersync.h"
#include "state/deviceidentity.h"
#include "support/fakemakerserver.h"
#include "support/testtls.h"

#include <QCborArray>
#include <QCborMap>
#include <QCoreApplication>
#include <QCoroTask>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>
#include <cstdio>

using namespace zelvo;

namespace {

// Returns when done answers true or the limit has passed, without telling which, so callers check
// the outcome themselves. The condition is tested before the first turn of the loop: if it already
// holds, no event is processed.
void spinUntil(const std::function<bool()> &done, int limitMs)
{
    QElapsedTimer clock;
    clock.start();
    while (!done() && clock.elapsed() < limitMs) {
        // The timer ends each turn after about a millisecond even when no other event arrives, so
        // the condition and the limit keep being tested.
        QEventLoop loop;
        QTimer::singleShot(1, &loop, &QEventLoop::quit);
        loop.exec();
    }
}

// The store is loaded before it is handed out, so callers can fill it at once. Its file lies in
// the temporary folder, which must outlive the store.
std::unique_ptr<UserStore> store(const QTemporaryDir &dir, const QString &name)
{
    auto made = std::make_unique<UserStore>(dir.filePath(name));
    QCoro::waitFor(made->load());
    return made;
}

void fill(UserStore &s)
{
    // The recent entries and folders below reuse these keys: folder 49 holds movie:49 and
    // movie:149, both with progress. Favourites use live: keys of their own.
    for (int i = 0; i < 10000; ++i)
        s.saveProgress(QStringLiteral("movie:%1").arg(i), 60000 + i, 5400000);
    for (int i = 0; i < 150; ++i)
        s.addRecent(RecentEntry {QStringLiteral("movie:%1").arg(i), 0, std::nullopt, std::nullopt});
    for (int i = 0; i < 2000; ++i)
        s.toggleFavorite(QStringLiteral("live:%1").arg(i));
    for (int i = 0; i < 50; ++i) {
        const QString folder = s.createFolder(QStringLiteral("Folder %1").arg(i));
        s.addToFolder(folder, {QStringLiteral("movie:%1").arg(i), QStringLiteral("movie:%1").arg(i + 100)});
    }
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    test::FakeMakerServer fake;
    if (const QString error = fake.start(); !error.isEmpty()) {
        std::fprintf(stderr, "fake: %s\n", qPrintable(error));
        return 1;
    }
    MakerApi api(fake.base());
    MemorySecureStorage storage;
    DeviceIdentity identity(&api, &storage);
    QCoro::waitFor(identity.init(QStringLiteral("desktop")));
    // The identity's own exchange is waited for here so that it does not run into the timed sync.
    spinUntil([&] { return identity.appliedSeq() == 1; }, 10000);
    QTemporaryDir dir;
    SettingsStore settings(dir.filePath(QStringLiteral("settings.json")));
    QCoro::waitFor(settings.load());
    const Profile profile(QStringLiteral("p1"), QStringLiteral("Home"), QStringLiteral("http://tv.example.com:8000"),
                          QStringLiteral("anna"), QStringLiteral("s3cret"));
    // The code is derived once per login and run; it is not what is timed.
    QCoro::waitFor(SyncService::accountFor(profile));

    // Declared before the sync object, which gets a raw pointer to it, so the store is destroyed
    // after it.
    std::unique_ptr<UserStore> big = store(dir, QStringLiteral("user_p1.json"));
    fill(*big);
    UserDataSync sync(&api, &identity);
    sync.init(&settings, true);
    QElapsedTimer timer;
    timer.start();
    sync.attach(profile, big.get());
    // The wait ends at the first false running(), so the figure relies on attach() having set it
    // by the time it returns.
    spinUntil([&] { return !sync.running(); }, 60000);
    const double oursMs = timer.nsecsElapsed() / 1e6;
    // Taken before curl runs, because curl posts to the same path of the same fake.
    const QList<test::FakeMakerServer::Logged> sent = fake.logOf(QStringLiteral("/zelvoiptv/sync"));

    QStringList curlArgs;
    for (qsizetype i = 0; i < sent.size(); ++i) {
        const QString body = dir.filePath(QStringLiteral("body%1.json").arg(i));
        // The file is closed at the end of each pass, so the body is fully on disk before curl
        // reads it.
        QFile file(body);
        if (!file.open(QIODevice::WriteOnly) || file.write(sent.at(i).body) != sent.at(i).body.size())
            return 1;
        // One curl process sends all the bodies in order. Options do not carry over --next, hence
        // the full set for each request.
        if (i > 0)
            curlArgs << QStringLiteral("--next");
        curlArgs << QStringLiteral("-s") << QStringLiteral("-o") << QStringLiteral("/dev/null") << QStringLiteral("--cacert")
                 << test::TestTls::caFile() << QStringLiteral("-H") << QStringLiteral("Content-Type: application/json")
                 << QStringLiteral("--data-binary") << QLatin1Char('@') + body
                 << fake.base() + QStringLiteral("/zelvoiptv/sync");
    }
    QProcess curl;
    timer.restart();
    curl.start(QStringLiteral("curl"), curlArgs);
    // The fake answers on this event loop: curl is waited for while it spins.
    spinUntil([&] { return curl.state() == QProcess::NotRunning; }, 60000);
    const double curlMs = timer.nsecsElapsed() / 1e6;
    const double ratio = oursMs / curlMs;
    std::printf("first sync: %lld requests, %.0f ms; curl the same bodies %.0f ms: %.2fx (target <= 2000 ms, <= 1.5x)\n",
                qlonglong(sent.size()), oursMs, curlMs, ratio);
    // The curl exit code counts too: a curl that failed early would give a time that is no measure
    // to compare with.
    bool ok = oursMs <= 2000 && ratio <= 1.5 && curl.exitCode() == 0;

    // 500 received changes over a full recent list: applied, sorted and cut.
    std::unique_ptr<UserStore> small = store(dir, QStringLiteral("user_p2.json"));
    for (int i = 0; i < 150; ++i)
        small->addRecent(RecentEntry {QStringLiteral("live:%1").arg(i), 0, std::nullopt, std::nullopt});
    QCborArray items;
    // A minute ahead of the clock, so each received item is newer than the entries added just
    // above.
    const qint64 later = QDateTime::currentMSecsSinceEpoch() + 60000;
    for (int i = 0; i < 500; ++i) {
        // Even items are recent entries and odd ones progress, 250 of each: item 0 is
        // rec:movie:50000, item 1 is prog:movie:50001. No key matches one already in the store.
        const bool recent = i % 2 == 0;
        const QString key = QStringLiteral("movie:%1").arg(50000 + i);
        QCborMap value;
        if (recent) {
            value.insert(QStringLiteral("k"), key);
            value.insert(QStringLiteral("t"), later + i);
        } else {
            value.insert(QStringLiteral("p"), 1000);
            value.insert(QStringLiteral("d"), 900000);
            value.insert(QStringLiteral("t"), later + i);
        }
        QCborMap item;
        item.insert(QStringLiteral("k"), (recent ? QStringLiteral("rec:") : QStringLiteral("prog:")) + key);
        item.insert(QStringLiteral("v"), value);
        item.insert(QStringLiteral("t"), later + i);
        items.append(item);
    }
    timer.restart();
    small->applyRemote(items);
    const double applyMs = timer.nsecsElapsed() / 1e6;
    std::printf("applyRemote of 500 items with sort and cut: %.2f ms (target <= 10)\n", applyMs);
    // 150 local and 250 received entries make 400, so a size of 150 shows that the cut took place.
    ok = ok && applyMs <= 10 && small->recent().size() == 150;

    timer.restart();
    // No event loop runs before the timer is read, so only the work done inside the call is
    // counted, not any sending it may lead to.
    big->syncQueueAll();
    const double queueMs = timer.nsecsElapsed() / 1e6;
    std::printf("syncQueueAll of 10k progress entries: %.2f ms (target <= 50)\n", queueMs);
    ok = ok && queueMs <= 50;

    std::unique_ptr<UserStore> rated = store(dir, QStringLiteral("user_p3.json"));
    for (int i = 0; i < 5000; ++i)
        rated->setMyRating(QStringLiteral("movie:%1").arg(i), 1 + i % 5);
    // The wipe carries a time but no value. An hour ahead makes it later than all the ratings set
    // above.
    QCborMap wipe;
    wipe.insert(QStringLiteral("k"), QStringLiteral("wipe:all"));
    wipe.insert(QStringLiteral("t"), QDateTime::currentMSecsSinceEpoch() + 3600000);
    timer.restart();
    rated->applyRemoteRatings(QCborArray {wipe});
    const double wipeMs = timer.nsecsElapsed() / 1e6;
    std::printf("wipe:all over 5k ratings: %.2f ms (target <= 5)\n", wipeMs);
    // movie:1 was rated 2, so finding it without a rating shows that the wipe had an effect and
    // the time is not that of a call that did nothing.
    ok = ok && wipeMs <= 5 && !rated->myRating(QStringLiteral("movie:1"));

    std::printf("%s\n", ok ? "ok" : "MISSED");
    // A missed target or a failed check gives exit code 1, but the later measurements still run
    // and print their figures.
    return ok ? 0 : 1;
}
