// The saved-server store over secure storage: on the real keyring of the
// test session (read back with secret-tool), and in memory where storage
// has to fail on demand.
#include "data/jsonfile.h"
#include "data/securestorage.h"
#include "data/servers/conndestination.h"
#include "data/servers/mediasourcestore.h"
#include "support/testenv.h"
#include "support/testmain.h"

#include <QCborArray>
#include <QCoroTask>
#include <QDateTime>
#include <QProcess>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTest>
#include <memory>

// Its own namespace: the files of a test folder compile together.
namespace tst_mediasourcestore {

using namespace zelvo;
using Status = SecureStorage::Status;
using Kind = MediaSourceStoreError::Kind;

namespace {

// The key of the list of servers. Passwords are stored apart from it, each under a key built from
// its server's id.
const QString listKey = QString(MediaSourceStore::storageKey);

QByteArray json(const char *text)
{
    return QByteArray(text).replace('\'', '"');
}

// Entries in the real keyring outlive the test run. The time keeps apart what separate runs leave
// behind, and the counter separates two calls within the same millisecond.
QString uniqueService()
{
    static int n = 0;
    return QStringLiteral("zelvo-test-servers-%1-%2").arg(QDateTime::currentMSecsSinceEpoch()).arg(++n);
}

// What the keyring holds under a key of the service, read by another
// program; none when the key is not there.
std::optional<QString> secretTool(const QString &service, const QString &key)
{
    QProcess tool;
    // The arguments go to the program as a list, with no shell between, so keys and service names
    // need no quoting.
    tool.start(QStringLiteral("secret-tool"),
               {QStringLiteral("lookup"), QStringLiteral("server"), service, QStringLiteral("user"), key});
    // Also false when the program could not be started, so a machine without secret-tool stops the
    // run here instead of looking like a missing key.
    if (!tool.waitForFinished(10000))
        qFatal("secret-tool did not finish");
    if (tool.exitCode() != 0)
        return std::nullopt;
    // Taken whole and untrimmed, so the comparisons in the tests are exact to the byte.
    return QString::fromUtf8(tool.readAllStandardOutput());
}

// Has a username but no secretRef: the store fills in the reference when a password is saved along
// with it.
MediaConnection smb(const QString &id, const QString &name = QStringLiteral("NAS"))
{
    MediaConnection c;
    c.id = id;
    c.name = name;
    c.type = MediaSourceType::smb;
    c.host = QStringLiteral("nas.local");
    c.port = 445;
    c.share = QStringLiteral("media");
    c.username = QStringLiteral("ali");
    return c;
}

// The outside address is not checked here, which lets a test hand the store an http one. The
// endpoint starts without a reference, like the connection itself.
MediaConnection webdav(const QString &id, const QString &outsideUrl)
{
    MediaConnection c;
    c.id = id;
    c.name = QStringLiteral("Ev");
    c.type = MediaSourceType::webdav;
    c.host = QStringLiteral("192.168.1.9");
    c.port = 80;
    c.basePath = QStringLiteral("/dav");
    c.username = QStringLiteral("u");
    c.outside = RemoteEndpoint{outsideUrl, QStringLiteral("far"), QString()};
    c.reach = MediaReach::both;
    return c;
}

// Joins id and name, as in "s1=NAS", so that one comparison covers order, presence and renames.
QStringList idsOf(const QList<MediaConnection> &servers)
{
    QStringList ids;
    for (const MediaConnection &server : servers)
        ids.append(server.id + u'=' + server.name);
    return ids;
}

// Builds the text the store is expected to save: the elements without spaces between them, in list
// order, and [] for no servers.
QString listText(const QList<MediaConnection> &servers)
{
    QByteArray text = "[";
    for (const MediaConnection &server : servers) {
        // More than one character means that an element already follows the opening bracket, so
        // the first element gets no comma before it.
        if (text.size() > 1)
            text += ',';
        text += server.toJsonText();
    }
    return QString::fromUtf8(text + ']');
}

// QCoro::waitFor never returns when the awaited task throws: catch here.
template <typename T>
QCoro::Task<bool> finishes(QCoro::Task<T> task, std::optional<MediaSourceStoreError> *refusal, std::optional<T> *value)
{
    // Turns a refusal into a false result. Both pointers are written while the task runs, so what
    // they point to must outlive it; the callers wait for the end before their locals go.
    try {
        // The caller's value is set only after the await has succeeded, so a refused change leaves
        // it empty.
        T result = co_await std::move(task);
        *value = result;
        co_return true;
    } catch (const MediaSourceStoreError &error) {
        *refusal = error;
    }
    co_return false;
}

// A separate function because an optional cannot hold void, so there is no value to hand back.
QCoro::Task<bool> finishesVoid(QCoro::Task<void> task, std::optional<MediaSourceStoreError> *refusal)
{
    try {
        co_await std::move(task);
        co_return true;
    } catch (const MediaSourceStoreError &error) {
        *refusal = error;
    }
    co_return false;
}

// After a finished call exactly one of the two is set: the connection as it was saved, or the
// reason it was refused.
struct Saved {
    std::optional<MediaConnection> value;
    std::optional<MediaSourceStoreError> refusal;
};

// Each password has three meanings: none keeps what is stored, an empty text deletes it, and any
// other text replaces it. The defaults therefore change no password.
Saved upsert(MediaSourceStore &store, const MediaConnection &c, std::optional<QString> password = std::nullopt,
             std::optional<QString> outsidePassword = std::nullopt)
{
    Saved saved;
    QCoro::waitFor(finishes(store.upsert(c, password, outsidePassword), &saved.refusal, &saved.value));
    return saved;
}

// Returns the refusal, so none means success. The tests read the other way round from upsert:
// !removeIn(...) is a removal that worked.
std::optional<MediaSourceStoreError> removeIn(MediaSourceStore &store, const QString &id)
{
    std::optional<MediaSourceStoreError> refusal;
    QCoro::waitFor(finishesVoid(store.remove(id), &refusal));
    return refusal;
}

// The keyring, with the writes of chosen keys refused.
class RefusingStorage : public SecureStorage {
public:
    // The service name goes on to a real keyring, so secretTool can look at what the refusals left
    // behind.
    explicit RefusingStorage(const QString &service) : _keyring(service) {}
    QCoro::Task<Result> read(QString key) override { return _keyring.read(std::move(key)); }
    QCoro::Task<Result> write(QString key, QString value) override
    {
        // Looked up on each write, so a test can change the list between two calls. Reads and
        // removals are never refused, which leaves the store able to delete a key while writing it
        // is blocked.
        if (refuse.contains(key))
            co_return Result{Status::unavailable, {}, QStringLiteral("write refused")};
        // The key may be moved here only because the check above has already used it.
        Result result = co_await _keyring.write(std::move(key), std::move(value));
        co_return result;
    }
    QCoro::Task<Result> remove(QString key) override { return _keyring.remove(std::move(key)); }

