// Applying a handoff into the real stores (accounts and saved servers in
// the session's keyring, settings in a private support folder, the real
// adult lock), and building one from them: nothing is duplicated, a
// received secret reference is never followed, and passwords travel only
// in their own fields.
#include "data/jsonfile.h"
#include "data/securestorage.h"
#include "data/servers/mediasourcestore.h"
#include "data/settings/settingsstore.h"
#include "features/adult/adultlock.h"
#include "features/handoff/handoffapply.h"
#include "features/handoff/handoffbuild.h"
#include "features/mediasources/mediasourceservice.h"
#include "state/appstate.h"
#include "state/deviceidentity.h"
#include "support/testenv.h"
#include "support/testmain.h"

#include <QCborArray>
#include <QDateTime>
#include <QFile>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTest>

// Its own namespace: the files of a test folder compile together.
namespace tst_handoffapply {

using namespace zelvo;

namespace {

// The millisecond clock separates one run from the next and the counter separates two calls within
// the same millisecond, so each keyring starts without entries left by an earlier test.
QString uniqueService()
{
    static int n = 0;
    return QStringLiteral("zelvo-test-handoff-%1-%2").arg(QDateTime::currentMSecsSinceEpoch()).arg(++n);
}

// The session's keyring, with the account list's writes failing on demand.
class Keyring : public SecureStorage {
public:
    // Built with a fresh service name for each Keyring, so the entries that one test writes are
    // not found by the next.
    KeychainStorage real{uniqueService()};
    bool failProfiles = false;
    QCoro::Task<Result> read(QString key) override { co_return co_await real.read(key); }
    QCoro::Task<Result> write(QString key, QString value) override
    {
        // The failure comes back as a status, not as an exception, and only for writes of this one
        // key. Reads, removals and the server and PIN entries still reach the real keyring.
        if (failProfiles && key == QLatin1String("profiles_v1"))
            co_return Result{Status::unavailable, {}, QStringLiteral("locked")};
        co_return co_await real.write(key, value);
    }
    QCoro::Task<Result> remove(QString key) override { co_return co_await real.remove(key); }
};

// Single quotes stand for JSON's double quotes to keep the literals below readable, so no literal
// may hold an apostrophe. The decoded result is dereferenced unchecked: malformed JSON is an error
// in the test itself. Value types survive, so 'port':'445' stays a string while 'port':445 is a
// number.
QCborMap cbor(const char *json)
{
    return JsonFile::decode(QByteArray(json).replace('\'', '"'))->toMap();
}

// The two trailing fields, guide address and user agent, stay empty here; the playlist accounts in
// the tests are spelled out in full because they use them.
HandoffAccount xtream(const QString &url, const QString &user, const QString &password, const QString &name = {})
{
    return HandoffAccount{ProfileKind::xtream, name, url, user, password, {}, {}};
}

// Passwords sit beside the connection map, not in it. Leaving one out means that none was sent,
// which differs from sending an empty one, and the matching tests rely on this to see a stored
// password kept.
HandoffMedia server(const char *conn, std::optional<QString> password = std::nullopt,
                    std::optional<QString> outsidePassword = std::nullopt)
{
    return HandoffMedia{cbor(conn), std::move(password), std::move(outsidePassword)};
}

// Fills only the session id and the accounts. Settings, servers, adult part and active index stay
// at their defaults until a test sets them, so each test shows the effect of the parts it names.
HandoffPayload payloadOf(QList<HandoffAccount> accounts)
{
    HandoffPayload payload;
    payload.sid = QStringLiteral("AbCdEfGhIjKlMn_-");
    payload.accounts = std::move(accounts);
    return payload;
}

const QString kClosed = QStringLiteral("http://127.0.0.1:9");
// A valid PIN record (salt 32 hex digits, hash 64).
const char *kPin = "{'salt':'00112233445566778899aabbccddeeff','hash':'"
                   "aa00aa00aa00aa00aa00aa00aa00aa00aa00aa00aa00aa00aa00aa00aa00aa00','rounds':10000}";

} // namespace

// Each test slot runs between init() and cleanup(), which replace the process-wide instances, so
// no slot depends on what another one stored. The helpers block until the coroutine they start has
// finished, and the checks after them therefore see the final state.
class HandoffApplyTest : public QObject {
    Q_OBJECT
private:
    std::unique_ptr<test::SupportDir> _dir;
    // Not owned: SecureStorage holds the object from init() to cleanup(), and this pointer is kept
    // to reach failProfiles and to read raw entries.
    Keyring *_keyring = nullptr;
    // Refers to the keyring that SecureStorage owns, so it has to go before that instance is
    // replaced.
    std::unique_ptr<MediaSourceStore> _servers;

