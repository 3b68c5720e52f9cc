/*
 * Drives AppState against a fake provider, a support folder and an in-memory secure storage, and
 * checks what a screen would read from it: profile, catalogue, load phase, status and messages. A
 * typical test puts cache files in an account's folder, starts one or more AppState coroutines,
 * waits for them with QCoro::waitFor or a QTRY macro and compares the result. Where the order of
 * events matters, the test forces it by holding back the file worker, the pool threads, a provider
 * answer or the secure storage, and then letting go. The fixture is built anew around each test,
 * and the state has to go before the things it uses.
 */
#include "core/fileworker.h"
#include "data/catalog/catalogbuild.h"
#include "data/securestorage.h"
#include "data/settings/settingsstore.h"
#include "data/userstore/userstore.h"
#include "l10n/applocalizations.h"
#include "state/appstate.h"
#include "state/deviceidentity.h"
#include "data/profilestore.h"
#include "support/fakeprovider.h"
#include "support/heldstorage.h"
#include "support/testenv.h"
#include "support/testmain.h"

#include <QCoroFuture>
#include <QDir>
#include <QFile>
#include <QSemaphore>
#include <QSignalSpy>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentRun>
#include <QtTest>
#include <memory>
#include <utility>

// Its own namespace: the files of a test folder compile together.
namespace tst_appstate {

using namespace zelvo;
using namespace zelvo::test;

namespace {

// QCoro::waitFor never returns when the task throws: catch inside.
QCoro::Task<QString> errorOf(QCoro::Task<void> task)
{
    // The error text is the result and an empty string stands for success, which is why callers
    // compare with QString(). Only std::exception is turned into text; anything else thrown would
    // still pass on to the waiting caller.
    try {
        co_await task;
    } catch (const std::exception &e) {
        co_return QString::fromUtf8(e.what());
    }
    co_return QString();
}

// Holds the stores' file worker, and with it every user file read, until
// release() or the end of the scope (a failed check must not hang the exit).
class HeldFileWorker {
public:
    // Returns only when the worker is already inside the job, so a read queued afterwards has to
    // wait behind it. Without the wait on _started, the read under test could still slip in first.
    HeldFileWorker()
    {
        QSemaphore *started = &_started;
        QSemaphore *gate = &_gate;
        // The job holds plain pointers to the two semaphores, which is sound because the
        // destructor waits for it before they go. The gate also opens by itself after 20000 ms, so
        // a worker can be held up but not for good.
        _held = QtConcurrent::run(fileWorker(), [started, gate] {
            started->release();
            gate->tryAcquire(1, 20000);
        });
        _started.acquire();
    }
    // The release has to come before the wait: the other way round, the wait would last until the
    // gate's own time limit ran out.
    ~HeldFileWorker()
    {
        release();
        _held.waitForFinished();
    }
    void release()
    {
        // A test may release early and the destructor releases again; the exchange lets only the
        // first call through, so the gate gets a single permit.
        if (std::exchange(_holding, false))
            _gate.release();
    }

private:
    QSemaphore _started;
    QSemaphore _gate;
    QFuture<void> _held;
    bool _holding = true;
};

// Counts over everything the provider has recorded so far, so results are running totals: one
// refresh gives 1 for a list's action, a second one gives 2. Requests without that action in their
// query add nothing.
int countRequests(const FakeProvider &provider, const QString &action)
{
    int n = 0;
    for (const HttpRequest &request : provider.requests())
        n += request.queryValue(QStringLiteral("action")) == action ? 1 : 0;
    return n;
}

} // namespace

// Qt Test runs init() before and cleanup() after each test function, and for data-driven ones
// around each row, so no state built here carries over. A slot ending in _data supplies the rows
// of the test with the same name.
class TestAppState : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void openShowsCacheThenRefreshes();
    void openWithoutAutoRefreshSignsInOnly();
    void switchDuringDownloadSupersedes();
    void overtakenOpenShowsTheNewerCache();
    void readAheadServesTheNextOpeningOfItsAccountOnly();
    void failedRefreshKeepsCatalogue();
    void unreadableCacheStillOpens();
    void refreshJoinsTheRunningOne();
    void refreshWithoutAccount();
    void refreshWhileOpeningWaits();
    void catalogueComesBeforeTheUserFile();
    void switchWhileTheUserFileLoads_data();
    void switchWhileTheUserFileLoads();
    void buildRepeatsWhenSettingsChange();
    void deleteOpenAccountOpensNext();
    void deleteOtherAccountRemovesItsFiles();
    void deleteThatCannotBeSavedKeepsTheAccount();
    void flushAllNamesWhatItCouldNotSave();
    void syncAccountIsClearedAtOpenAndClose();
    void theAccountListWaitsForSecureStorage();
    void anUnreadableAccountListIsToldAndReadAgain();
    void accountIssue_data();
    void accountIssue();
    void accountIssueTexts_data();
    void accountIssueTexts();

private:
    // Needs the provider from init(), whose address it reads at the time of the call. The default
    // password is the one the provider accepts; passing another gives an account whose sign-in is
    // refused.
    Profile account(const QString &id, const QString &password = QStringLiteral("demo-pass")) const
    {
        return Profile(id, id, _provider->baseUrl(), QStringLiteral("demo"), password);
    }
    // Must match the folder AppState itself uses for the account, since tests both plant cache
    // files here and look here for what a refresh or a deletion left.
    QString folderOf(const QString &id) const { return _dir->file(QStringLiteral("catalog/") + id); }
    void writeCachedMovie(const QString &id, int streamId = 900) const;
    void initState();

    // The order of these members matters: destroyed in reverse, the state would go before the
    // provider and the folder, as it does in cleanup().
    std::unique_ptr<SupportDir> _dir;
    std::unique_ptr<FakeProvider> _provider;
    std::unique_ptr<AppState> _state;
    // Borrowed: the process-wide SecureStorage instance owns the object. Tests use it to make
    // reads or writes fail, and it must not be touched once cleanup() has replaced the instance.
    MemorySecureStorage *_storage = nullptr;
};