    // Full key names, compared exactly: refusing the list does not refuse the passwords, nor the
    // other way round.
    QStringList refuse;

private:
    KeychainStorage _keyring;
};

} // namespace

// Most tests pair a store with its own storage and check both sides: what the store reports and
// what is really held under each key. Tests that need only exact contents use the real keyring,
// those that need reads or writes to fail at will use the one in memory.
class MediaSourceStoreTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Runs before each test function and each data row. The keyring is reached over the session
    // bus, so without one the test fails here with the reason instead of somewhere inside a save.
    void init()
    {
        const QString missing = zelvo::test::missingSessionBus();
        if (!missing.isEmpty())
            QFAIL(qPrintable(missing));
    }

    // One long life of two servers. Each step starts from what the previous one saved, so the
    // steps cannot be reordered or taken out singly.
    void keepsPasswordsUnderTheirOwnKeys()
    {
        const QString service = uniqueService();
        KeychainStorage keyring(service);
        MediaSourceStore store(keyring);
        QSignalSpy changed(&store, &MediaSourceStore::changed);

        // The space, the quote and the non-ASCII letter would show any escaping or encoding error
        // between the store and the other program.
        const Saved first = upsert(store, smb(QStringLiteral("s1")), QStringLiteral("pa ss\"ö"));
        QVERIFY(first.value);
        // The key is the prefix server_secret_ followed by the id; the outside password uses the
        // same key with _out added.
        QCOMPARE(first.value->secretRef, QStringLiteral("server_secret_s1"));
        QCOMPARE(secretTool(service, QStringLiteral("server_secret_s1")), QStringLiteral("pa ss\"ö"));
        const std::optional<QString> list = secretTool(service, listKey);
        QCOMPARE(list, QString::fromUtf8(json("[{'id':'s1','name':'NAS','type':'smb','host':'nas.local',"
                                               "'port':445,'share':'media','username':'ali',"
                                               "'secretRef':'server_secret_s1'}]")));
        // Searches for the part before the quote only, because a quote inside the JSON list would
        // be escaped and the full password would not match even if it were there.
        QVERIFY(!list->contains(QStringLiteral("pa ss")));
        QCOMPARE(changed.count(), 2); // the first read of the list, then the save
        QCOMPARE(QCoro::waitFor(store.password(*first.value)), QStringLiteral("pa ss\"ö"));

        // An outside endpoint with its own password; then a change that
        // gives no passwords keeps both references and keys.
        const Saved withOutside = upsert(store, webdav(QStringLiteral("w1"), QStringLiteral("https://ev.example:8443/dav")),
                                         QStringLiteral("in"), QStringLiteral("out"));
        QVERIFY(withOutside.value);
        QCOMPARE(withOutside.value->outside->secretRef, QStringLiteral("server_secret_w1_out"));
        QCOMPARE(withOutside.value->reach, MediaReach::both);
        QCOMPARE(secretTool(service, QStringLiteral("server_secret_w1_out")), QStringLiteral("out"));
        QCOMPARE(QCoro::waitFor(store.outsidePassword(*withOutside.value)), QStringLiteral("out"));
        // The outside view's password comes through the upload destination.
        const ConnDestination destination(*withOutside.value->outsideView(), &store);
        // The view has the id w1 but carries server_secret_w1_out as its own reference. The answer
        // must be "out"; "in" would mean the inside password was sent to the outside address.
        QCOMPARE(QCoro::waitFor(destination.loadSecret()), QStringLiteral("out"));

        // Starts from the connection the store returned, which holds the references, and not from
        // the one first handed in.
        MediaConnection renamed = *withOutside.value;
        renamed.name = QStringLiteral("Ev 2");
        const Saved kept = upsert(store, renamed);
        QVERIFY(kept.value);
        QCOMPARE(kept.value->secretRef, QStringLiteral("server_secret_w1"));
        QCOMPARE(kept.value->outside->secretRef, QStringLiteral("server_secret_w1_out"));
        QCOMPARE(secretTool(service, QStringLiteral("server_secret_w1_out")), QStringLiteral("out"));
        // An update keeps the server's place in the list instead of moving it to the end.
        QCOMPARE(idsOf(store.servers()), (QStringList{"s1=NAS", "w1=Ev 2"}));

        // An empty password deletes the key and the reference.
        const Saved cleared = upsert(store, *kept.value, QString());
        QVERIFY(cleared.value);
        QVERIFY(!cleared.value->hasPassword());
        QCOMPARE(secretTool(service, QStringLiteral("server_secret_w1")), std::nullopt);
        // The closing quote is part of the search. The list still holds server_secret_w1_out,
        // which begins with the same letters and would match without it.
        QVERIFY(!secretTool(service, listKey)->contains(QStringLiteral("\"secretRef\":\"server_secret_w1\"")));

        // Without its endpoint the outside password goes too.
        const Saved inside = upsert(store, cleared.value->withReach(MediaReach::both, std::nullopt));
        QVERIFY(inside.value);
        QCOMPARE(secretTool(service, QStringLiteral("server_secret_w1_out")), std::nullopt);
        // Both was asked for again, but without an endpoint only inside remains.
        QCOMPARE(inside.value->reach, MediaReach::inside);

        // Another store on the same keyring reads what was saved.
        MediaSourceStore again(keyring);
        QCoro::waitFor(again.load());
        QVERIFY(again.loaded());
        // Compares whole connections, so order, references and reach have all survived the trip
        // through the keyring.
        QCOMPARE(again.servers(), store.servers());

        // Removing deletes the server and both its keys.
        QVERIFY(!removeIn(store, QStringLiteral("s1")));
        QCOMPARE(secretTool(service, QStringLiteral("server_secret_s1")), std::nullopt);
        QCOMPARE(idsOf(store.servers()), (QStringList{"w1=Ev 2"}));
        // The list must hold exactly what memory holds, with nothing left of the removed server.
        QCOMPARE(secretTool(service, listKey), listText(store.servers()));
        QVERIFY(!removeIn(store, QStringLiteral("w1")));
        // Removing the last server writes an empty list; the key itself stays.
        QCOMPARE(secretTool(service, listKey), QStringLiteral("[]"));
    }