    // Looked up at each call instead of being kept, because init() installs a new AppState for
    // every test.
    AppState &state() { return AppState::instance(); }
    ProfileStore &profiles() { return state().profiles(); }
    SettingsStore &settings() { return state().settings(); }

    static void apply(const HandoffPayload &payload, bool open, MediaSourceStore *media)
    {
        QCoro::waitFor(applyHandoff(payload, open, media));
    }
    void apply(const HandoffPayload &payload, bool open = false) { apply(payload, open, _servers.get()); }

    // Reads the entry beneath the stores, so a test can check what was really written and not what
    // a store holds in memory. Every result that is not ok, a missing entry included, comes back
    // as nullopt.
    std::optional<QString> keyring(const QString &key)
    {
        const SecureStorage::Result read = QCoro::waitFor(_keyring->read(key));
        return read.ok() ? std::optional<QString>(read.value) : std::nullopt;
    }

    // The id must exist, as the result is dereferenced unchecked. The caller gets a copy, so it
    // has to call again after another apply to see the new state.
    MediaConnection saved(const QString &id) { return *_servers->byId(id); }

    // Seeds a server as if it had been saved earlier on this device, by the store's own upsert, so
    // its password lands in the keyring as usual.
    MediaConnection savedAt(const char *conn, std::optional<QString> password)
    {
        return QCoro::waitFor(_servers->upsert(*MediaConnection::fromJson(cbor(conn)), std::move(password)));
    }

private Q_SLOTS:
    // An empty string means that the session bus was found; otherwise the comparison prints the
    // reason. A failure here makes Qt Test skip all the test slots, which could not use the
    // keyring anyway.
    void initTestCase() { QCOMPARE(test::missingSessionBus(), QString()); }

    void init()
    {
        // The support folder and the keyring are in place before AppState is created and
        // initialised, so that it starts on this test's own storage.
        _dir = std::make_unique<test::SupportDir>();
        auto keyring = std::make_unique<Keyring>();
        // Taken before the move below, which leaves the unique_ptr empty.
        _keyring = keyring.get();
        SecureStorage::setInstanceForTest(std::move(keyring));
        AdultLock::resetInstanceForTest();
        DeviceIdentity::setInstance(nullptr);
        AppState::setInstanceForTest(std::make_unique<AppState>());
        QCoro::waitFor(state().init());
        QVERIFY(state().hasSettings());
        // Nothing may reach the network: accounts point at a closed port and
        // opening refreshes nothing.
        settings().setAutoRefreshOnOpen(false);
        // The lock was reset above and is loaded from the new keyring, so every test begins
        // without a PIN.
        QCoro::waitFor(AdultLock::instance().load());
        // Most tests hand this store to the apply directly; only build() sets up a
        // MediaSourceService.
        _servers = std::make_unique<MediaSourceStore>(*_keyring);
        QCoro::waitFor(_servers->load());
    }

    void cleanup()
    {
        // Takes things down from the users to what they use: first the store that refers to the
        // keyring, then the shared instances, then the keyring itself, and the folder last.
        _servers.reset();
        MediaSourceService::setInstanceForTest(nullptr);
        AppState::setInstanceForTest(nullptr);
        AdultLock::resetInstanceForTest();
        DeviceIdentity::setInstance(nullptr);
        SecureStorage::setInstanceForTest(nullptr);
        _keyring = nullptr;
        _dir.reset();
    }