void TestAppState::init()
{
    _dir = std::make_unique<SupportDir>();
    _provider = std::make_unique<FakeProvider>(fixturesDir() + QStringLiteral("/provider"));
    QVERIFY(_provider->listen(0));
    // The settings keep a credential in the process-wide storage too.
    auto storage = std::make_unique<MemorySecureStorage>();
    // The plain pointer has to be taken before the move on the next line, which leaves the local
    // one null.
    _storage = storage.get();
    SecureStorage::setInstanceForTest(std::move(storage));
    // Comes after the storage is installed, because a state made without an argument works on the
    // process-wide instance; that is how a failure set through _storage reaches it.
    _state = std::make_unique<AppState>();
    QCoro::waitFor(_state->init());
    QVERIFY(_state->hasSettings());
}

// The state goes first, while the provider, the storage and the folder it works with still exist.
void TestAppState::cleanup()
{
    _state.reset();
    // Turns the event loop for 20 ms, so events the state left queued are handled before the
    // provider, the storage and the folder are taken away.
    QTest::qWait(20);
    _provider.reset();
    SecureStorage::setInstanceForTest(nullptr);
    // The identity is process-wide like the storage, and is dropped so that a sync account set in
    // one test is not found by the next.
    DeviceIdentity::setInstance(nullptr);
    _dir.reset();
}

// Opening with WriteOnly empties the file, so a second call for the same account replaces the
// movie instead of adding one: 900 and then 901 leaves just "movie:901". A failed check here
// returns from this helper only; the calling test goes on, though it is marked as failed.
void TestAppState::writeCachedMovie(const QString &id, int streamId) const
{
    QVERIFY(QDir().mkpath(folderOf(id)));
    QFile file(folderOf(id) + QStringLiteral("/get_vod_streams.json"));
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(QStringLiteral(R"([{"stream_id": %1, "name": "Cached Movie", "category_id": "1"}])")
                   .arg(streamId)
                   .toUtf8());
}

void TestAppState::openShowsCacheThenRefreshes()
{
    writeCachedMovie(QStringLiteral("a"));
    // One entry for each catalogChanged signal, so the test sees the steps on the way as well as
    // the final catalogue.
    QList<int> movieCounts;
    connect(_state.get(), &AppState::catalogChanged, this,
            [&] { movieCounts.append(int(_state->catalog()->movies.size())); });
    QStringList opened;
    _state->onProfileOpened = [&](const QString &id) { opened.append(id); };

    QCoro::waitFor(_state->openProfile(account(QStringLiteral("a"))));
    QCOMPARE(_state->profile()->id(), QStringLiteral("a"));
    QVERIFY(_state->source() && _state->userStore());
    QCOMPARE(_state->settings().lastProfileId(), std::optional<QString>(QStringLiteral("a")));
    QCOMPARE(opened.first(), QStringLiteral("a"));
    // The cached list is on screen and the refresh already runs.
    QCOMPARE(_state->catalog()->movies.size(), 1);
    QCOMPARE(_state->loadPhase(), LoadPhase::refreshing);
    QCOMPARE(_state->catalogStatusNotifier(), CatalogStatus::loading);

    // The opening has already started a refresh, so this call joins it and returns its outcome.
    const RefreshOutcome outcome = QCoro::waitFor(_state->refresh());
    QCOMPARE(outcome, RefreshOutcome::ok());
    // The fixture's movies, its adult one hidden; the cached one is gone.
    QCOMPARE(_state->catalog()->movies.size(), 2);
    QVERIFY(_state->catalog()->item(QStringLiteral("movie:1001")));
    QVERIFY(!_state->catalog()->item(QStringLiteral("movie:900")));
    QCOMPARE(_state->catalog()->series.size(), 2);
    // Signals that arrive while no movie is shown add a 0, and how many of them come is not the
    // point here. What remains must be the cached list and then the downloaded one: 1, then 2.
    movieCounts.removeAll(0);
    QCOMPARE(movieCounts, (QList<int>{1, 2}));
    QCOMPARE(_state->loadPhase(), LoadPhase::idle);
    QCOMPARE(_state->progress(), QString());
    QCOMPARE(_state->catalogStatusNotifier(), CatalogStatus::ready);
    QVERIFY(_state->accountInfo());
    // It sits beside the stream lists and is kept as private as they are.
    QCOMPARE(QFile::permissions(folderOf(QStringLiteral("a")) + QStringLiteral("/account.json")),
             QFile::ReadOwner | QFile::WriteOwner | QFile::ReadUser | QFile::WriteUser);
    QCOMPARE(_state->staleListReason(), std::nullopt);
}

void TestAppState::openWithoutAutoRefreshSignsInOnly()
{
    writeCachedMovie(QStringLiteral("a"));
    // With this off, opening an account must still sign in, to learn the account's details, but
    // must not fetch the lists.
    _state->settings().setAutoRefreshOnOpen(false);
    QCoro::waitFor(_state->openProfile(account(QStringLiteral("a"))));
    QCOMPARE(_state->loadPhase(), LoadPhase::idle);
    // The sign-in is not part of what openProfile() waits for, so its answer is polled for.
    QTRY_VERIFY(_state->accountInfo().has_value());
    QCOMPARE(_state->catalog()->movies.size(), 1);
    QCOMPARE(countRequests(*_provider, QStringLiteral("get_vod_streams")), 0);
}

