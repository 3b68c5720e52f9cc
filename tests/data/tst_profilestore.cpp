// The saved IPTV accounts: their JSON form, the store over secure storage
// (in memory with failures, and the real keychain), and pasted account links.
#include "data/accountlink.h"
#include "data/profile.h"
#include "data/profilestore.h"
#include "data/profilestoreerror.h"
#include "data/securestorage.h"
#include "l10n/applocalizations.h"
#include "support/testenv.h"
#include "support/testmain.h"

#include <QCoroFuture>
#include <QCoroTask>
#include <QDateTime>
#include <QJsonArray>
#include <QJsonDocument>
#include <QPromise>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTest>
#include <functional>
#include <memory>

// Its own namespace: the files of a test folder compile together.
namespace tst_profilestore {

using namespace zelvo;
using Status = SecureStorage::Status;
using Reason = ProfileStoreError::Reason;

namespace {

// Checks how accounts become JSON, how ProfileStore loads and changes its list over secure
// storage, and how a pasted link is split into server and login. Most store tests put text
// straight under this key in a memory storage, run load, upsert, upsertAll or remove, then compare
// the list in memory with the text left in storage. Failures are switched on in the storage, and
// the outcome helper turns a thrown refusal into a value. Gates hold storage calls open so that
// operations overlap. Two tests use the real keychain under a service name made for the run.
const QString key = QString(ProfileStore::storageKey);

// The quote in the password has to be escaped in JSON, so a list that is not encoded properly
// fails to read back.
Profile xtream(const QString &id, const QString &name = QStringLiteral("Home"))
{
    return Profile(id, name, QStringLiteral("http://tv.host:8080"), QStringLiteral("user"),
                   QStringLiteral("pa\"ss"));
}

// Fills the guide address and the agent and uses letters outside ASCII, so a field lost or wrongly
// encoded on the way through storage shows in a comparison.
Profile m3u(const QString &id)
{
    return Profile(id, QStringLiteral("Çocuk listesi ğüşı"), QStringLiteral("http://h/list.m3u"), {}, {},
                   ProfileKind::m3u, QStringLiteral("http://h/guide.xml.gz"),
                   QStringLiteral("Agent/1.0"));
}

// Builds the compact JSON array that the store expects to find, without going through the store
// itself.
QString listText(const QList<Profile> &profiles)
{
    QJsonArray list;
    for (const Profile &profile : profiles)
        list.append(profile.toJson());
    return QString::fromUtf8(QJsonDocument(list).toJson(QJsonDocument::Compact));
}

// Joins id and name, so that one comparison covers the order, the members and the renames of a
// list.
QStringList idsOf(const QList<Profile> &profiles)
{
    QStringList ids;
    for (const Profile &profile : profiles)
        ids.append(profile.id() + u'=' + profile.name());
    return ids;
}

// What the memory storage holds under "profiles_v1", read back as accounts.
QList<Profile> storedIn(const MemorySecureStorage &storage)
{
    QList<Profile> profiles;
    // A missing key gives empty text, which parses to no document and so to an empty list.
    const auto list = QJsonDocument::fromJson(storage.values.value(key).toUtf8()).array();
    // value() throws on an element that is not an account, so this helper suits only lists in
    // which every element is readable.
    for (const auto &element : list)
        profiles.append(Profile::fromJson(element).value());
    return profiles;
}

// QCoro::waitFor never returns when the awaited task throws: catch here.
QCoro::Task<bool> finishes(QCoro::Task<void> task, std::optional<ProfileStoreError> *refusal)
{
    try {
        // The task is a parameter held by value, so it lives in this coroutine's frame for as long
        // as the wait lasts.
        co_await std::move(task);
        co_return true;
    } catch (const ProfileStoreError &error) {
        *refusal = error;
    } catch (...) {
    }
    // Reached after either kind of exception, but only a ProfileStoreError fills the refusal.
    co_return false;
}

// How a change ended. Not ok and without a refusal means that something other than a
// ProfileStoreError was thrown, which is why tests check both fields.
struct Outcome {
    bool ok = false;
    std::optional<ProfileStoreError> refusal;
};

// Blocks in a nested event loop until the task ends. The coroutine writes through a pointer into
// this local, which stays valid because the wait is over before the function returns.
Outcome outcomeOf(QCoro::Task<void> task)
{
    Outcome outcome;
    outcome.ok = QCoro::waitFor(finishes(std::move(task), &outcome.refusal));
    return outcome;
}

// The time in milliseconds separates the entries of one run from those of earlier runs and of the
// application; two calls within the same millisecond would share a name.
QString uniqueService()
{
    return QStringLiteral("zelvo-test-profiles-%1").arg(QDateTime::currentMSecsSinceEpoch());
}

// Memory storage whose calls wait at a gate until the test opens it, so
// that operations of the store overlap as they do on a slow keychain. A
// held read answers with the value stored when it was asked.
class GatedStorage : public MemorySecureStorage {
public:
    QCoro::Task<Result> read(QString key) override
    {
        // The value is taken before the wait at the gate. Read after it, the answer would always
        // be fresh and an outdated load could not be provoked.
        Result result = co_await MemorySecureStorage::read(key);
        if (readGate) {
            // The local future keeps its own hold on the shared state, so the wait does not depend
            // on the member staying the same.
            QFuture<void> opened = readGate->future();
            co_await opened;
        }
        co_return result;
    }
    QCoro::Task<Result> write(QString key, QString value) override
    {
        // Without a gate the write goes straight on, and a gate that has been finished stays open
        // for later writes.
        if (writeGate) {
            QFuture<void> opened = writeGate->future();
            co_await opened;
        }
        // Looked at after the gate and cleared at once, so of several waiting writes the first one
        // through fails and the next succeed.
        if (failNextWrite) {
            failNextWrite = false;
            co_return Result{Status::error, {}, QStringLiteral("write refused")};
        }
        co_return co_await MemorySecureStorage::write(key, value);
    }