    // A payload applied twice leaves both stores as they were after the
    // first time, byte for byte, with the same ids.
    void sameTwiceChangesNothing()
    {
        // The payload mixes the cases that could drift on a second run: an account without a name,
        // a playlist with guide and user agent, and a server with both an inside and an outside
        // password.
        HandoffPayload payload = payloadOf({xtream(kClosed, "anna", "pw", "Home"),
                                            HandoffAccount{ProfileKind::m3u, {}, "http://127.0.0.1:9/list.m3u", {}, {}, "http://127.0.0.1:9/g.xml", "UA/2"}});
        payload.settings = cbor("{'theme':'light','sort_live':2}");
        payload.media = QList<HandoffMedia>{
            server("{'id':'nas1','name':'NAS','type':'smb','host':'nas.local','port':445,'share':'media','username':'u'}", "smbpw"),
            server("{'id':'dav1','type':'webdav','host':'dav.local','port':80,'outside':{'url':'https://dav.example.com/','username':'o'},'reach':'both'}",
                   "davpw", "outpw")};
        apply(payload);
        // Pending settings have to be on disk before the snapshot reads settings.json, or the two
        // snapshots could differ by timing alone.
        QVERIFY(QCoro::waitFor(settings().flush()));
        const auto snapshot = [this] {
            QStringList keys{QStringLiteral("profiles_v1"), QStringLiteral("servers_v1")};
            for (const MediaConnection &c : _servers->servers())
                keys << MediaSourceStore::secretKey(c.id) << MediaSourceStore::outsideSecretKey(c.id);
            QStringList values;
            for (const QString &key : keys)
                values << key + u'=' + keyring(key).value_or(QStringLiteral("<none>"));
            QFile file(_dir->file(QStringLiteral("settings.json")));
            file.open(QIODevice::ReadOnly);
            values << QString::fromUtf8(file.readAll());
            return values;
        };
        const QStringList first = snapshot();
        QCOMPARE(profiles().profiles().size(), 2);
        QCOMPARE(_servers->servers().size(), 2);
        QCOMPARE(keyring(QStringLiteral("server_secret_dav1_out")), std::optional<QString>(QStringLiteral("outpw")));
        QCOMPARE(saved(QStringLiteral("dav1")).reach, MediaReach::both);
        QCOMPARE(profiles().profiles().at(1).name(), QStringLiteral("127.0.0.1")); // no name: the host

        // Created after the first apply, so it counts the second one alone. Zero signals show that
        // the account list was not even saved again with equal content.
        QSignalSpy profileWrites(&profiles(), &ProfileStore::changed);
        apply(payload);
        QVERIFY(QCoro::waitFor(settings().flush()));
        QCOMPARE(profileWrites.count(), 0);
        QCOMPARE(snapshot(), first);
    }

    // Accounts meet by kind, server address and user: scheme and host case,
    // the default port and a pasted API tail do not matter.
    void accountsMatchByKey()
    {
        QCoro::waitFor(profiles().upsert(Profile(QStringLiteral("a1"), QStringLiteral("Mine"), QStringLiteral("http://host"),
                                                 QStringLiteral("anna"), QStringLiteral("old"))));
        // The address loses its scheme, default port and API tail, its host goes to lower case and
        // the user name is trimmed. That gives xtream|host|anna, the key of the stored account a1,
        // so the password is updated in place and no second account appears.
        apply(payloadOf({xtream(QStringLiteral("HTTP://Host:80/player_api.php"), QStringLiteral(" anna "), QStringLiteral("new"))}));
        QCOMPARE(profiles().profiles().size(), 1);
        const Profile merged = profiles().profiles().at(0);
        QCOMPARE(merged.id(), QStringLiteral("a1"));
        QCOMPARE(merged.name(), QStringLiteral("Mine")); // no name sent: the stored one stays
        QCOMPARE(merged.password(), QStringLiteral("new"));
        QCOMPARE(handoffAccountKey(ProfileKind::xtream, QStringLiteral("HTTP://Host:80/player_api.php"), QStringLiteral(" anna ")),
                 QStringLiteral("xtream|host|anna"));
        // A playlist key has no user part and keeps more of the address: blanks go and the scheme
        // is lowered, but the host stays "L" and the path is untouched.
        QCOMPARE(handoffAccountKey(ProfileKind::m3u, QStringLiteral(" HTTP://L/list.m3u"), QString()),
                 QStringLiteral("m3u|http://L/list.m3u"));
    }