void TestAppState::switchDuringDownloadSupersedes()
{
    // Holds the live list back for 800 ms, so that the switch falls in the middle of the download.
    // The 1000 ms wait further down is chosen to outlast it; change the two together.
    _provider->setDelay(QStringLiteral("/player_api.php?*action=get_live_streams*"), 800);
    QCoro::waitFor(_state->openProfile(account(QStringLiteral("a"))));
    QCoro::Task<RefreshOutcome> first = _state->refresh();
    QTRY_VERIFY(_provider->activeCount(QStringLiteral("/player_api.php?*action=get_live_streams*")) > 0);
    QVERIFY(_state->progress().startsWith(QStringLiteral("Downloading list")));

    // The second account's sign-in is refused, so its state is told apart
    // from anything the first refresh could leave.
    QCoro::waitFor(_state->openProfile(account(QStringLiteral("b"), QStringLiteral("wrong"))));
    // The overtaken refresh must still end, and as superseded, not as failed: a caller waiting on
    // it would otherwise hang or report an error for an account that is no longer open.
    const RefreshOutcome firstOutcome = QCoro::waitFor(first);
    QCOMPARE(firstOutcome, RefreshOutcome::superseded());
    const RefreshOutcome second = QCoro::waitFor(_state->refresh());
    QCOMPARE(second.kind, RefreshOutcomeKind::failed);

    QTest::qWait(1000); // past the delayed answer
    QCOMPARE(_state->profile()->id(), QStringLiteral("b"));
    QVERIFY(_state->catalog()->isEmpty());
    QCOMPARE(_state->loadPhase(), LoadPhase::error);
    QCOMPARE(_state->progress(), QString());
    QCOMPARE(_state->catalogStatusNotifier(), CatalogStatus::error);
    // A stale list needs a list. The second account has no cache and its sign-in failed, so the
    // status is error and there is no reason to show beside a catalogue.
    QCOMPARE(_state->staleListReason(), std::nullopt);
    // The first account's late answer must not reach its cache folder either.
    QVERIFY(!QFile::exists(folderOf(QStringLiteral("a")) + QStringLiteral("/get_live_streams.json")));
}

void TestAppState::overtakenOpenShowsTheNewerCache()
{
    // Each account's cache is read while its user file loads: the first
    // opening's read is left running when the second one overtakes it.
    writeCachedMovie(QStringLiteral("a"));
    QVERIFY(QDir().mkpath(folderOf(QStringLiteral("b"))));
    QFile other(folderOf(QStringLiteral("b")) + QStringLiteral("/get_vod_streams.json"));
    QVERIFY(other.open(QIODevice::WriteOnly));
    other.write(R"([{"stream_id": 901, "name": "Other Movie", "category_id": "1"}])");
    other.close();
    // Without a refresh, a movie on show can only come from a cache file, so the ids 900 and 901
    // tell which account's read won.
    _state->settings().setAutoRefreshOnOpen(false);

    // A QCoro task starts running when it is called, so the first opening is already under way
    // when the second one begins.
    QCoro::Task<void> first = _state->openProfile(account(QStringLiteral("a")));
    QCoro::waitFor(_state->openProfile(account(QStringLiteral("b"))));
    // An overtaken opening has to finish as well; if it stayed suspended, this wait would not
    // return.
    QCoro::waitFor(first);
    QTest::qWait(100); // past the first read, had it been waited for
    QCOMPARE(_state->profile()->id(), QStringLiteral("b"));
    QCOMPARE(_state->catalog()->movies.size(), 1);
    QVERIFY(_state->catalog()->item(QStringLiteral("movie:901")));
}

void TestAppState::readAheadServesTheNextOpeningOfItsAccountOnly()
{
    _state->settings().setAutoRefreshOnOpen(false);
    // Gives -1 unless exactly one movie is shown, so an empty catalogue fails the comparison
    // instead of reading a first element that is not there.
    auto shownMovie = [this] {
        const CatalogPtr catalog = _state->catalog();
        return catalog->movies.size() == 1 ? catalog->movies.first()->streamId : -1;
    };
    // Taken by the opening of its account: the lists changed since are
    // read by the next refresh, as at any start.
    writeCachedMovie(QStringLiteral("a"), 900);
    _state->readAhead(account(QStringLiteral("a")));
    // The read-ahead runs in the global pool, and the file may only change once it is done. The
    // folder then holds 901 while the read-ahead holds 900, so seeing 900 proves that the opening
    // used what was read ahead.
    QThreadPool::globalInstance()->waitForDone();
    writeCachedMovie(QStringLiteral("a"), 901);
    QCoro::waitFor(_state->openProfile(account(QStringLiteral("a"))));
    QCOMPARE(shownMovie(), 900);

    // Let go by another account's opening: a later opening of its account
    // reads the folder as it is then.
    writeCachedMovie(QStringLiteral("b"), 910);
    // The folder of "a" still holds 901, so this read-ahead takes 901. Opening "b" drops it, the
    // file then becomes 902, and a kept read-ahead would show up below as 901.
    _state->readAhead(account(QStringLiteral("a")));
    QThreadPool::globalInstance()->waitForDone();
    QCoro::waitFor(_state->openProfile(account(QStringLiteral("b"))));
    QCOMPARE(shownMovie(), 910);
    writeCachedMovie(QStringLiteral("a"), 902);
    QCoro::waitFor(_state->openProfile(account(QStringLiteral("a"))));
    QCOMPARE(shownMovie(), 902);

    // Made under other settings: the opening reads again.
    _state->readAhead(account(QStringLiteral("b")));
    QThreadPool::globalInstance()->waitForDone();
    writeCachedMovie(QStringLiteral("b"), 911);
    // The read-ahead of "b" holds 910, built with the old merge setting. After the flip it no
    // longer fits, so the opening must go to the folder and find 911.
    _state->settings().setMergeChannels(!_state->settings().mergeChannels());
    QCoro::waitFor(_state->openProfile(account(QStringLiteral("b"))));
    QCOMPARE(shownMovie(), 911);
}

void TestAppState::failedRefreshKeepsCatalogue()
{
    QCoro::waitFor(_state->openProfile(account(QStringLiteral("a"))));
    QCOMPARE(QCoro::waitFor(_state->refresh()), RefreshOutcome::ok());
    const CatalogPtr shown = _state->catalog();

    int captured = 0;
    // The hook is static and this lambda refers to a local, so it is taken off again before the
    // first check: a failed QCOMPARE returns at once and would leave the hook pointing at a
    // variable that is gone.
    AppState::captureHook = [&captured](const RedactedError &) { ++captured; };
    // Changes what the provider accepts while the open account keeps its old password, so the next
    // refresh is refused after an earlier one worked.
    _provider->setCredentials(QStringLiteral("demo"), QStringLiteral("changed"));
    const RefreshOutcome outcome = QCoro::waitFor(_state->refresh());
    AppState::captureHook = nullptr;
    // A provider's refusal is normal life, no crash report.
    QCOMPARE(captured, 0);
    QCOMPARE(outcome.kind, RefreshOutcomeKind::failed);
    QVERIFY(outcome.message && !outcome.message->isEmpty());
    // Compares with the pointer kept from before: the same catalogue has to stay, not an equal one
    // built again.
    QCOMPARE(_state->catalog(), shown);
    QCOMPARE(_state->loadPhase(), LoadPhase::error);
    QCOMPARE(_state->staleListReason(), outcome.message);
    // The phase reports the failed refresh, while the status tells whether there is something to
    // show. With a list on screen it stays ready; in switchDuringDownloadSupersedes the same kind
    // of failure without a list gives error.
    QCOMPARE(_state->catalogStatusNotifier(), CatalogStatus::ready);

    // A rebuild afterwards gives the error phase back.
    QCOMPARE(QCoro::waitFor(errorOf(_state->rebuildFromCache())), QString());
    QCOMPARE(_state->loadPhase(), LoadPhase::error);
    QCOMPARE(_state->staleListReason(), outcome.message);
}

