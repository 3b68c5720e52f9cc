// The settings rows' calls into the installed sync and ratings services:
// they reach them, return at once, and a failed run stays inside (logged).
#include "data/userstore/ratingservice.h"
#include "data/userstore/syncservice.h"
#include "features/sync/syncactions.h"
#include "support/testmain.h"

#include <QCoroTask>
#include <QTest>
#include <stdexcept>

// Its own namespace: the files of a test folder compile together.
namespace tst_syncactions {

using namespace zelvo;

namespace {

// Lives in the test, not in the fake: setInstance() takes the fake over as a unique_ptr, so the
// count is read here through the pointer the fake was given.
struct Outcome {
    int runs = 0;
    bool fail = false;
};

// A QCoro task starts at the call, so the count is up before anything awaits it. Counting comes
// before the throw, so a failed run still shows that the service was reached.
QCoro::Task<void> run(Outcome *outcome)
{
    ++outcome->runs;
    if (outcome->fail)
        throw std::runtime_error("offline");
    // Makes this a coroutine: the exception is then kept in the task for whoever awaits it,
    // instead of leaving the call itself.
    co_return;
}

class FakeSync : public SyncService {
public:
    explicit FakeSync(Outcome *outcome) : _outcome(outcome) {}
    void init(SettingsStore *, bool) override {}
    void attach(const Profile &, UserStore *) override {}
    void detach() override {}
    QCoro::Task<void> syncNow() override { return run(_outcome); }

private:
    Outcome *_outcome;
};

class FakeRatings : public RatingService {
public:
    explicit FakeRatings(Outcome *outcome) : _outcome(outcome) {}
    void init() override {}
    void attach(const Profile &, UserStore *) override {}
    void detach() override {}
    // Counts nothing, so a ratings count of 1 can only come from flush().
    QCoro::Task<void> pull(bool) override { co_return; }
    QCoro::Task<void> flush() override { return run(_outcome); }

private:
    Outcome *_outcome;
};

} // namespace

class SyncActionsTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void cleanup()
    {
        // The instances are process-wide and the fakes point at Outcomes on a finished test's
        // stack, so they are dropped after every test function, failed ones included.
        SyncService::setInstance(nullptr);
        RatingService::setInstance(nullptr);
    }

    void withoutServices()
    {
        syncUserDataNow();
        flushRatingsNow();
        QCOMPARE(lastUserSyncAt(), std::nullopt);
    }

    void reachTheServices_data()
    {
        QTest::addColumn<bool>("fail");
        QTest::newRow("done") << false;
        QTest::newRow("failed") << true;
    }

    void reachTheServices()
    {
        QFETCH(bool, fail);
        Outcome sync{0, fail};
        Outcome ratings{0, fail};
        SyncService::setInstance(std::make_unique<FakeSync>(&sync));
        RatingService::setInstance(std::make_unique<FakeRatings>(&ratings));
        if (fail) {
            // Has to be announced before the calls. QtTest also fails the test if an announced
            // message does not come, so this proves the failure was logged.
            QTest::ignoreMessage(QtWarningMsg, "[ZELVO][settings] sync failed: offline");
            QTest::ignoreMessage(QtDebugMsg, "[ZELVO][ratings] rating sync failed: offline");
        }
        syncUserDataNow();
        flushRatingsNow();
        // Nothing has turned the event loop since the calls, so each service was reached within
        // the call itself.
        QCOMPARE(sync.runs, 1);
        QCOMPARE(ratings.runs, 1);
        // Only the user-data sync keeps a time.
        QCOMPARE(lastUserSyncAt(), std::nullopt);
    }
};

ZELVO_TEST_GUILESS_MAIN(SyncActionsTest)

#include "tst_syncactions.moc"
} // namespace tst_syncactions