    // Two received accounts with one key end as one (the later wins), under
    // one new "p" id; a playlist account keeps its own guide and user agent
    // when none arrive.
    void duplicatesAndPlaylistFields()
    {
        QCoro::waitFor(profiles().upsert(Profile(QStringLiteral("m1"), QStringLiteral("List"), QStringLiteral("http://127.0.0.1:9/l.m3u"),
                                                 {}, {}, ProfileKind::m3u, QStringLiteral("http://g/epg.xml"), QStringLiteral("UA/1"))));
        // The trailing slash does not make a second key, so both bob entries meet. With the stored
        // playlist, which the third entry matches, three received accounts end as two stored ones.
        apply(payloadOf({xtream(kClosed, "bob", "one", "First"), xtream(kClosed + u'/', "bob", "two", "Second"),
                         HandoffAccount{ProfileKind::m3u, QStringLiteral("Renamed"), "http://127.0.0.1:9/l.m3u", {}, {}, {}, {}}}));
        const QList<Profile> stored = profiles().profiles();
        QCOMPARE(stored.size(), 2);
        // The matched playlist keeps its place at the front and the new account follows it, which
        // is why the checks go by position.
        QCOMPARE(stored.at(0).epg(), std::optional<QString>(QStringLiteral("http://g/epg.xml")));
        QCOMPARE(stored.at(0).ua(), std::optional<QString>(QStringLiteral("UA/1")));
        QCOMPARE(stored.at(0).name(), QStringLiteral("Renamed"));
        // Anchored at both ends: the whole id must be "p" and at least 13 digits.
        QVERIFY(QRegularExpression(QStringLiteral("\\Ap\\d{13,}\\z")).match(stored.at(1).id()).hasMatch());
        QCOMPARE(stored.at(1).name(), QStringLiteral("Second"));
        QCOMPARE(stored.at(1).password(), QStringLiteral("two"));
    }

    // A failing account store stops the apply before settings are touched.
    void accountFailureStops()
    {
        // Set only after init(), so the start of the app state is not affected.
        _keyring->failProfiles = true;
        HandoffPayload payload = payloadOf({xtream(kClosed, "anna", "pw")});
        payload.settings = cbor("{'theme':'light'}");
        // The exception is caught inside a coroutine of its own and turned into a bool, so the
        // task given to waitFor ends normally. The payload is taken by value and therefore lives
        // in the coroutine's frame across the await.
        const bool threw = QCoro::waitFor([](HandoffPayload p, MediaSourceStore *media) -> QCoro::Task<bool> {
            try {
                co_await applyHandoff(std::move(p), false, media);
            } catch (const std::exception &) {
                co_return true;
            }
            co_return false;
        }(payload, _servers.get()));
        QVERIFY(threw);
        // The payload asked for light; the untouched store still answers black.
        QCOMPARE(settings().themeVariant(), AppThemeVariant::black);
    }