void TestAppState::unreadableCacheStillOpens()
{
    QVERIFY(QDir().mkpath(folderOf(QStringLiteral("a"))));
    QFile bad(folderOf(QStringLiteral("a")) + QStringLiteral("/get_live_streams.json"));
    QVERIFY(bad.open(QIODevice::WriteOnly));
    // The bytes ff and fe cannot occur in valid UTF-8, so the list is broken at the level of its
    // text even though the brackets match.
    bad.write("[{\"stream_id\": 1, \"name\": \"\xff\xfe\"}]");
    bad.close();
    QFile account(folderOf(QStringLiteral("a")) + QStringLiteral("/account.json"));
    QVERIFY(account.open(QIODevice::WriteOnly));
    account.write("{not json");
    account.close();
    _state->settings().setAutoRefreshOnOpen(false);
    QStringList captured;
    AppState::captureHook = [&captured](const RedactedError &e) { captured.append(e.typeName()); };

    // Written with this-> because the local QFile above hides the method of the same name.
    QCoro::waitFor(_state->openProfile(this->account(QStringLiteral("a"))));
    AppState::captureHook = nullptr;
    QCOMPARE(_state->profile()->id(), QStringLiteral("a"));
    QCOMPARE(_state->loadPhase(), LoadPhase::idle);
    // Empty and not error: the account did open, and no refresh ran that could have failed.
    QCOMPARE(_state->catalogStatusNotifier(), CatalogStatus::empty);
    // Two files are damaged, yet the opening makes just one report.
    QCOMPARE(captured.size(), 1);

    // A rebuild passes the read error on and leaves the phase as it was.
    QVERIFY(!QCoro::waitFor(errorOf(_state->rebuildFromCache())).isEmpty());
    QCOMPARE(_state->loadPhase(), LoadPhase::idle);
}

void TestAppState::refreshJoinsTheRunningOne()
{
    QCoro::waitFor(_state->openProfile(account(QStringLiteral("a"))));
    // The opening has already started a refresh by itself, so three requests for one are in play
    // here, and the count of 1 below shows that they share a single download.
    QCoro::Task<RefreshOutcome> second = _state->refresh();
    QCoro::Task<RefreshOutcome> third = _state->refresh();
    QCOMPARE(QCoro::waitFor(second), RefreshOutcome::ok());
    QCOMPARE(QCoro::waitFor(third), RefreshOutcome::ok());
    QCOMPARE(countRequests(*_provider, QStringLiteral("get_live_streams")), 1);

    // Once it ended, the next call downloads again.
    QCOMPARE(QCoro::waitFor(_state->refresh()), RefreshOutcome::ok());
    QCOMPARE(countRequests(*_provider, QStringLiteral("get_live_streams")), 2);
}

void TestAppState::refreshWithoutAccount()
{
    // init() opens no account, so the refresh has to end at once with its own outcome and without
    // touching the phase.
    QCOMPARE(QCoro::waitFor(_state->refresh()), RefreshOutcome::noAccount());
    QCOMPARE(_state->loadPhase(), LoadPhase::idle);
    QCOMPARE(_state->catalogStatusNotifier(), CatalogStatus::noAccount);
    QCOMPARE(RefreshOutcome::failed(QStringLiteral("No connection")).toString(),
             QStringLiteral("RefreshOutcome(failed: No connection)"));
}

void TestAppState::refreshWhileOpeningWaits()
{
    // The user file is read in a worker, so the opening is usually still
    // under way here; either way the refresh must reach this account once.
    QCoro::Task<void> opening = _state->openProfile(account(QStringLiteral("a")));
    // Nothing has been waited for yet: the status must say loading as soon as openProfile() hands
    // back its task, or a screen would briefly show that there is no account.
    QCOMPARE(_state->catalogStatusNotifier(), CatalogStatus::loading);
    QCoro::Task<RefreshOutcome> refreshing = _state->refresh();
    QCOMPARE(QCoro::waitFor(refreshing), RefreshOutcome::ok());
    QCoro::waitFor(opening);
    QVERIFY(_state->catalog()->item(QStringLiteral("movie:1001")));
    // The opening refreshes by default and the test asks for a refresh too; one request for the
    // movie list shows that the two became one.
    QCOMPARE(countRequests(*_provider, QStringLiteral("get_vod_streams")), 1);
}

void TestAppState::catalogueComesBeforeTheUserFile()
{
    writeCachedMovie(QStringLiteral("a"));
    _state->settings().setAutoRefreshOnOpen(false);
    // What a screen can read each time the catalogue changes.
    QStringList seen;
    connect(_state.get(), &AppState::catalogChanged, this, [&] {
        seen.append(QStringLiteral("movies %1 account %2 store %3")
                        .arg(_state->catalog()->movies.size())
                        .arg(_state->profile() ? _state->profile()->id() : QStringLiteral("-"))
                        .arg(_state->userStore() ? QStringLiteral("yes") : QStringLiteral("no")));
    });

    // Must be in place before the opening starts, so that the user file's read queues up behind
    // it. The catalogue still arrives, because its read does not go through this worker.
    HeldFileWorker held;
    QCoro::Task<void> opening = _state->openProfile(account(QStringLiteral("a")));
    QTRY_COMPARE(_state->catalog()->movies.size(), 1);
    // Not yet the account's: nothing of it is open and the screens still
    // show it loading.
    QVERIFY(!_state->profile() && !_state->userStore() && !_state->source());
    QCOMPARE(_state->catalogStatusNotifier(), CatalogStatus::loading);
    const CatalogPtr early = _state->catalog();

    held.release();
    QCoro::waitFor(opening);
    QCOMPARE(_state->profile()->id(), QStringLiteral("a"));
    QVERIFY(_state->userStore() && _state->source());
    // The account came in under the catalogue already shown: not emptied
    // and shown again.
    QCOMPARE(_state->catalog(), early);
    // Exactly one signal, sent while neither account nor store was there. A catalogue emptied or
    // set again when the account came in would have added a second entry.
    QCOMPARE(seen, QStringList{QStringLiteral("movies 1 account - store no")});
    QCOMPARE(_state->loadPhase(), LoadPhase::idle);
    QCOMPARE(_state->catalogStatusNotifier(), CatalogStatus::ready);
}