    // Returns a promise that is started but not finished, so whoever awaits its future waits until
    // the test calls finish(). It is shared because a QPromise cannot be copied.
    static std::shared_ptr<QPromise<void>> closedGate()
    {
        auto gate = std::make_shared<QPromise<void>>();
        gate->start();
        return gate;
    }

    // Null means that calls of that kind do not wait.
    std::shared_ptr<QPromise<void>> readGate, writeGate;
    // Good for one write only, unlike failWrites, which stays in force until it is reset.
    bool failNextWrite = false;
};

using Change = std::function<QCoro::Task<void>(ProfileStore &)>;

} // namespace

// Each test makes its own storage and store, so the order in which they run does not matter.
class ProfileStoreTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void profileJson_data()
    {
        QTest::addColumn<QByteArray>("stored");
        QTest::addColumn<QByteArray>("written"); // empty: not an account
        // Already in the form the code writes, so the same text serves as input and expected
        // output.
        const QByteArray full = R"({"id":"p1","name":"A","url":"tv.host","username":"u","password":"p"})";
        QTest::newRow("xtream has no kind") << full << full;
        // A missing user name and password are written as empty strings, while kind, guide and
        // agent come back as they were.
        QTest::newRow("m3u with guide and agent")
            << QByteArray(R"({"id":"p1","name":"A","url":"h/l.m3u","kind":"m3u","epg":"g.xml","ua":"UA"})")
            << QByteArray(R"({"id":"p1","name":"A","url":"h/l.m3u","username":"","password":"","kind":"m3u","epg":"g.xml","ua":"UA"})");
        // Null counts as missing: the login becomes empty and the guide key is left out when
        // writing.
        QTest::newRow("null and missing login")
            << QByteArray(R"({"id":"p1","name":"A","url":"tv.host","username":null,"epg":null})")
            << QByteArray(R"({"id":"p1","name":"A","url":"tv.host","username":"","password":""})");
        // The kind is compared with case, so "M3U" is not m3u and the key is not written back.
        QTest::newRow("other kind is xtream")
            << QByteArray(R"({"id":"p1","name":"A","url":"tv.host","kind":"M3U"})")
            << QByteArray(R"({"id":"p1","name":"A","url":"tv.host","username":"","password":""})");
        // From here on the whole account is rejected. A wrong type is not converted, and this
        // holds for the optional fields as well as for id, name and url.
        QTest::newRow("id as number") << QByteArray(R"({"id":1,"name":"A","url":"tv.host"})") << QByteArray();
        QTest::newRow("name missing") << QByteArray(R"({"id":"p1","url":"tv.host"})") << QByteArray();
        QTest::newRow("url null") << QByteArray(R"({"id":"p1","name":"A","url":null})") << QByteArray();
        QTest::newRow("password as bool")
            << QByteArray(R"({"id":"p1","name":"A","url":"tv.host","password":false})") << QByteArray();
        QTest::newRow("agent as number")
            << QByteArray(R"({"id":"p1","name":"A","url":"tv.host","ua":7})") << QByteArray();
        QTest::newRow("not an object") << QByteArray(R"(["p1"])") << QByteArray();
    }
    void profileJson()
    {
        QFETCH(QByteArray, stored);
        QFETCH(QByteArray, written);
        const QJsonDocument document = QJsonDocument::fromJson(stored);
        // An array has to be wrapped separately, because object() on such a document would give an
        // empty object and the last row would test something else.
        const auto profile = Profile::fromJson(document.isObject() ? QJsonValue(document.object())
                                                                   : QJsonValue(document.array()));
        if (written.isEmpty()) {
            QVERIFY(!profile);
            return;
        }
        QVERIFY(profile);
        // Objects are compared rather than text, so the order of the keys plays no part here.
        QCOMPARE(profile->toJson(), QJsonDocument::fromJson(written).object());
    }