    // Servers: a match keeps its id, reference and password; a taken id
    // gets a new one; a sent reference is never followed; an http outside
    // address is dropped.
    void servers()
    {
        savedAt("{'id':'s1','name':'Box','type':'smb','host':'NAS.local','port':445,'share':'m','username':'u'}", "keep-me");
        savedAt("{'id':'victim','type':'ftp','host':'ftp.local','port':21}", "victim-pass");
        HandoffPayload payload = payloadOf({});
        // In order: a match for s1 despite another id and host case, a different server that
        // claims the id s1, one that names another entry's secret, one with a plain http outside
        // address, one with a blank host, and one whose port is a string.
        payload.media = QList<HandoffMedia>{
            server("{'id':'other','name':'Box 2','type':'smb','host':'nas.LOCAL','port':445,'share':'m','username':'u'}"),
            server("{'id':'s1','type':'webdav','host':'dav.local','port':8080}"),
            server("{'id':'fresh','type':'webdav','host':'new.local','port':80,'secretRef':'server_secret_victim',"
                   "'outside':{'url':'https://x.example.com','secretRef':'server_secret_victim'}}"),
            server("{'id':'plain','type':'webdav','host':'p.local','outside':{'url':'http://p.example.com'},'reach':'outside'}", "pp"),
            server("{'id':'nohost','type':'smb','host':'   '}", "x"),
            server("{'id':'badport','type':'smb','host':'b.local','port':'445'}", "x"),
        };
        // Called directly for its count. Of the six entries the last two are rejected, and the one
        // merged into s1 counts as imported, which leaves 4.
        QCOMPARE(QCoro::waitFor(_importServers(*payload.media, _servers.get())), 4);

        const MediaConnection matched = saved(QStringLiteral("s1"));
        QCOMPARE(matched.name, QStringLiteral("Box 2"));
        QCOMPARE(matched.host, QStringLiteral("nas.LOCAL"));
        // The matching entry came without a password, so the stored one has to survive the new
        // name and host spelling.
        QCOMPARE(QCoro::waitFor(_servers->password(matched)), std::optional<QString>(QStringLiteral("keep-me")));

        const QList<MediaConnection> all = _servers->servers();
        // Two servers were there and three are new, since the match adds none. New ones are
        // appended in the order received, so the renamed server is at index 2.
        QCOMPARE(all.size(), 5);
        const MediaConnection renamed = all.at(2);
        QCOMPARE(renamed.host, QStringLiteral("dav.local"));
        QVERIFY2(QRegularExpression(QStringLiteral("\\Asrv[0-9a-z]+h0\\z")).match(renamed.id).hasMatch(), qPrintable(renamed.id));

        const MediaConnection crafted = saved(QStringLiteral("fresh"));
        // Both levels are checked, as the connection and its outside part each carried a
        // reference. No password was sent with this entry either, so both lookups must find
        // nothing.
        QCOMPARE(crafted.secretRef, QString());
        QCOMPARE(crafted.outside->secretRef, QString());
        QCOMPARE(QCoro::waitFor(_servers->password(crafted)), std::nullopt);
        QCOMPARE(QCoro::waitFor(_servers->outsidePassword(crafted)), std::nullopt);
        QCOMPARE(keyring(QStringLiteral("server_secret_victim")), std::optional<QString>(QStringLiteral("victim-pass")));

        const MediaConnection inside = saved(QStringLiteral("plain"));
        QCOMPARE(inside.outside, std::nullopt);
        // The entry asked for 'outside', but without an outside address only the inside one is
        // left to use.
        QCOMPARE(inside.reach, MediaReach::inside);
        QCOMPARE(keyring(QStringLiteral("server_secret_plain")), std::optional<QString>(QStringLiteral("pp")));
    }