void TestAppState::switchWhileTheUserFileLoads_data()
{
    QTest::addColumn<bool>("firstInPlace");
    // The first account open when the second is chosen: the second's
    // catalogue waits for its user file. Still loading: the first one's
    // early catalogue goes at once.
    QTest::newRow("first open") << true;
    QTest::newRow("first still loading") << false;
}

void TestAppState::switchWhileTheUserFileLoads()
{
    QFETCH(bool, firstInPlace);
    writeCachedMovie(QStringLiteral("a"), 900);
    writeCachedMovie(QStringLiteral("b"), 901);
    _state->settings().setAutoRefreshOnOpen(false);
    QStringList shown;
    connect(_state.get(), &AppState::catalogChanged, this, [&] {
        for (const auto &movie : _state->catalog()->movies)
            shown.append(QStringLiteral("%1 under %2").arg(movie->key,
                                                           _state->profile() ? _state->profile()->id()
                                                                             : QStringLiteral("-")));
    });

    // Optional because the two rows need a different order: in one the first opening finishes
    // before the worker is held, in the other the worker is held first so that the opening gets
    // stuck. The holder is declared after the task, so if a check fails it goes first and frees
    // the worker.
    std::optional<QCoro::Task<void>> first;
    std::optional<HeldFileWorker> held;
    if (firstInPlace) {
        QCoro::waitFor(_state->openProfile(account(QStringLiteral("a"))));
        held.emplace();
    } else {
        held.emplace();
        first.emplace(_state->openProfile(account(QStringLiteral("a"))));
        QTRY_VERIFY(_state->catalog()->item(QStringLiteral("movie:900")));
    }
    // Drops what the first opening showed, so that the list below holds only signals sent from the
    // second opening on.
    shown.clear();

    QCoro::Task<void> second = _state->openProfile(account(QStringLiteral("b")));
    // The first one's early catalogue is gone at once. The second's may
    // already be in its place: a one-title read can finish on its worker
    // before this thread reaches the wait for it.
    if (!firstInPlace)
        QVERIFY(!_state->catalog()->item(QStringLiteral("movie:900")));
    // Past the second catalogue's read, had it not waited.
    QTest::qWait(300);
    // With the first account in place, it stays whole until the second is complete: profile and
    // catalogue both still belong to "a". Otherwise there is no account to protect, and the second
    // one's catalogue may show early.
    if (firstInPlace) {
        QCOMPARE(_state->profile()->id(), QStringLiteral("a"));
        QVERIFY(_state->catalog()->item(QStringLiteral("movie:900")));
    } else {
        QVERIFY(!_state->profile());
        QVERIFY(_state->catalog()->item(QStringLiteral("movie:901")));
    }

    held->release();
    QCoro::waitFor(second);
    if (first)
        QCoro::waitFor(*first);
    QTest::qWait(100); // past anything the first opening left running
    QCOMPARE(_state->profile()->id(), QStringLiteral("b"));
    QCOMPARE(_state->catalog()->movies.size(), 1);
    QVERIFY(_state->catalog()->item(QStringLiteral("movie:901")));
    QCOMPARE(_state->settings().lastProfileId(), std::optional<QString>(QStringLiteral("b")));
    QVERIFY(!shown.contains(QStringLiteral("movie:900 under b")));
    QVERIFY2(!shown.contains(QStringLiteral("movie:901 under a")), qPrintable(shown.join(", ")));
    // The last signal tells the two ways apart. Over an open account, the catalogue arrives
    // together with its account, giving "movie:901 under b". Over one still loading, it was shown
    // before any account was in place, giving "movie:901 under -", and the account came in later
    // without another signal.
    QCOMPARE(shown.last(), firstInPlace ? QStringLiteral("movie:901 under b") : QStringLiteral("movie:901 under -"));
}

void TestAppState::buildRepeatsWhenSettingsChange()
{
    _state->settings().setMergeChannels(false);
    QCoro::waitFor(_state->openProfile(account(QStringLiteral("a"))));
    QCOMPARE(QCoro::waitFor(_state->refresh()), RefreshOutcome::ok());
    const qsizetype separate = _state->catalog()->channels.size();
    // The expected number is built straight from the same folder with merging switched on, so the
    // test depends on no fixed channel count.
    const qsizetype merged = buildCatalogFromDir(folderOf(QStringLiteral("a")), true, false)->channels.size();
    // A condition for the test to mean anything: the fixture needs channels that do merge, or both
    // settings would give the same number.
    QVERIFY(merged < separate);

    // Every worker thread is held, so the build with the old value is still
    // waiting when the switch flips.
    QThreadPool *pool = QThreadPool::globalInstance();
    const int threads = pool->maxThreadCount();
    // Shared ownership, because the blocking jobs run on pool threads and may still be using the
    // semaphores after this function has returned from a failed check.
    auto started = std::make_shared<QSemaphore>();
    auto gate = std::make_shared<QSemaphore>();
    for (int i = 0; i < threads; ++i)
        pool->start([started, gate] {
            started->release();
            gate->acquire();
        });
    // Waits until each of the jobs is running. With 8 threads that takes 8 permits, and only then
    // is there no free thread left that could pick up the build.
    started->acquire(threads);
    // Released on every way out, or a failed check would hang the exit.
    auto release = qScopeGuard([gate, threads] { gate->release(threads); });
    QCoro::Task<QString> rebuilding = errorOf(_state->rebuildFromCache());
    QCOMPARE(_state->loadPhase(), LoadPhase::loadingCache);
    // The rebuild was asked for with merging off but has not run yet. Its result must follow the
    // value in force when it ends, so the catalogue below is expected to have the merged count.
    _state->settings().setMergeChannels(true);
    // The guard is switched off before the release by hand, so the permits are not given out a
    // second time at the end of the scope.
    release.dismiss();
    gate->release(threads);
    QCOMPARE(QCoro::waitFor(rebuilding), QString());
    QCOMPARE(_state->catalog()->channels.size(), merged);
    QCOMPARE(_state->loadPhase(), LoadPhase::idle);
}