    void copyWithChangesOnlyTheName()
    {
        const Profile original = m3u(QStringLiteral("p1"));
        const Profile renamed = original.copyWith(QStringLiteral("Other"));
        QCOMPARE(renamed.name(), QStringLiteral("Other"));
        // Giving the old name back must restore equality, which shows that no other field changed
        // in the rename.
        QCOMPARE(renamed.copyWith(original.name()), original);
        QCOMPARE(original.copyWith(), original);
    }

    void changesKeepOrderAndTellAfterTheWrite()
    {
        MemorySecureStorage storage;
        const Profile a = xtream("a"), b = m3u("b"), c = xtream("c");
        // Two accounts share the id "a": looking it up finds the first, and removing it takes
        // both.
        storage.values.insert(key, listText({a, b, c, xtream("a", "second a")}));
        ProfileStore store(storage);
        QSignalSpy changed(&store, &ProfileStore::changed);
        QVERIFY(QCoro::waitFor(store.load()));
        QVERIFY(store.isRead());
        QCOMPARE(idsOf(store.profiles()), QStringList({"a=Home", "b=Çocuk listesi ğüşı", "c=Home", "a=second a"}));
        QCOMPARE(store.byId("a")->name(), QStringLiteral("Home"));
        QVERIFY(!store.byId("x"));
        // Loading may signal as well, so counting starts afresh for the changes below.
        changed.clear();

        // A known id is replaced where it stands; the account keeps its second place.
        QVERIFY(outcomeOf(store.upsert(b.copyWith(QStringLiteral("B2")))).ok);
        QCOMPARE(changed.size(), 1);
        QVERIFY(outcomeOf(store.upsert(xtream("d"))).ok);
        QVERIFY(outcomeOf(store.remove("a")).ok); // every account with that id
        // The new account went to the end, and both entries with the id "a" are gone.
        const QStringList expected{"b=B2", "c=Home", "d=Home"};
        QCOMPARE(idsOf(store.profiles()), expected);
        QCOMPARE(idsOf(storedIn(storage)), expected);
        QCOMPARE(changed.size(), 3);

        // Removing an unknown id still writes; an empty upsertAll does nothing.
        const int writes = storage.writeCount;
        QVERIFY(outcomeOf(store.remove("x")).ok);
        QCOMPARE(storage.writeCount, writes + 1);
        QVERIFY(outcomeOf(store.upsertAll({})).ok);
        QCOMPARE(storage.writeCount, writes + 1);
        // The removal of the unknown id signalled too; the empty batch did not.
        QCOMPARE(changed.size(), 4);

        // One new and one known account in a single call: the new one is appended, the other
        // replaced in place, and both share one write.
        QVERIFY(outcomeOf(store.upsertAll({xtream("e"), c.copyWith(QStringLiteral("C2"))})).ok);
        QCOMPARE(storage.writeCount, writes + 2);
        QCOMPARE(idsOf(storedIn(storage)), QStringList({"b=B2", "c=C2", "d=Home", "e=Home"}));
    }

    void nothingStoredStartsEmpty()
    {
        MemorySecureStorage storage;
        ProfileStore store(storage);
        // A missing entry is a successful read of an empty list, not a failure, so changes are
        // allowed afterwards.
        QVERIFY(QCoro::waitFor(store.load()));
        QVERIFY(store.profiles().isEmpty());
        QVERIFY(outcomeOf(store.upsert(xtream("a"))).ok);
        QCOMPARE(storedIn(storage), QList<Profile>({xtream("a")}));
    }

    void changeBeforeLoadReadsFirst()
    {
        MemorySecureStorage storage;
        storage.values.insert(key, listText({xtream("a")}));
        ProfileStore store(storage);
        // The change has to load the saved list by itself; written from the still empty list, it
        // would wipe out account "a".
        QVERIFY(outcomeOf(store.upsert(xtream("b"))).ok);
        QCOMPARE(idsOf(storedIn(storage)), QStringList({"a=Home", "b=Home"}));
    }