    void sameServerRules()
    {
        const auto conn = [](const char *json) { return *MediaConnection::fromJson(cbor(json)); };
        // For dlna the udn decides when both sides have one: equal values match across different
        // hosts, and different values do not match. Without it the host is compared, ignoring
        // case.
        QVERIFY(_sameServer(conn("{'type':'dlna','host':'a','udn':'uuid:1'}"), conn("{'type':'dlna','host':'b','udn':'uuid:1'}")));
        QVERIFY(!_sameServer(conn("{'type':'dlna','host':'a','udn':'uuid:1'}"), conn("{'type':'dlna','host':'b','udn':'uuid:2'}")));
        QVERIFY(_sameServer(conn("{'type':'dlna','host':'a'}"), conn("{'type':'dlna','host':'A'}")));
        QVERIFY(!_sameServer(conn("{'type':'smb','host':'a'}"), conn("{'type':'ftp','host':'a'}")));
        // An empty share counts as no share, while a base path or a port on one side only makes
        // two servers.
        QVERIFY(_sameServer(conn("{'type':'smb','host':'a','share':''}"), conn("{'type':'smb','host':'a'}")));
        QVERIFY(!_sameServer(conn("{'type':'smb','host':'a','basePath':'/x'}"), conn("{'type':'smb','host':'a'}")));
        QVERIFY(!_sameServer(conn("{'type':'smb','host':'a','port':1445}"), conn("{'type':'smb','host':'a'}")));
    }

    // An outside password is kept only for the same outside address.
    void outsideReference()
    {
        QCoro::waitFor(_servers->upsert(*MediaConnection::fromJson(cbor(
                                            "{'id':'d1','type':'webdav','host':'dav','port':80,'outside':{'url':'https://a.example.com'},'reach':'both'}")),
                                        QStringLiteral("in"), QStringLiteral("out")));
        // Carries neither an id nor passwords, so d1 is found by its type, host and port, and
        // whatever password remains afterwards is the stored one.
        HandoffPayload same = payloadOf({});
        same.media = QList<HandoffMedia>{server("{'type':'webdav','host':'dav','port':80,'outside':{'url':'https://a.example.com'},'reach':'both'}")};
        apply(same);
        QCOMPARE(QCoro::waitFor(_servers->outsidePassword(saved(QStringLiteral("d1")))), std::optional<QString>(QStringLiteral("out")));
        HandoffPayload moved = payloadOf({});
        moved.media = QList<HandoffMedia>{server("{'type':'webdav','host':'dav','port':80,'outside':{'url':'https://b.example.com'},'reach':'both'}")};
        apply(moved);
        // The server is still d1, because the outside address is not part of the match. Its inside
        // password stays, but the one saved for a.example.com must not pass to b.example.com.
        QCOMPARE(saved(QStringLiteral("d1")).outside->url, QStringLiteral("https://b.example.com"));
        QCOMPARE(QCoro::waitFor(_servers->outsidePassword(saved(QStringLiteral("d1")))), std::nullopt);
        QCOMPARE(QCoro::waitFor(_servers->password(saved(QStringLiteral("d1")))), std::optional<QString>(QStringLiteral("in")));
    }

    // "mergeChannels" turned off while on, with an account open: one
    // rebuild; already off: none.
    void mergeChannelsRebuilds()
    {
        const Profile open(QStringLiteral("o1"), QStringLiteral("Open"), kClosed, QStringLiteral("u"), QStringLiteral("p"));
        QCoro::waitFor(profiles().upsert(open));
        QCoro::waitFor(state().openProfile(open));
        QVERIFY(state().profile());
        // The account check at the closed port ends in an error; a rebuild
        // needs only that nothing is loading or refreshing.
        QTRY_VERIFY(state().loadPhase() == AppState::LoadPhase::idle || state().loadPhase() == AppState::LoadPhase::error);
        // Counts entries into loadingCache, the phase with which a rebuild begins. It is connected
        // only after the first load has settled, so opening the account is not counted.
        int rebuilds = 0;
        connect(&state(), &AppState::loadPhaseChanged, this, [&] {
            if (state().loadPhase() == AppState::LoadPhase::loadingCache)
                ++rebuilds;
        });
        HandoffPayload payload = payloadOf({});
        payload.settings = cbor("{'mergeChannels':false}");
        apply(payload, true);
        QCOMPARE(settings().mergeChannels(), false);
        QTRY_COMPARE(rebuilds, 1);
        QTRY_VERIFY(state().loadPhase() != AppState::LoadPhase::loadingCache);
        apply(payload, true);
        // That nothing happens can only be seen by letting the event loop run for a while; a
        // rebuild started late would still raise the count here.
        QTest::qWait(200);
        QCOMPARE(rebuilds, 1);
        QCOMPARE(state().profile()->id(), QStringLiteral("o1"));
    }