    void insecureOutsideAndBadIdsFailBeforeAnyWrite()
    {
        const QString service = uniqueService();
        KeychainStorage keyring(service);
        MediaSourceStore store(keyring);
        // One good server first, so there is a stored list that a refused change could have
        // damaged.
        QVERIFY(upsert(store, smb(QStringLiteral("s1"))).value);
        const std::optional<QString> before = secretTool(service, listKey);
        QSignalSpy changed(&store, &MediaSourceStore::changed);

        const Saved http = upsert(store, webdav(QStringLiteral("w1"), QStringLiteral("http://ev.example/dav")),
                                  QStringLiteral("in"), QStringLiteral("out"));
        QVERIFY(!http.value);
        QVERIFY(http.refusal);
        // The refusal says which argument was wrong, why, and with what value, so a caller can
        // point at the field concerned.
        QCOMPARE(http.refusal->kind(), Kind::invalidArgument);
        QCOMPARE(http.refusal->name(), QStringLiteral("outside"));
        QCOMPARE(http.refusal->message(), QStringLiteral("an outside address must be https"));
        QCOMPARE(http.refusal->invalidValue(), QStringLiteral("http://ev.example/dav"));
        // Both passwords were given with the refused change, so finding neither shows that the
        // address is checked before the passwords are stored.
        QCOMPARE(secretTool(service, QStringLiteral("server_secret_w1")), std::nullopt);
        QCOMPARE(secretTool(service, QStringLiteral("server_secret_w1_out")), std::nullopt);

        // One more than the longest id allowed; the 64 characters further down must pass.
        const QString tooLong(65, u'a');
        // The underscore matters because of how keys are built: an id a_out would have the inside
        // key server_secret_a_out, which is the outside key of the server a.
        for (const QString &id : {QString(), tooLong, QStringLiteral("a_b"), QStringLiteral("../x"),
                                  QStringLiteral("a\n"), QStringLiteral("ü")}) {
            MediaConnection c = smb(QStringLiteral("x"));
            c.id = id;
            const Saved refused = upsert(store, c, QStringLiteral("pw"));
            // The message carries the id, since a failure inside the loop would not tell which one
            // was accepted.
            QVERIFY2(refused.refusal && refused.refusal->name() == QLatin1String("id"), qPrintable(id));
            QCOMPARE(secretTool(service, MediaSourceStore::secretKey(id)), std::nullopt);
        }
        MediaConnection longest = smb(QString(64, u'a'));
        // A hyphen is allowed, unlike the underscore above, so both limits of the rule are covered
        // by this one id.
        longest.id[3] = u'-';
        QVERIFY(upsert(store, longest).value);
        // The spy started after the first save, so the one signal belongs to the longest id and
        // none came from the refusals.
        QCOMPARE(changed.count(), 1);
        QCOMPARE(secretTool(service, listKey), listText({smb(QStringLiteral("s1")), longest}));
        // Shows that reading the list from outside does notice a change, which gives weight to the
        // comparisons that expect none.
        QVERIFY(before != secretTool(service, listKey));
    }