    void unreadableListIsNeverOverwritten_data()
    {
        QTest::addColumn<std::optional<QString>>("stored"); // none: read fails
        // The status the storage fails with. In the damaged row it applies to writes, because
        // reading succeeds there.
        QTest::addColumn<int>("readStatus");
        QTest::addColumn<int>("reason");
        QTest::addColumn<int>("status");
        const auto unreadable = int(Reason::unreadable);
        QTest::newRow("keyring locked") << std::optional<QString>() << int(Status::unavailable)
                                        << unreadable << int(Status::unavailable);
        QTest::newRow("storage error") << std::optional<QString>() << int(Status::error)
                                       << unreadable << int(Status::error);
        // A damaged list whose copy cannot be kept aside stays where it is.
        QTest::newRow("damaged, copy not written") << std::optional<QString>(R"([{"id":"a")")
                                                   << int(Status::unavailable) << int(Reason::damaged)
                                                   << int(Status::unavailable);
    }
    void unreadableListIsNeverOverwritten()
    {
        QFETCH(std::optional<QString>, stored);
        QFETCH(int, readStatus);
        QFETCH(int, reason);
        QFETCH(int, status);
        MemorySecureStorage storage;
        // For the failing reads a perfectly good list lies in storage, which is exactly what a
        // careless write would destroy.
        const QString saved = stored.value_or(listText({xtream("a")}));
        storage.values.insert(key, saved);
        if (!stored)
            storage.failReads = Status(readStatus);
        else
            storage.failWrites = Status(readStatus);
        ProfileStore store(storage);
        QSignalSpy changed(&store, &ProfileStore::changed);

        // Must be set before the call that warns. Each one covers a single message, and the test
        // fails if that message does not come.
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("\\[profiles\\]"));
        QVERIFY(!QCoro::waitFor(store.load()));
        QVERIFY(!store.isRead());
        // Both kinds of change must be refused. Each attempt also has its own warning, since the
        // store tries the read again every time.
        for (int attempt = 0; attempt < 2; ++attempt) {
            QTest::ignoreMessage(QtWarningMsg, QRegularExpression("\\[profiles\\]"));
            const Outcome outcome = attempt == 0 ? outcomeOf(store.upsert(xtream("b")))
                                                 : outcomeOf(store.remove("a"));
            QVERIFY(!outcome.ok);
            QVERIFY(outcome.refusal);
            QCOMPARE(int(outcome.refusal->reason()), reason);
            QCOMPARE(int(outcome.refusal->status()), status);
            QVERIFY(!outcome.refusal->sentence().isEmpty());
        }
        // An empty batch has nothing to save, so it succeeds even while the list is unreadable.
        QVERIFY(outcomeOf(store.upsertAll({})).ok);
        QCOMPARE(storage.writeCount, 0);
        QCOMPARE(storage.values.value(key), saved);
        // The refused account must not linger in memory either, where a later write could pick it
        // up.
        QVERIFY(store.profiles().isEmpty());
        QCOMPARE(changed.size(), 0);
    }

    // A list that can never be read (not JSON, or not a list) would block
    // every change for good: its text goes aside under "profiles_v1.bad",
    // replacing an older copy, the store says so once, and starts empty.
    void damagedListIsSetAside_data()
    {
        QTest::addColumn<QString>("stored");
        QTest::addColumn<bool>("beforeLoad"); // the first read is a change's
        QTest::newRow("broken JSON") << R"([{"id":"a","password":"s3cret")" << false;
        QTest::newRow("not a list") << R"({"id":"a"})" << false;
        // The upsert itself meets the damage here: it sets the text aside and then still saves its
        // own account.
        QTest::newRow("a number, read by a change") << "42" << true;
    }
    void damagedListIsSetAside()
    {
        QFETCH(QString, stored);
        QFETCH(bool, beforeLoad);
        MemorySecureStorage storage;
        const QString aside = QString(ProfileStore::setAsideKey);
        // Spelled out because copies already in storage are found by this name; changing the
        // constant fails here.
        QCOMPARE(aside, QStringLiteral("profiles_v1.bad"));
        storage.values.insert(key, stored);
        // There is only one place for a copy, so this one has to give way to the newly damaged
        // text.
        storage.values.insert(aside, QStringLiteral("an older copy"));
        ProfileStore store(storage);
        QSignalSpy changed(&store, &ProfileStore::changed);

        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("\\[profiles\\] the saved account list is damaged"));
        if (beforeLoad)
            QVERIFY(outcomeOf(store.upsert(xtream("b"))).ok);
        else
            QVERIFY(QCoro::waitFor(store.load()));
        QVERIFY(store.isRead());
        // The copy is the original text, unchanged, so that something can still be recovered from
        // it.
        QCOMPARE(storage.values.value(aside), stored);
        QVERIFY(changed.size() >= 1);
        // Told once.
        QVERIFY(store.takeSetAside());
        QVERIFY(!store.takeSetAside());

        // After a load alone the damaged entry is gone and nothing replaces it until the first
        // change. In the other case that change has already been written.
        if (!beforeLoad) {
            QVERIFY(store.profiles().isEmpty());
            QVERIFY(!storage.values.contains(key));
            QVERIFY(outcomeOf(store.upsert(xtream("b"))).ok);
        }
        QCOMPARE(storedIn(storage), QList<Profile>({xtream("b")}));
        // Saving the new list leaves the copy alone.
        QCOMPARE(storage.values.value(aside), stored);

        // The next run reads the new list and has nothing to tell.
        ProfileStore again(storage);
        // A second store over the same storage stands for a restart.
        QVERIFY(QCoro::waitFor(again.load()));
        QCOMPARE(again.profiles(), QList<Profile>({xtream("b")}));
        QVERIFY(!again.takeSetAside());
        QVERIFY(!ProfileStore::setAsideSentence(*deviceL10n()).isEmpty());
    }

    void recoveredReadKeepsTheOldAccounts()
    {
        MemorySecureStorage storage;
        storage.values.insert(key, listText({xtream("a"), m3u("b")}));
        storage.failReads = Status::unavailable;
        ProfileStore store(storage);
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("\\[profiles\\]"));
        QVERIFY(!QCoro::waitFor(store.load()));
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("\\[profiles\\]"));
        QVERIFY(!outcomeOf(store.upsert(xtream("c"))).ok);
        // Had the refused change been written, account "c" alone would have replaced "a" and "b".
        QCOMPARE(storage.writeCount, 0);

        storage.failReads.reset(); // the keyring was unlocked
        QSignalSpy changed(&store, &ProfileStore::changed);
        // No new load is asked for: the change repeats the failed read itself and goes on from the
        // recovered list.
        QVERIFY(outcomeOf(store.upsert(xtream("c"))).ok);
        QVERIFY(store.isRead());
        // "c" appears once, so the earlier refused attempt left nothing behind.
        const QStringList expected{"a=Home", "b=Çocuk listesi ğüşı", "c=Home"};
        QCOMPARE(idsOf(store.profiles()), expected);
        QCOMPARE(idsOf(storedIn(storage)), expected);
        // The late read and the change may each signal, so only a lower bound is checked.
        QVERIFY(changed.size() >= 1);
    }

    // An element this build cannot read (a newer version's account) is not
    // used, but goes back to storage exactly as it was spelled, in its place.
    void unreadableElementsAreKeptVerbatim()
    {
        MemorySecureStorage storage;
        const QByteArray a = QJsonDocument(xtream("a").toJson()).toJson(QJsonDocument::Compact);
        const QByteArray b = QJsonDocument(m3u("b").toJson()).toJson(QJsonDocument::Compact);
        const QByteArray c = QJsonDocument(xtream("c").toJson()).toJson(QJsonDocument::Compact);
        // Parsing and writing this again through Qt would sort "z" behind "a", turn 1.50 into 1.5
        // and drop the blank, so only the original text can match.
        const QByteArray newer = "{\"id\":\"p9\", \"name\":\"Ev\",\"url\":\"h\","
                                 "\"password\":{\"z\":1,\"a\":1.50},\"kind\":\"dlna\"}";
        // The string holds an escaped quote followed by both closing brackets: whoever cuts the
        // list into elements must follow strings and escapes, not just count brackets.
        const QByteArray noId = "{\"id\" :1,\"name\":\"x\\\"]}\",\"url\":\"u\"}";
        // The blanks and the line break between the elements are not part of them and are absent
        // from the expected text further down.
        storage.values.insert(key, QString::fromUtf8("[ " + a + ",\n 5," + newer + "," + noId + " , \"s\"," + b + "]"));
        ProfileStore store(storage);
        // Positions count from 1 over all six elements: the accounts "a" and "b" are 1 and 6, the
        // four between them are skipped.
        for (int skipped : {2, 3, 4, 5})
            QTest::ignoreMessage(QtWarningMsg,
                                 qPrintable(QStringLiteral("[ZELVO][profiles] saved account %1 of 6 "
                                                           "is not readable; skipped").arg(skipped)));
        QVERIFY(QCoro::waitFor(store.load()));
        QCOMPARE(store.profiles(), QList<Profile>({xtream("a"), m3u("b")}));

        QVERIFY(outcomeOf(store.upsert(xtream("c"))).ok);
        // The new account goes behind the last element, readable or not, and the skipped ones stay
        // between "a" and "b".
        QCOMPARE(storage.values.value(key).toUtf8(),
                 "[" + a + ",5," + newer + "," + noId + ",\"s\"," + b + "," + c + "]");
        QVERIFY(outcomeOf(store.remove("a")).ok);
        QVERIFY(outcomeOf(store.upsert(m3u("b").copyWith(QStringLiteral("B2")))).ok);
        const QByteArray b2 = QJsonDocument(m3u("b").copyWith(QStringLiteral("B2")).toJson())
                                  .toJson(QJsonDocument::Compact);
        // Removing "a" and renaming "b" touches only those two; the unreadable elements keep their
        // text and their order.
        QCOMPARE(storage.values.value(key).toUtf8(),
                 "[5," + newer + "," + noId + ",\"s\"," + b2 + "," + c + "]");
        QCOMPARE(idsOf(store.profiles()), QStringList({"b=B2", "c=Home"}));
    }

    // A change that cannot be written leaves the list in memory as it was,
    // so no later write carries it to storage.
    void failedWriteLeavesTheListAsItWas_data()
    {
        // A function instead of a task, since the store it acts on is created only inside the
        // test.
        QTest::addColumn<Change>("change");
        QTest::newRow("upsert new") << Change([](ProfileStore &s) { return s.upsert(xtream("x")); });
        QTest::newRow("upsert existing")
            << Change([](ProfileStore &s) { return s.upsert(xtream("b", "renamed")); });
        // Holds a new and a known account, so a batch applied in part would show either as an
        // extra entry or as a changed name.
        QTest::newRow("upsertAll")
            << Change([](ProfileStore &s) { return s.upsertAll({xtream("x"), xtream("a", "renamed")}); });
        QTest::newRow("remove") << Change([](ProfileStore &s) { return s.remove("a"); });
    }
    void failedWriteLeavesTheListAsItWas()
    {
        QFETCH(Change, change);
        MemorySecureStorage storage;
        storage.values.insert(key, listText({xtream("a"), xtream("b")}));
        ProfileStore store(storage);
        QVERIFY(QCoro::waitFor(store.load()));
        QSignalSpy changed(&store, &ProfileStore::changed);
        // Set after the load, so that the read succeeds and only the saving fails.
        storage.failWrites = Status::unavailable;
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("cannot save"));
        const Outcome outcome = outcomeOf(change(store));
        QVERIFY(!outcome.ok);
        QVERIFY(outcome.refusal);
        QCOMPARE(outcome.refusal->reason(), Reason::writeFailed);
        QCOMPARE(outcome.refusal->status(), Status::unavailable);
        // The signal follows a completed write, so listeners hear nothing of a change that was not
        // saved.
        QCOMPARE(changed.size(), 0);
        QCOMPARE(idsOf(store.profiles()), QStringList({"a=Home", "b=Home"}));

        storage.failWrites.reset();
        // This write carries the whole list, so a leftover of the failed change would now show up
        // in storage.
        QVERIFY(outcomeOf(store.upsert(xtream("c"))).ok);
        const QStringList expected{"a=Home", "b=Home", "c=Home"};
        QCOMPARE(idsOf(storedIn(storage)), expected);
        QCOMPARE(idsOf(store.profiles()), expected);
        QCOMPARE(changed.size(), 1);
    }

    // Ids name files and folders: one that could leave the support folder
    // or name another file never enters the list.
    void invalidIdsAreRefused_data()
    {
        QTest::addColumn<QString>("id");
        QTest::newRow("parent folder") << "../victim";
        QTest::newRow("empty") << "";
        QTest::newRow("slash") << "a/b";
        QTest::newRow("blank") << "a b";
        // In many patterns "$" also matches before a final line feed, so a check anchored that way
        // would accept this id.
        QTest::newRow("trailing newline") << "abc\n";
        // One more than the longest id accepted, which the end of the test tries.
        QTest::newRow("65 characters") << QString(65, u'a');
    }
    void invalidIdsAreRefused()
    {
        QFETCH(QString, id);
        MemorySecureStorage storage;
        storage.values.insert(key, listText({xtream("a")}));
        ProfileStore store(storage);
        QVERIFY(QCoro::waitFor(store.load()));
        // First alone, then behind a valid account: one bad id refuses the whole batch, so "b" is
        // not added either.
        for (int batch = 0; batch < 2; ++batch) {
            QTest::ignoreMessage(QtWarningMsg, QRegularExpression("refused an account"));
            const Outcome outcome = batch == 0 ? outcomeOf(store.upsert(xtream(id)))
                                               : outcomeOf(store.upsertAll({xtream("b"), xtream(id)}));
            QVERIFY(!outcome.ok);
            QVERIFY(outcome.refusal);
            QCOMPARE(outcome.refusal->reason(), Reason::invalidId);
            QVERIFY(!outcome.refusal->sentence().isEmpty());
        }
        QCOMPARE(storage.writeCount, 0);
        QCOMPARE(idsOf(store.profiles()), QStringList({"a=Home"}));
        // 64 characters are still accepted, which fixes the limit from the other side.
        QVERIFY(outcomeOf(store.upsert(xtream(QString(64, u'a')))).ok);
    }

    // Changes and loads run one after another: a load whose read was
    // overtaken never puts back the older list, and a change never writes
    // one that lacks an earlier change or carries an earlier failed one.
    void overlappingOperationsRunInTurn()
    {
        GatedStorage storage;
        storage.values.insert(key, listText({xtream("a")}));
        ProfileStore store(storage);
        QVERIFY(QCoro::waitFor(store.load()));

        // Closed only after the first load, which therefore runs through without waiting.
        storage.readGate = GatedStorage::closedGate();
        // A QCoro task starts running when it is called, so this load is already waiting at the
        // gate, holding the old list, when the upsert is started.
        QCoro::Task<bool> loading = store.load();
        QCoro::Task<void> adding = store.upsert(xtream("b"));
        // Opened once both are under way. If the change did not wait its turn, the load could
        // finish later and put back a list without "b".
        storage.readGate->finish();
        QVERIFY(QCoro::waitFor(std::move(loading)));
        QVERIFY(outcomeOf(std::move(adding)).ok);
        QCOMPARE(idsOf(store.profiles()), QStringList({"a=Home", "b=Home"}));
        QCOMPARE(idsOf(storedIn(storage)), QStringList({"a=Home", "b=Home"}));

        storage.writeGate = GatedStorage::closedGate();
        // Meant for the first write through the gate, the one that adds "c"; the two changes
        // behind it succeed.
        storage.failNextWrite = true;
        QCoro::Task<void> failing = store.upsert(xtream("c"));
        QCoro::Task<void> removing = store.remove("a");
        QCoro::Task<void> renaming = store.upsert(xtream("b", "B2"));
        storage.writeGate->finish();
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("cannot save"));
        QVERIFY(!outcomeOf(std::move(failing)).ok);
        QVERIFY(outcomeOf(std::move(removing)).ok);
        QVERIFY(outcomeOf(std::move(renaming)).ok);
        // "c" failed, "a" is removed and "b" renamed: each later change started from the result of
        // the earlier ones, without the failed addition.
        QCOMPARE(idsOf(store.profiles()), QStringList({"b=B2"}));
        QCOMPARE(idsOf(storedIn(storage)), QStringList({"b=B2"}));
    }

    void accountsRoundTripThroughTheKeychain()
    {
        const QString missing = test::missingSessionBus();
        // A missing session bus fails the test instead of skipping it, so the keychain path cannot
        // go untested unnoticed.
        if (!missing.isEmpty())
            QFAIL(qPrintable(missing));
        KeychainStorage keychain(uniqueService());
        const QList<Profile> accounts{m3u("p1"), xtream("p2"), xtream("p3", "Üçüncü")};
        {
            // Each store here lives only in its block, so the next one has to read from the
            // keychain and cannot profit from a list in memory.
            ProfileStore store(keychain);
            QVERIFY(QCoro::waitFor(store.load()));
            QVERIFY(store.profiles().isEmpty());
            QVERIFY(outcomeOf(store.upsertAll(accounts)).ok);
        }
        {
            ProfileStore store(keychain);
            QVERIFY(QCoro::waitFor(store.load()));
            QCOMPARE(store.profiles(), accounts);
            QVERIFY(outcomeOf(store.upsert(accounts[0].copyWith(QStringLiteral("Yeni ad"))))
                        .ok);
        }
        ProfileStore store(keychain);
        QVERIFY(QCoro::waitFor(store.load()));
        QCOMPARE(idsOf(store.profiles()), QStringList({"p1=Yeni ad", "p2=Home", "p3=Üçüncü"}));
        // The rename in the second block must not have cost the account its agent.
        QCOMPARE(store.profiles()[0].ua(), accounts[0].ua());
        // The keychain outlives the process, so the entry is taken out at the end.
        QCOMPARE(QCoro::waitFor(keychain.remove(key)).status, Status::ok);
    }

    // Two changes before the first read both wait for the keychain; the
    // second must not put back the list it read before the first one wrote.
    void concurrentChangesBeforeTheFirstRead()
    {
        const QString missing = test::missingSessionBus();
        if (!missing.isEmpty())
            QFAIL(qPrintable(missing));
        KeychainStorage keychain(uniqueService());
        // Written past the store, so that the store below has not read anything when its changes
        // begin.
        QCOMPARE(QCoro::waitFor(keychain.write(key, listText({xtream("a")}))).status, Status::ok);
        {
            ProfileStore store(keychain);
            // Both changes are started before either is awaited, so each begins while the list is
            // still unread.
            auto first = store.upsert(xtream("b"));
            auto second = store.upsert(xtream("c"));
            QVERIFY(outcomeOf(std::move(first)).ok);
            QVERIFY(outcomeOf(std::move(second)).ok);
        }
        // A fresh store shows what really reached the keychain: the saved account and both
        // additions.
        ProfileStore store(keychain);
        QVERIFY(QCoro::waitFor(store.load()));
        QCOMPARE(idsOf(store.profiles()), QStringList({"a=Home", "b=Home", "c=Home"}));
        QCOMPARE(QCoro::waitFor(keychain.remove(key)).status, Status::ok);
    }

    void parseAccountLink_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("server");
        // Optional, because a login missing from the link and one that is present but empty are
        // different results.
        QTest::addColumn<std::optional<QString>>("username");
        QTest::addColumn<std::optional<QString>>("password");
        using O = std::optional<QString>;
        QTest::newRow("get.php") << "http://host:8080/get.php?username=u1&password=p1&type=m3u_plus"
                                 << "http://host:8080" << O("u1") << O("p1");
        // A missing scheme is not added; the server stays as it was typed.
        QTest::newRow("no scheme, user only") << "host:8080/player_api.php?username=u1"
                                              << "host:8080" << O("u1") << O();
        // Of two schemes the inner one counts, here https.
        QTest::newRow("doubled scheme") << "http://https://host/get.php?username=a&password=b"
                                        << "https://host" << O("a") << O("b");
        // Without a login the text is treated as a plain address: only the blanks around it go,
        // and even the final slash stays.
        QTest::newRow("plain address") << "  http://plain.host:8080/  " << "http://plain.host:8080/"
                                       << O() << O();
        // Parameter names match regardless of case. A plus sign means a blank, so a real plus has
        // to arrive as %2B.
        QTest::newRow("capital names, plus")
            << "http://h/get.php?USERNAME=John+Doe&Password=p%2Bq+r" << "http://h" << O("John Doe")
            << O("p+q r");
        // Scheme and host become lower case, 443 is dropped as the default port of https, and the
        // folder before the script stays part of the server.
        QTest::newRow("path prefix, default port")
            << "HTTPS://Host:443/panel/player_api.php?username=a&password=b" << "https://host/panel"
            << O("a") << O("b");
        QTest::newRow("empty password") << "http://h/get.php?username=a&password=" << "http://h"
                                        << O("a") << O("");
        QTest::newRow("IPv6") << "http://[::1]:8080/get.php?username=a&password=b"
                              << "http://[::1]:8080" << O("a") << O("b");
        // With a host that cannot be parsed the trimmed text comes back whole, and not even the
        // user name is taken from it.
        QTest::newRow("bad host") << " http://exa mple/get.php?username=a " << "http://exa mple/get.php?username=a"
                                  << O() << O();
    }
    void parseAccountLink()
    {
        QFETCH(QString, text);
        QFETCH(QString, server);
        QFETCH(std::optional<QString>, username);
        QFETCH(std::optional<QString>, password);
        // Qualified because the test method has the same name and would hide the function.
        const ParsedAccountLink parsed = zelvo::parseAccountLink(text);
        QCOMPARE(parsed.server, server);
        QCOMPARE(parsed.username, username);
        QCOMPARE(parsed.password, password);
        // Both parts must be present and not empty, so the rows with only a user name or with an
        // empty password do not count as a login.
        QCOMPARE(parsed.hasCredentials(),
                 username && password && !username->isEmpty() && !password->isEmpty());
    }
};

ZELVO_TEST_GUILESS_MAIN(ProfileStoreTest)

#include "tst_profilestore.moc"
} // namespace tst_profilestore