    // The active account is opened; without one, the first, but only when
    // nothing is open.
    void opening()
    {
        // Same address, different users: two keys, so both accounts are kept.
        HandoffPayload payload = payloadOf({xtream(kClosed, "a", "p", "A"), xtream(kClosed, "b", "p", "B")});
        apply(payload, true);
        QCOMPARE(state().profile()->name(), QStringLiteral("A"));
        // The index counts from zero in the payload's own account list, so 1 is B, which replaces
        // the open A.
        payload.active = 1;
        apply(payload, true);
        QCOMPARE(state().profile()->name(), QStringLiteral("B"));
        payload.active.reset();
        payload.accounts = {xtream(kClosed, "c", "p", "C")};
        // C is stored but not opened, as B is already open. That gives three accounts, since A and
        // B were matched and not added again on the second apply.
        apply(payload, true);
        QCOMPARE(state().profile()->name(), QStringLiteral("B"));
        QCOMPARE(profiles().profiles().size(), 3);
    }

    // The PIN record only when none is set; "hideAdultWatched" only raised.
    void adultPart()
    {
        AdultLock &lock = AdultLock::instance();
        HandoffPayload payload = payloadOf({});
        // Salt and hash have two digits each, far short of a valid record. The apply goes on
        // without an exception, and the false flag does not lower the setting, which is still
        // true.
        payload.adult = HandoffAdult{cbor("{'salt':'00','hash':'11','rounds':10000}"), false};
        apply(payload);
        QVERIFY(!lock.hasPin()); // refused by the lock's own checks
        QCOMPARE(settings().hideAdultWatched(), true);

        payload.adult = HandoffAdult{cbor(kPin), false};
        apply(payload);
        QVERIFY(lock.hasPin());
        QCOMPARE(*lock.pinRecord(), cbor(kPin).toJsonObject());
        QCOMPARE(keyring(QStringLiteral("adult_pin_v1")).has_value(), true);

        // Differs from the stored record in its salt alone and keeps the valid length, so the PIN
        // already set is the only reason for it to be ignored.
        QCborMap other = cbor(kPin);
        other.insert(QLatin1String("salt"), QStringLiteral("ffeeddccbbaa99887766554433221100"));
        payload.adult = HandoffAdult{other, true};
        // Lowered by hand first, so that the raise by the payload's true flag can be seen.
        settings().setHideAdultWatched(false);
        apply(payload);
        QCOMPARE(*lock.pinRecord(), cbor(kPin).toJsonObject());
        QCOMPARE(settings().hideAdultWatched(), true);
    }