void TestAppState::deleteOpenAccountOpensNext()
{
    // Both accounts go into the saved list, since the deletion looks there for the one to open
    // next.
    QCoro::waitFor(_state->profiles().upsert(account(QStringLiteral("a"))));
    QCoro::waitFor(_state->profiles().upsert(account(QStringLiteral("b"))));
    QStringList removed;
    _state->onProfileRemoved = [&removed](const QString &id, const QList<qint64> &) -> QCoro::Task<void> {
        removed.append(id);
        // The hook itself is no coroutine: it does its work at once and returns the task of an
        // inner lambda that captures nothing, so no capture or reference argument has to outlive
        // the call.
        return []() -> QCoro::Task<void> { co_return; }();
    };
    QCoro::waitFor(_state->openProfile(account(QStringLiteral("a"))));
    QCOMPARE(QCoro::waitFor(_state->refresh()), RefreshOutcome::ok());
    // Gives the open store something to save. The check that user_a.json is gone then also covers
    // a pending write that could bring the file back.
    _state->userStore()->toggleFavorite(QStringLiteral("live:101"));

    QCOMPARE(QCoro::waitFor(errorOf(_state->deleteProfile(account(QStringLiteral("a"))))), QString());
    QCOMPARE(removed, QStringList{QStringLiteral("a")});
    QCOMPARE(_state->profile()->id(), QStringLiteral("b"));
    QVERIFY(!QDir(folderOf(QStringLiteral("a"))).exists());
    QVERIFY(!QFile::exists(_dir->file(QStringLiteral("user_a.json"))));
    QCOMPARE(QCoro::waitFor(_state->refresh()), RefreshOutcome::ok());

    // With "b" gone the list is empty, so this deletion has nothing to open and must close
    // instead: no profile, no last account and an empty catalogue.
    QCOMPARE(QCoro::waitFor(errorOf(_state->deleteProfile(account(QStringLiteral("b"))))), QString());
    QVERIFY(!_state->profile());
    QCOMPARE(_state->settings().lastProfileId(), std::nullopt);
    QCOMPARE(_state->catalogStatusNotifier(), CatalogStatus::noAccount);
    QVERIFY(_state->catalog()->isEmpty());
}

// A keyring that does not answer (its unlock prompt waits, or the service
// never replies): the settings are there at once, the list shows as loading,
// then as unreadable, and a late answer still brings the accounts.
void TestAppState::theAccountListWaitsForSecureStorage()
{
    // Saving through a real ProfileStore puts the account into the storage in the store's own
    // format; the values are then copied to the storage that does not answer.
    ProfileStore saving(*_storage);
    QCoro::waitFor(saving.upsert(account(QStringLiteral("a"))));
    auto held = std::make_unique<HeldStorage>();
    HeldStorage *storage = held.get();
    storage->values() = _storage->values;
    AppState state(storage);
    // Has to listen before the read starts, or the change to reading would be missing from the
    // count at the end.
    QSignalSpy told(&state, &AppState::accountsReadChanged);

    QCoro::waitFor(state.initSettings());
    QVERIFY(state.hasSettings());
    // Only the settings are loaded so far. The status turns to loading when the account read is
    // asked for, not before.
    QCOMPARE(state.catalogStatusNotifier(), CatalogStatus::noAccount);
    QFuture<bool> reading = state.readAccounts();
    QCOMPARE(state.accountsRead(), AppState::AccountsRead::reading);
    QCOMPARE(state.catalogStatusNotifier(), CatalogStatus::loading);
    // Has to be announced before the warning is logged. Qt Test also fails the test if the message
    // never comes, so this checks the text and the limit it names.
    QTest::ignoreMessage(QtWarningMsg, "[ZELVO][state] the saved accounts cannot be read: secure storage gave no "
                                       "answer within 5 s");
    // Allows 2 s beyond the state's own limit, so that a slow machine does not fail the test.
    QTRY_COMPARE_WITH_TIMEOUT(state.catalogStatusNotifier(), CatalogStatus::storageUnavailable,
                              AppState::kAccountsWaitMs + 2000);
    // The limit changes only what the user is told. The read itself goes on, which is why a late
    // answer can still be used.
    QVERIFY(!reading.isFinished());
    // Asking again joins the read that still runs.
    QFuture<bool> again = state.readAccounts();
    QCOMPARE(storage->calls(), 1);

    storage->release();
    QTRY_VERIFY(again.isFinished());
    QVERIFY(reading.result());
    QCOMPARE(state.accountsRead(), AppState::AccountsRead::read);
    QCOMPARE(state.profiles().profiles().size(), 1);
    QCOMPARE(state.catalogStatusNotifier(), CatalogStatus::noAccount);
    // One signal each for reading, unreadable and read. The second call to readAccounts() adds
    // none, as it joined the read under way.
    QCOMPARE(told.count(), 3);
    // Reading late must not write: saving a list that had not arrived yet would replace the stored
    // accounts.
    QCOMPARE(storage->writes(), 0);
}