    void keepsElementsItCannotRead()
    {
        const QString service = uniqueService();
        KeychainStorage keyring(service);
        // The basePath 5 makes the object unreadable. The odd spaces, the unknown key and 2.50
        // would each change if the store parsed the element and wrote it again.
        const QByteArray bad = json("{ 'id' : 'old', 'basePath' : 5, 'future' : {'x':[1, 2.50]} }");
        const MediaConnection a = smb(QStringLiteral("a"), QStringLiteral("A"));
        const MediaConnection b = smb(QStringLiteral("b"), QStringLiteral("B"));
        // Four elements: a, the bad object, a bare 7, and b. The unreadable ones sit between the
        // readable ones so that their places can be checked too.
        const QString stored = QStringLiteral("[ %1,\n  %2 , 7,%3 ]")
                                   .arg(QString::fromUtf8(a.toJsonText()), QString::fromUtf8(bad),
                                        QString::fromUtf8(b.toJsonText()));
        QCOMPARE(QCoro::waitFor(keyring.write(listKey, stored)).status, Status::ok);

        MediaSourceStore store(keyring);
        QSignalSpy changed(&store, &MediaSourceStore::changed);
        // Has to be set up before the load. The test also fails if the warning never comes, and
        // the number in it counts from 1 over all elements, readable or not.
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("\\[servers\\] saved server 2 of 4 is not readable"));
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("\\[servers\\] saved server 3 of 4 is not readable"));
        QCoro::waitFor(store.load());
        QVERIFY(store.loaded());
        QCOMPARE(changed.count(), 1);
        // Listeners see the readable servers only; the other two elements exist just for saving.
        QCOMPARE(idsOf(store.servers()), (QStringList{"a=A", "b=B"}));
        // Untouched until the next save.
        QCOMPARE(secretTool(service, listKey), stored);

        MediaConnection renamed = b;
        renamed.name = QStringLiteral("B2");
        QVERIFY(upsert(store, renamed).value);
        const MediaConnection c = smb(QStringLiteral("c"), QStringLiteral("C"));
        QVERIFY(upsert(store, c).value);
        QCOMPARE(idsOf(store.servers()), (QStringList{"a=A", "b=B2", "c=C"}));
        // Servers are written anew without spaces, while the bad object and the 7 keep their bytes
        // and places. The renamed b stays fourth, and c goes to the end.
        QCOMPARE(secretTool(service, listKey),
                 QStringLiteral("[%1,%2,7,%3,%4]")
                     .arg(QString::fromUtf8(a.toJsonText()), QString::fromUtf8(bad),
                          QString::fromUtf8(renamed.toJsonText()), QString::fromUtf8(c.toJsonText())));
    }

    void setsAsideAListItCannotRead_data()
    {
        QTest::addColumn<QString>("stored");
        // Cut off in the middle, so it does not parse. The next row parses but is not a list, and
        // both must be treated the same way.
        QTest::newRow("not JSON") << QStringLiteral("[{\"id\":\"a\"");
        QTest::newRow("an object") << QStringLiteral("{\"id\":\"a\"}");
    }
    void setsAsideAListItCannotRead()
    {
        QFETCH(QString, stored);
        MemorySecureStorage memory;
        memory.values.insert(listKey, stored);
        MediaSourceStore store(memory);
        QSignalSpy changed(&store, &MediaSourceStore::changed);
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("\\[servers\\] the saved server list is damaged"));
        QCoro::waitFor(store.load());
        // Loaded means that the attempt is over, not that it succeeded; a damaged list counts as
        // an empty one.
        QVERIFY(store.loaded());
        QCOMPARE(changed.count(), 1);
        QVERIFY(store.servers().isEmpty());
        // The copy is the stored text unchanged. Only because it exists may the save below replace
        // the damaged list.
        QCOMPARE(memory.values.value(QStringLiteral("servers_v1.bad")), stored);
        QVERIFY(upsert(store, smb(QStringLiteral("a"))).value);
        QCOMPARE(memory.values.value(listKey), listText({smb(QStringLiteral("a"))}));
        // A later save touches the list key alone and leaves the copy in place.
        QCOMPARE(memory.values.value(QStringLiteral("servers_v1.bad")), stored);

        // With no copy kept, nothing may overwrite it.
        MemorySecureStorage locked;
        locked.values.insert(listKey, stored);
        // Makes the copy under the .bad key fail, which leaves the damaged text in one place only.
        locked.failWrites = Status::unavailable;
        MediaSourceStore refusing(locked);
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("could not be kept aside"));
        QCoro::waitFor(refusing.load());
        // Writes work again before the save is tried, so the refusal must come from the store
        // remembering that no copy was kept.
        locked.failWrites.reset();
        const Saved refused = upsert(refusing, smb(QStringLiteral("a")));
        QVERIFY(refused.refusal);
        QCOMPARE(refused.refusal->kind(), Kind::storage);
        QCOMPARE(locked.values.value(listKey), stored);
    }

    void changesWaitUntilTheListIsRead()
    {
        MemorySecureStorage memory;
        memory.values.insert(listKey, listText({smb(QStringLiteral("a"))}));
        // The stored list is good, but the store cannot see it. If it took that for an empty list,
        // the next save would wipe the server a.
        memory.failReads = Status::unavailable;
        MediaSourceStore store(memory);
        QSignalSpy changed(&store, &MediaSourceStore::changed);
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("\\[servers\\] cannot read the saved servers"));
        QCoro::waitFor(store.load());
        // True after the failed read too, so loaded alone does not say that changes are accepted.
        QVERIFY(store.loaded());
        QCOMPARE(changed.count(), 1);
        QVERIFY(store.servers().isEmpty());

        // Even once storage answers again: only a load clears the refusal.
        memory.failReads.reset();
        const Saved refused = upsert(store, smb(QStringLiteral("b")), QStringLiteral("pw"));
        QVERIFY(refused.refusal);
        QCOMPARE(refused.refusal->kind(), Kind::storage);
        // The status of the failed read is kept and handed to each later change, although storage
        // itself would answer by now.
        QCOMPARE(refused.refusal->status(), Status::unavailable);
        const std::optional<MediaSourceStoreError> notRemoved = removeIn(store, QStringLiteral("a"));
        QVERIFY(notRemoved);
        QCOMPARE(notRemoved->status(), Status::unavailable);
        // Zero writes covers the password as well: it must not be stored for a server that is then
        // refused.
        QCOMPARE(memory.writeCount, 0);
        QCOMPARE(changed.count(), 1);

        QCoro::waitFor(store.load());
        QVERIFY(upsert(store, smb(QStringLiteral("b"))).value);
        // The new server goes behind the one that could not be read before, so nothing was lost in
        // between.
        QCOMPARE(memory.values.value(listKey), listText({smb(QStringLiteral("a")), smb(QStringLiteral("b"))}));

        // A change before the first load reads the list first.
        MediaSourceStore fresh(memory);
        // No load was called on this store. Without reading first it would save a list of c alone
        // and drop a and b.
        QVERIFY(upsert(fresh, smb(QStringLiteral("c"))).value);
        QCOMPARE(idsOf(fresh.servers()), (QStringList{"a=NAS", "b=NAS", "c=NAS"}));
    }

    // A save touches a password key and the list, and either write can be refused. Whichever it
    // is, the test wants both keys, the servers in memory and the signal count back as they were.
    void refusedWriteLeavesMemoryAndStorageAsTheyWere()
    {
        const QString service = uniqueService();
        RefusingStorage storage(service);
        MediaSourceStore store(storage);
        const Saved saved = upsert(store, smb(QStringLiteral("s1")), QStringLiteral("old"));
        QVERIFY(saved.value);
        // Copies taken before the spy and the refusals start; each step below is compared with
        // them.
        const QList<MediaConnection> servers = store.servers();
        const std::optional<QString> list = secretTool(service, listKey);
        QSignalSpy changed(&store, &MediaSourceStore::changed);

        // Captures by reference, so each call looks at the state of that moment. The key of s2 is
        // checked each time, although only one step tries to create it.
        auto unchanged = [&] {
            QCOMPARE(store.servers(), servers);
            QCOMPARE(secretTool(service, listKey), list);
            QCOMPARE(secretTool(service, QStringLiteral("server_secret_s1")), QStringLiteral("old"));
            QCOMPARE(secretTool(service, QStringLiteral("server_secret_s2")), std::nullopt);
            QCOMPARE(changed.count(), 0);
        };

        storage.refuse = QStringList{listKey};
        // One ignored message covers one warning, so it has to be set up again before each refused
        // change.
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("\\[servers\\] cannot save the servers"));
        // Changes the name and the password together: the list is refused, so the keyring must
        // still give "old" afterwards and not "new".
        const Saved newPassword = upsert(store, saved.value->copyWith({.name = QStringLiteral("Other")}),
                                         QStringLiteral("new"));
        QVERIFY(newPassword.refusal);
        QCOMPARE(newPassword.refusal->kind(), Kind::storage);
        unchanged();
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("\\[servers\\] cannot save the servers"));
        // The empty password asks for deletion. With the list refused, the reference stays in it,
        // so the key it names must still hold "old".
        QVERIFY(upsert(store, *saved.value, QString()).refusal);
        unchanged();
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("\\[servers\\] cannot save the servers"));
        // A server that was never saved must leave no password behind under its key.
        QVERIFY(upsert(store, smb(QStringLiteral("s2")), QStringLiteral("p")).refusal);
        unchanged();
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("\\[servers\\] cannot save the servers"));
        // Without a negation this expects a refusal, because removeIn returns the error. The
        // server must keep both its place and its password.
        QVERIFY(removeIn(store, QStringLiteral("s1")));
        unchanged();

        // Now the list could be written and only the password is refused, so this covers the other
        // half of a save and has its own warning.
        storage.refuse = QStringList{QStringLiteral("server_secret_s1")};
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("cannot save the password"));
        QVERIFY(upsert(store, *saved.value, QStringLiteral("new")).refusal);
        unchanged();
    }

    // Each change rewrites the whole list. Had two of them started from the same old list, the
    // later write would undo the earlier one.
    void changesInFlightAllLand()
    {
        const QString service = uniqueService();
        KeychainStorage keyring(service);
        MediaSourceStore store(keyring);
        QVERIFY(upsert(store, smb(QStringLiteral("gone"))).value);

        // Started together: each waits at the keyring while the others start.
        std::optional<MediaSourceStoreError> refusal;
        std::optional<MediaConnection> a, b;
        // A QCoro task starts running when it is called, not when it is awaited, so all three are
        // under way before the first wait. They can share one refusal because none is expected.
        QCoro::Task<bool> first = finishes(store.upsert(smb(QStringLiteral("a")), QStringLiteral("pa")), &refusal, &a);
        QCoro::Task<bool> second = finishes(store.upsert(smb(QStringLiteral("b"))), &refusal, &b);
        QCoro::Task<bool> third = finishesVoid(store.remove(QStringLiteral("gone")), &refusal);
        QVERIFY(QCoro::waitFor(std::move(first)));
        QVERIFY(QCoro::waitFor(std::move(second)));
        QVERIFY(QCoro::waitFor(std::move(third)));
        // Both additions and the removal are there, with a before b as they were started.
        QCOMPARE(idsOf(store.servers()), (QStringList{"a=NAS", "b=NAS"}));
        QCOMPARE(secretTool(service, listKey), listText(store.servers()));
    }

    void readsAndDeletesOnlyTheServersOwnKeys()
    {
        MemorySecureStorage memory;
        // The first two entries stand for data that is not a's: another part of the program and
        // another server. The third is a's own outside password.
        memory.values.insert(QStringLiteral("profiles_v1"), QStringLiteral("iptv secrets"));
        memory.values.insert(QStringLiteral("server_secret_b"), QStringLiteral("b's"));
        memory.values.insert(QStringLiteral("server_secret_a_out"), QStringLiteral("a outside"));
        MediaSourceStore store(memory);

        MediaConnection a = webdav(QStringLiteral("a"), QStringLiteral("https://far.example/"));
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("not its own"));
        // A reference is just text in the list and could name any key in the same storage, so the
        // store compares it with the server's own keys before reading.
        QCOMPARE(QCoro::waitFor(store.password(a.copyWith({.secretRef = QStringLiteral("profiles_v1")}))), std::nullopt);
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("not its own"));
        // The key of another server is refused just like an unrelated one: a may not read the
        // password of b.
        QCOMPARE(QCoro::waitFor(store.password(a.copyWith({.secretRef = QStringLiteral("server_secret_b")}))), std::nullopt);
        QCOMPARE(QCoro::waitFor(store.password(a)), std::nullopt); // no reference: storage not asked
        a.outside->secretRef = QStringLiteral("server_secret_b");
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("not its own"));
        // The same rule holds for the endpoint's reference, and the next lines show it passing
        // once it names a's own outside key.
        QCOMPARE(QCoro::waitFor(store.outsidePassword(a)), std::nullopt);
        a.outside->secretRef = QStringLiteral("server_secret_a_out");
        QCOMPARE(QCoro::waitFor(store.outsidePassword(a)), QStringLiteral("a outside"));

        // Saved with foreign references (as an import could bring them):
        // dropping the endpoint and removing the server leave them alone.
        MediaConnection foreign = a.copyWith({.secretRef = QStringLiteral("profiles_v1")});
        foreign.outside->secretRef = QStringLiteral("server_secret_b");
        // Saving is allowed with foreign references. The rule applies when a password is read or
        // deleted, so the steps below have to keep it on their own.
        QVERIFY(upsert(store, foreign).value);
        // Dropping the endpoint normally deletes its password. The reference names the key of b
        // here, so following it blindly would delete another server's password.
        QVERIFY(upsert(store, foreign.withReach(MediaReach::inside, std::nullopt)).value);
        QCOMPARE(memory.values.value(QStringLiteral("server_secret_b")), QStringLiteral("b's"));
        // Saves the endpoint again, so that the removal below meets both foreign references at
        // once.
        QVERIFY(upsert(store, foreign).value);
        QVERIFY(!removeIn(store, QStringLiteral("a")));
        QCOMPARE(memory.values.value(QStringLiteral("profiles_v1")), QStringLiteral("iptv secrets"));
        QCOMPARE(memory.values.value(QStringLiteral("server_secret_b")), QStringLiteral("b's"));
        QVERIFY(store.servers().isEmpty());

        // An id that is not saved: nothing deleted, the list written again
        // as it was, and listeners told.
        QVERIFY(upsert(store, smb(QStringLiteral("s1")), QStringLiteral("pw")).value);
        // A copy of all stored entries, so the last comparison would notice a deleted password as
        // well as a changed list.
        const auto keys = memory.values;
        const int writes = memory.writeCount;
        QSignalSpy changed(&store, &MediaSourceStore::changed);
        QVERIFY(!removeIn(store, QStringLiteral("nobody")));
        QCOMPARE(changed.count(), 1);
        // Exactly one write: the list. An unknown id is no error, and callers get the same signal
        // as for a removal that found its server.
        QCOMPARE(memory.writeCount, writes + 1);
        QCOMPARE(memory.values, keys);
    }
};

// Waiting for tasks and running secret-tool need an application object with an event loop, but no
// windows.
ZELVO_TEST_GUILESS_MAIN(MediaSourceStoreTest)

#include "tst_mediasourcestore.moc"
} // namespace tst_mediasourcestore