    // What this device sends: the settings it may, passwords only in their
    // fields, and no secret reference anywhere.
    void build()
    {
        // buildHandoffPayload takes no store as an argument, so the servers to send have to be in
        // the shared service, not in _servers.
        MediaSourceService::setInstanceForTest(std::make_unique<MediaSourceService>());
        MediaSourceStore &store = MediaSourceService::instance().store();
        QCoro::waitFor(store.upsert(*MediaConnection::fromJson(cbor(
                                        "{'id':'d1','type':'webdav','host':'dav','port':80,'outside':{'url':'https://a.example.com','username':'o'},'reach':'both'}")),
                                    QStringLiteral("in-pass"), QStringLiteral("out-pass")));
        QCoro::waitFor(store.upsert(*MediaConnection::fromJson(cbor("{'id':'f1','type':'ftp','host':'ftp','port':21}"))));
        settings().setBackdrop(AppBackdrop::image);
        settings().setSort(QStringLiteral("live"), SortMode::za);
        settings().setThemeVariant(AppThemeVariant::dark);
        const Profile home(QStringLiteral("h1"), QStringLiteral("Home"), kClosed, QStringLiteral("u"), QStringLiteral("p"));
        const Profile list(QStringLiteral("l1"), QStringLiteral("List"), QStringLiteral("http://l/u.m3u"), {}, {}, ProfileKind::m3u);

        // The open account is the second in the list passed in, so the payload's active index must
        // be 1.
        const HandoffPayload payload = QCoro::waitFor(
            buildHandoffPayload({home, list}, list, true, QStringLiteral("phone"), true, true, QStringLiteral("AbCdEfGhIjKlMn_-")));
        QCOMPARE(payload.active, std::optional<int>(1));
        // The payload expires 600 seconds after it is built; two seconds of slack cover the clock
        // moving on between the build and this check.
        QVERIFY(qAbs(payload.exp - (QDateTime::currentSecsSinceEpoch() + 600)) <= 2);
        QCOMPARE(payload.platform, QStringLiteral("windows")); // the identity has not started
        QCOMPARE(payload.app, QStringLiteral("1.0.1+28"));
        QCOMPARE(payload.device, std::optional<QString>(QStringLiteral("phone")));
        // A backdrop of image is left out, while glow is sent in the second build below. An
        // omdbKey that is not set is left out as well, not sent empty.
        QVERIFY(!payload.settings.contains(QLatin1String("backdrop")));
        QVERIFY(!payload.settings.contains(QLatin1String("omdbKey")));
        QCOMPARE(payload.settings.value(QLatin1String("theme")).toString(), QStringLiteral("dark"));
        QCOMPARE(payload.settings.value(QLatin1String("sort_live")).toInteger(), qint64(SortMode::za));
        // No PIN is set, so the record is absent and only the hide flag travels.
        QCOMPARE(payload.adult, (HandoffAdult{std::nullopt, true}));
        QCOMPARE(payload.media->size(), 2);
        QCOMPARE(payload.media->at(0).password, std::optional<QString>(QStringLiteral("in-pass")));
        QCOMPARE(payload.media->at(0).outsidePassword, std::optional<QString>(QStringLiteral("out-pass")));
        QCOMPARE(payload.media->at(1).password, std::nullopt);
        // Compared as encoded text, so any extra field in the outside part, such as its secret
        // reference, would fail the check.
        QCOMPARE(JsonFile::encode(payload.media->at(0).conn.value(QLatin1String("outside"))),
                 QByteArray("{\"url\":\"https://a.example.com\",\"username\":\"o\"}"));
        const QByteArray text = payload.encode();
        QVERIFY(!text.contains("secretRef"));
        // A count of one shows that each password is present in its own field and was not also
        // copied into the connection map.
        QCOMPARE(text.count("in-pass"), 1);
        QCOMPARE(text.count("out-pass"), 1);

        settings().setOmdbKey(QStringLiteral("abc123"));
        settings().setBackdrop(AppBackdrop::glow);
        // With no open account the active index is absent. Parts that were not asked for are
        // absent too, not empty, so a receiver can tell "not sent" from "sent with nothing in it".
        const HandoffPayload again = QCoro::waitFor(buildHandoffPayload({home}, std::nullopt, false, std::nullopt, false, true, "s"));
        QCOMPARE(again.settings.value(QLatin1String("omdbKey")).toString(), QStringLiteral("abc123"));
        QCOMPARE(again.settings.value(QLatin1String("backdrop")).toString(), QStringLiteral("glow"));
        QCOMPARE(again.active, std::nullopt);
        QCOMPARE(again.media, std::nullopt);
        QCOMPARE(again.adult, std::nullopt);
    }
};

ZELVO_TEST_MAIN(HandoffApplyTest)

#include "tst_handoffapply.moc"
} // namespace tst_handoffapply