void TestAppState::anUnreadableAccountListIsToldAndReadAgain()
{
    ProfileStore saving(*_storage);
    QCoro::waitFor(saving.upsert(account(QStringLiteral("a"))));
    // Taken after the save above, so the comparison at the end shows that neither the failed read
    // nor the repeated one wrote to the storage. An empty list saved after a failed read would
    // wipe the accounts.
    const int written = _storage->writeCount;
    _storage->failReads = SecureStorage::Status::unavailable;
    AppState state(_storage);
    // Two warnings are expected for one failure, first from the profile store and then from the
    // state.
    QTest::ignoreMessage(QtWarningMsg, "[ZELVO][profiles] cannot read the saved accounts: read refused");
    QTest::ignoreMessage(QtWarningMsg, "[ZELVO][state] the saved accounts cannot be read: secure storage failed");
    QCoro::waitFor(state.init());
    QCOMPARE(state.accountsRead(), AppState::AccountsRead::unreadable);
    QCOMPARE(state.catalogStatusNotifier(), CatalogStatus::storageUnavailable);
    QVERIFY(state.profiles().profiles().isEmpty());

    _storage->failReads.reset();
    const QFuture<bool> again = state.readAccounts();
    QTRY_VERIFY(again.isFinished());
    QVERIFY(again.result());
    QCOMPARE(state.catalogStatusNotifier(), CatalogStatus::noAccount);
    QCOMPARE(state.profiles().profiles().size(), 1);
    QCOMPARE(_storage->writeCount, written);
}

void TestAppState::syncAccountIsClearedAtOpenAndClose()
{
    DeviceIdentity &identity = DeviceIdentity::instance();
    int notified = 0;
    QObject::connect(&identity, &DeviceIdentity::changed, [&notified] { ++notified; });
    identity.setSyncAccount(QStringLiteral("code-of-a"));
    QCoro::waitFor(_state->profiles().upsert(account(QStringLiteral("a"))));

    QCoro::waitFor(_state->openProfile(account(QStringLiteral("a"))));
    QCOMPARE(identity.syncAccount(), std::nullopt);
    // One change from setting the account above and one from the opening that cleared it. The
    // second half repeats the pair with a deletion, which makes 4.
    QCOMPARE(notified, 2);

    // Closing (the last account removed) clears it again.
    identity.setSyncAccount(QStringLiteral("code-of-a"));
    QCOMPARE(QCoro::waitFor(errorOf(_state->deleteProfile(account(QStringLiteral("a"))))), QString());
    QVERIFY(!_state->profile());
    QCOMPARE(identity.syncAccount(), std::nullopt);
    QCOMPARE(notified, 4);
}

void TestAppState::deleteOtherAccountRemovesItsFiles()
{
    QCoro::waitFor(_state->profiles().upsert(account(QStringLiteral("a"))));
    QCoro::waitFor(_state->profiles().upsert(account(QStringLiteral("b"))));
    writeCachedMovie(QStringLiteral("b"));
    // Account "b" is not opened in this test, so its reminder ids can only come from this file,
    // and they have to be read before the deletion removes it.
    QFile user(_dir->file(QStringLiteral("user_b.json")));
    QVERIFY(user.open(QIODevice::WriteOnly));
    user.write(R"({"reminders": [{"id": 7}, {"id": 9}]})");
    user.close();
    // What an earlier run could not read goes with the account too.
    QFile bad(_dir->file(QStringLiteral("user_b.json.bad")));
    QVERIFY(bad.open(QIODevice::WriteOnly));
    bad.close();
    QCoro::waitFor(_state->openProfile(account(QStringLiteral("a"))));

    QList<qint64> reminders;
    _state->onProfileRemoved = [&reminders](const QString &, const QList<qint64> &ids) -> QCoro::Task<void> {
        // Copies the ids, since the hook receives them only by reference.
        reminders = ids;
        return []() -> QCoro::Task<void> { co_return; }();
    };
    QCOMPARE(QCoro::waitFor(errorOf(_state->deleteProfile(account(QStringLiteral("b"))))), QString());
    QCOMPARE(reminders, (QList<qint64>{7, 9}));
    QCOMPARE(_state->profile()->id(), QStringLiteral("a"));
    QVERIFY(!QFile::exists(_dir->file(QStringLiteral("user_b.json"))));
    QVERIFY(!QFile::exists(_dir->file(QStringLiteral("user_b.json.bad"))));
    QVERIFY(!QDir(folderOf(QStringLiteral("b"))).exists());
    QCOMPARE(_state->profiles().profiles().size(), 1);
}

// The account list is changed first: when that cannot be saved, the
// account stays listed and open, with all of its files.
void TestAppState::deleteThatCannotBeSavedKeepsTheAccount()
{
    QCoro::waitFor(_state->profiles().upsert(account(QStringLiteral("a"))));
    QCoro::waitFor(_state->profiles().upsert(account(QStringLiteral("b"))));
    QCoro::waitFor(_state->openProfile(account(QStringLiteral("a"))));
    QCOMPARE(QCoro::waitFor(_state->refresh()), RefreshOutcome::ok());
    // Writes user_a.json now, so that finding it after the refused deletion means it was kept.
    QVERIFY(QCoro::waitFor(_state->userStore()->flush()));
    bool hookCalled = false;
    _state->onProfileRemoved = [&hookCalled](const QString &, const QList<qint64> &) -> QCoro::Task<void> {
        hookCalled = true;
        return []() -> QCoro::Task<void> { co_return; }();
    };

    // Set only after the accounts are saved and one is open, so the first write to fail is the one
    // made by the deletion.
    _storage->failWrites = SecureStorage::Status::unavailable;
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("cannot save the accounts")));
    QVERIFY(!QCoro::waitFor(errorOf(_state->deleteProfile(account(QStringLiteral("a"))))).isEmpty());
    // The hook is for accounts that are really gone; calling it here would clean up after an
    // account that stays in the list.
    QVERIFY(!hookCalled);
    QCOMPARE(_state->profile()->id(), QStringLiteral("a"));
    QCOMPARE(_state->catalogStatusNotifier(), CatalogStatus::ready);
    QCOMPARE(_state->profiles().profiles().size(), 2);
    QVERIFY(_state->profiles().byId(QStringLiteral("a")));
    QVERIFY(QFile::exists(folderOf(QStringLiteral("a")) + QStringLiteral("/account.json")));
    QVERIFY(QFile::exists(_dir->file(QStringLiteral("user_a.json"))));
    QCOMPARE(_state->settings().lastProfileId(), std::optional<QString>(QStringLiteral("a")));
}

// Each store is flushed even when another fails; the failure names the
// file, in the log and in the error the caller receives.
void TestAppState::flushAllNamesWhatItCouldNotSave()
{
    QCoro::waitFor(_state->profiles().upsert(account(QStringLiteral("a"))));
    QCoro::waitFor(_state->openProfile(account(QStringLiteral("a"))));
    QCOMPARE(QCoro::waitFor(_state->refresh()), RefreshOutcome::ok());
    // Shows that the flush succeeds when nothing is in its way, and makes sure both files exist
    // for the next step.
    QCOMPARE(QCoro::waitFor(errorOf(_state->flushAll())), QString());

    // A folder in the place of a file cannot be replaced by a write.
    const QString userFile = _dir->file(QStringLiteral("user_a.json"));
    const QString settingsFile = _dir->file(QStringLiteral("settings.json"));
    for (const QString &path : {userFile, settingsFile}) {
        // The file has to go first, because mkpath cannot make a folder where a file stands.
        QVERIFY(QFile::remove(path));
        QVERIFY(QDir().mkpath(path + QStringLiteral("/in-the-way")));
    }
    // One warning for each store: if the first failure ended the flush, the second message would
    // not come and the test would fail. The paths are escaped because their dots would otherwise
    // match any character.
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("\\[state\\].*user data.*")
                                                          + QRegularExpression::escape(userFile)));
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("\\[state\\].*settings.*")
                                                          + QRegularExpression::escape(settingsFile)));
    const QString error = QCoro::waitFor(errorOf(_state->flushAll()));
    QVERIFY2(error.contains(userFile) && error.contains(settingsFile), qPrintable(error));
}

void TestAppState::accountIssue_data()
{
    QTest::addColumn<QString>("status");
    QTest::addColumn<int>("expiryDays"); // 0: no date
    QTest::addColumn<int>("kind");       // -1: none
    // Spaces and case around the status do not count: "  Active " is taken as active, and the date
    // three days back then makes the account expired.
    QTest::newRow("active, date past") << QStringLiteral("  Active ") << -3 << int(AccountIssueKind::expired);
    QTest::newRow("empty, date past") << QString() << -3 << int(AccountIssueKind::expired);
    QTest::newRow("active, date ahead") << QStringLiteral("Active") << 30 << -1;
    QTest::newRow("expired word") << QStringLiteral("Expired") << 0 << int(AccountIssueKind::expired);
    QTest::newRow("banned") << QStringLiteral("BANNED") << 30 << int(AccountIssueKind::disabled);
    // A word for a closed account outweighs the date: with the date past as well, the result is
    // still disabled and not expired.
    QTest::newRow("blocked, date past") << QStringLiteral("blocked") << -3 << int(AccountIssueKind::disabled);
    // A status that is neither empty nor one of the known words is reported as not active, even
    // without a date.
    QTest::newRow("trial marker") << QStringLiteral(" Trial ") << 0 << int(AccountIssueKind::notActive);
    QTest::newRow("empty, no date") << QString() << 0 << -1;
}

void TestAppState::accountIssue()
{
    QFETCH(QString, status);
    QFETCH(int, expiryDays);
    QFETCH(int, kind);
    std::optional<QDateTime> expiry;
    // Zero days leaves the date out, so a row cannot express an expiry of today.
    if (expiryDays != 0)
        expiry = QDateTime::currentDateTime().addDays(expiryDays);
    const std::optional<AccountIssue> issue = AccountIssue::from(AccountInfo(status, expiry));
    QCOMPARE(issue.has_value(), kind >= 0);
    if (!issue)
        return;
    QCOMPARE(int(issue->kind), kind);
    // The status is kept trimmed but with its case as the provider sent it, so "BANNED" stays in
    // capitals.
    QCOMPARE(issue->status, status.trimmed());
    QCOMPARE(issue->expiry, expiry);
    QCOMPARE(AccountIssue::from(std::nullopt), std::nullopt);
}

void TestAppState::accountIssueTexts_data()
{
    QTest::addColumn<QString>("locale");
    QTest::addColumn<int>("kind");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("body");
    QTest::newRow("en expired, no date")
        << "en" << int(AccountIssueKind::expired) << QStringLiteral("Your IPTV subscription has expired")
        << QStringLiteral("Renew it with your provider to keep watching.");
    QTest::newRow("tr disabled")
        << "tr" << int(AccountIssueKind::disabled) << QStringLiteral("IPTV hesabınız devre dışı")
        << QStringLiteral("Sağlayıcınız bu hesabı devre dışı bıraktı ya da engelledi. Lütfen sağlayıcınızla iletişime geçin.");
    QTest::newRow("en not active")
        << "en" << int(AccountIssueKind::notActive) << QStringLiteral("Your IPTV account isn't active")
        << QStringLiteral("Your provider reports the account status as \"Trial\". Please contact your provider.");
    QTest::newRow("tr not active")
        << "tr" << int(AccountIssueKind::notActive) << QStringLiteral("IPTV hesabınız etkin değil")
        << QStringLiteral("Sağlayıcınız hesap durumunu \"Trial\" olarak bildiriyor. Lütfen sağlayıcınızla iletişime geçin.");
}

void TestAppState::accountIssueTexts()
{
    QFETCH(QString, locale);
    QFETCH(int, kind);
    QFETCH(QString, title);
    QFETCH(QString, body);
    const L10nPtr l = lookupAppLocalizations(QLocale(locale));
    // Each row gets the status "Trial", but only the sentence for an account that is not active
    // quotes it. The other rows show that it does not leak into their texts.
    const AccountIssueL10n texts(AccountIssue{AccountIssueKind(kind), std::nullopt, QStringLiteral("Trial")});
    QCOMPARE(texts.title(*l), title);
    QCOMPARE(texts.body(*l), body);

    // With a date, the sentence names it.
    const QDateTime expiry(QDate(2026, 3, 4), QTime(12, 0));
    // Only the start of the sentence and the year are compared, so the way a language writes day
    // and month stays free. The pick below takes the English start or the Turkish one to match the
    // row's locale.
    const QString dated = AccountIssueL10n(AccountIssue{AccountIssueKind::expired, expiry, {}}).body(*l);
    QVERIFY(dated.startsWith(l->pick(QStringLiteral("It expired on "), QStringLiteral("Süresi "))));
    QVERIFY(dated.contains(QStringLiteral("2026")));
}

ZELVO_TEST_GUILESS_MAIN(TestAppState)

#include "tst_appstate.moc"
} // namespace tst_appstate
