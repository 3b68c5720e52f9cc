// The television's home-server backend on a store in memory: what the
// screens see of saved servers, how typed and found servers are saved and
// edited, the reach rules, and the answers for a server no longer saved.
#include "data/securestorage.h"
#include "data/servers/mediasourcestore.h"
#include "features/mediasources/mediasourceservice.h"
#include "support/homenet/awaited.h"
#include "support/testmain.h"
#include "tv/media/tvmediaadapter.h"

#include <QTest>
#include <stdexcept>

namespace tst_tvmediaadapter {

using namespace zelvo;
using test::awaited;

// The message of the error a call throws; empty when it throws none.
template <typename F>
QString errorOf(F &&f)
{
    try {
        f();
    } catch (const TvFileActionException &error) {
        return error.toString();
    } catch (const std::exception &error) {
        return QString::fromUtf8(error.what());
    }
    return {};
}

class TvMediaAdapterTest : public QObject {
    Q_OBJECT

    MemorySecureStorage _storage;
    std::unique_ptr<MediaSourceService> _service;
    std::unique_ptr<TvMediaAdapter> _adapter;

    MediaSourceStore &store() { return _service->store(); }
    TvMediaAdapter &adapter() { return *_adapter; }

    void fresh(TvMediaAdapter::AutodetectFactory autodetect = {})
    {
        _adapter.reset();
        _service = std::make_unique<MediaSourceService>(std::make_unique<MediaSourceStore>(_storage));
        _adapter = std::make_unique<TvMediaAdapter>(*_service, std::move(autodetect));
        awaited(adapter().loadConnections());
    }

    MediaConnection saved(MediaSourceType type, QString name, QString host, int port)
    {
        MediaConnection c = MediaSourceService::blank(type);
        c.name = std::move(name);
        c.host = std::move(host);
        c.port = port;
        return awaited(store().upsert(c));
    }

    TvServerConnection tv(const MediaConnection &c) { return TvMediaAdapter::_toConn(c); }

private slots:
    void init()
    {
        _storage.values.clear();
        fresh();
    }

    void connectionsShowTheSavedServersInOrder()
    {
        MediaConnection nameless = saved(MediaSourceType::smb, QString(), QStringLiteral("nas.home"), 445);
        MediaConnection dav = MediaSourceService::blank(MediaSourceType::webdav);
        dav.name = QStringLiteral("Cloud");
        dav.host = QStringLiteral("10.0.0.5");
        dav.username = QStringLiteral("ann");
        dav = awaited(store().upsert(dav.withReach(MediaReach::both,
                                                   RemoteEndpoint {"https://h:443/dav/", QStringLiteral("out"), {}}),
                                     QStringLiteral("in-pw"), QStringLiteral("out-pw")));
        // An outside reach without an endpoint reads as inside.
        MediaConnection plain = saved(MediaSourceType::ftp, QStringLiteral("Box"), QStringLiteral("10.0.0.9"), 21);

        // A second run reads what the first saved, and loads only once.
        fresh();
        _storage.values.insert(QString(MediaSourceStore::storageKey), QStringLiteral("[]"));
        awaited(adapter().loadConnections());
        const QList<TvServerConnection> list = adapter().connections();
        QCOMPARE(list.size(), 3);
        QCOMPARE(list[0].name, QStringLiteral("nas.home"));
        QCOMPARE(list[0].kind, TvServerKind::smb);
        QCOMPARE(list[0].outsideUrl, std::nullopt);
        QCOMPARE(list[1].name, QStringLiteral("Cloud"));
        QCOMPARE(list[1].reach, TvServerReach::both);
        QCOMPARE(list[1].outsideUrl, QStringLiteral("h/dav/"));
        QCOMPARE(list[1].outsideUser, QStringLiteral("out"));
        QCOMPARE(list[1].user, QStringLiteral("ann"));
        QCOMPARE(list[2].id, plain.id);
        QCOMPARE(list[2].reach, TvServerReach::inside);
    }

    void addManualCleansTheTypedValues()
    {
        const TvServerConnection dav = awaited(adapter().addManual(
            {TvServerKind::webdav, QStringLiteral("  "), QStringLiteral(" nas "), 443, QStringLiteral(" ann "),
             QStringLiteral("secret"), QStringLiteral(" ")}));
        const MediaConnection stored = *store().byId(dav.id);
        QCOMPARE(stored.name, QStringLiteral("nas"));
        QCOMPARE(stored.host, QStringLiteral("nas"));
        QCOMPARE(stored.username, QStringLiteral("ann"));
        QCOMPARE(stored.share, std::nullopt);
        QVERIFY(stored.secure);
        QCOMPARE(awaited(store().password(stored)), QStringLiteral("secret"));

        // Not 443, a blank password: not secure, nothing stored.
        const TvServerConnection ftp = awaited(adapter().addManual(
            {TvServerKind::webdav, QStringLiteral("B"), QStringLiteral("b"), 8443, QStringLiteral("u"),
             QStringLiteral("  "), std::nullopt}));
        QVERIFY(!store().byId(ftp.id)->secure);
        QVERIFY(!_storage.values.contains(MediaSourceStore::secretKey(ftp.id)));
    }

    void updateFollowsTheFieldRules()
    {
        MediaConnection c = MediaSourceService::blank(MediaSourceType::webdav);
        c.name = QStringLiteral("Old");
        c.host = QStringLiteral("10.0.0.5");
        c.port = 8080;
        c.basePath = QStringLiteral("/dav");
        c.domain = QStringLiteral("HOME");
        c.username = QStringLiteral("ann");
        c.secure = true;
        c.descUrl = QStringLiteral("http://10.0.0.5/desc.xml");
        c.udn = QStringLiteral("uuid:1");
        c = awaited(store().upsert(c.withReach(MediaReach::outside, RemoteEndpoint {"https://out.example/", {}, {}}),
                                   QStringLiteral("pw"), QStringLiteral("opw")));
        const QString secretRef = c.secretRef;
        const std::optional<RemoteEndpoint> endpoint = c.outside;

        // Same endpoint, blank password: secure, description and password kept.
        awaited(adapter().update(tv(c), {TvServerKind::webdav, QStringLiteral(" New "), QStringLiteral("10.0.0.5"),
                                         8080, QStringLiteral("ann"), QStringLiteral(" "), std::nullopt}));
        MediaConnection s = *store().byId(c.id);
        QCOMPARE(s.name, QStringLiteral("New"));
        QVERIFY(s.secure);
        QCOMPARE(s.descUrl, c.descUrl);
        QCOMPARE(awaited(store().password(s)), QStringLiteral("pw"));

        // Another host: secure and description dropped; 443 makes it secure again.
        awaited(adapter().update(tv(c), {TvServerKind::webdav, QString(), QStringLiteral("10.0.0.6"), 8080,
                                         QStringLiteral("ann"), std::nullopt, std::nullopt}));
        s = *store().byId(c.id);
        QCOMPARE(s.name, QStringLiteral("10.0.0.6"));
        QVERIFY(!s.secure);
        QCOMPARE(s.descUrl, std::nullopt);
        QCOMPARE(s.basePath, QStringLiteral("/dav"));
        awaited(adapter().update(tv(c), {TvServerKind::webdav, QString(), QStringLiteral("10.0.0.6"), 443,
                                         QStringLiteral("ann"), std::nullopt, std::nullopt}));
        QVERIFY(store().byId(c.id)->secure);

        // Another kind: folder, domain and device gone; password reference,
        // endpoint and reach kept.
        awaited(adapter().update(tv(c), {TvServerKind::smb, QStringLiteral("S"), QStringLiteral("10.0.0.6"), 445,
                                         QStringLiteral("ann"), std::nullopt, QStringLiteral(" media ")}));
        s = *store().byId(c.id);
        QCOMPARE(s.type, MediaSourceType::smb);
        QCOMPARE(s.basePath, std::nullopt);
        QCOMPARE(s.domain, std::nullopt);
        QCOMPARE(s.udn, std::nullopt);
        QCOMPARE(s.share, QStringLiteral("media"));
        QCOMPARE(s.secretRef, secretRef);
        QCOMPARE(s.outside, endpoint);
        QCOMPARE(s.reach, MediaReach::outside);
        QCOMPARE(adapter().connections().size(), 1);

        // A cleared user removes the stored password.
        awaited(adapter().update(tv(c), {TvServerKind::smb, QStringLiteral("S"), QStringLiteral("10.0.0.6"), 445,
                                         QStringLiteral(" "), QStringLiteral("typed"), std::nullopt}));
        s = *store().byId(c.id);
        QCOMPARE(s.username, std::nullopt);
        QVERIFY(!_storage.values.contains(MediaSourceStore::secretKey(c.id)));

        awaited(adapter().remove(tv(c)));
        QCOMPARE(errorOf([&] { awaited(adapter().update(tv(c), {})); }), QStringLiteral("connection gone"));
    }

    void setReachSavesOrRefuses()
    {
        const MediaConnection c = saved(MediaSourceType::webdav, QStringLiteral("D"), QStringLiteral("10.0.0.5"), 80);
        QCOMPARE(errorOf([&] { awaited(adapter().setReach(tv(c), TvServerReach::both, std::nullopt)); }),
                 QStringLiteral("no outside address"));
        // Plain http outside: refused by the store, nothing saved.
        QVERIFY(!errorOf([&] {
                     awaited(adapter().setReach(tv(c), TvServerReach::both,
                                                TvOutsideLogin {"http://out.example/", "u", "p"}));
                 }).isEmpty());
        QCOMPARE(store().byId(c.id)->outside, std::nullopt);

        TvServerConnection t = awaited(adapter().setReach(
            tv(c), TvServerReach::both, TvOutsideLogin {"https://out.example:8443/d", " bob ", "opw"}));
        QCOMPARE(t.reach, TvServerReach::both);
        QCOMPARE(t.outsideUrl, QStringLiteral("out.example:8443/d"));
        QCOMPARE(t.outsideUser, QStringLiteral("bob"));
        QCOMPARE(_storage.values.value(MediaSourceStore::outsideSecretKey(c.id)), QStringLiteral("opw"));

        // Without a login the saved address stays; inside drops it and its password.
        t = awaited(adapter().setReach(t, TvServerReach::outside, std::nullopt));
        QCOMPARE(t.reach, TvServerReach::outside);
        QCOMPARE(t.outsideUrl, QStringLiteral("out.example:8443/d"));
        QVERIFY(adapter().canManage(t));
        t = awaited(adapter().setReach(t, TvServerReach::inside, std::nullopt));
        QCOMPARE(t.outsideUrl, std::nullopt);
        QVERIFY(!_storage.values.contains(MediaSourceStore::outsideSecretKey(c.id)));
    }

    void addingAFoundServer()
    {
        // Not offered by any scan of this run: a new DLNA server.
        const TvDiscoveredServer found {QStringLiteral("NAS"), QStringLiteral("192.168.1.20"), TvServerKind::smb,
                                        QStringLiteral("scan-id")};
        const TvServerConnection added = awaited(adapter().addDiscovered(found));
        QVERIFY(added.id != found.id);
        QCOMPARE(added.kind, TvServerKind::dlna);
        QCOMPARE(added.port, 8200);
        QCOMPARE(added.name, QStringLiteral("NAS"));
        QCOMPARE(added.host, QStringLiteral("192.168.1.20"));

        const TvServerConnection outside = awaited(adapter().addDiscoveredWith(
            found, TvServerReach::outside, TvOutsideLogin {"https://nas.example.net/", " u ", "pw"}));
        QCOMPARE(outside.reach, TvServerReach::outside);
        QCOMPARE(outside.outsideUser, QStringLiteral("u"));
        QCOMPARE(_storage.values.value(MediaSourceStore::outsideSecretKey(outside.id)), QStringLiteral("pw"));
        // Reached outside, a DLNA server is managed over its WebDAV view.
        QVERIFY(adapter().canManage(outside));
        QVERIFY(!adapter().canManage(added));

        const int before = adapter().connections().size();
        QVERIFY(!errorOf([&] {
                     awaited(adapter().addDiscoveredWith(found, TvServerReach::both,
                                                         TvOutsideLogin {"http://nas.example.net/", "u", "pw"}));
                 }).isEmpty());
        QCOMPARE(adapter().connections().size(), before);
    }

    // A DLNA server passes the probe unchecked: what is stored depends on
    // the typed login alone.
    void signInStoresAPasswordOnlyWithAUser_data()
    {
        QTest::addColumn<QString>("user");
        QTest::addColumn<QString>("password");
        QTest::addColumn<bool>("stored");
        QTest::newRow("both") << "bob" << "pw" << true;
        QTest::newRow("no user") << "  " << "pw" << false;
        QTest::newRow("no password") << "bob" << "" << false;
    }
    void signInStoresAPasswordOnlyWithAUser()
    {
        QFETCH(QString, user);
        QFETCH(QString, password);
        QFETCH(bool, stored);
        const TvSignInResult result = awaited(adapter().addDiscoveredSignIn(
            {QString(), QStringLiteral("127.0.0.1"), TvServerKind::dlna, QStringLiteral("x")}, user, password,
            QString()));
        QVERIFY(result.connection);
        QCOMPARE(result.connection->name, QStringLiteral("127.0.0.1"));
        QCOMPARE(_storage.values.contains(MediaSourceStore::secretKey(result.connection->id)), stored);
    }

    void signInWithAThrowingProbeIsUnreachable()
    {
        fresh([] {
            ServerAutodetect::Settings settings;
            settings.outside = [](QString) -> QCoro::Task<std::optional<RemoteOffer>> { co_return std::nullopt; };
            settings.webdavProbe = [](QUrl, QString, auto, auto) -> QCoro::Task<WebdavCheck> {
                throw std::runtime_error("probe");
                co_return WebdavCheck::ok;
            };
            return std::make_unique<ServerAutodetect>(settings);
        });
        const TvSignInResult result = awaited(adapter().addDiscoveredSignIn(
            {QStringLiteral("NAS"), QStringLiteral("127.0.0.1"), TvServerKind::webdav, QStringLiteral("x")},
            QStringLiteral("bob"), QStringLiteral("pw"), QString()));
        QCOMPARE(result.connection, std::nullopt);
        QVERIFY(result.failure);
        QCOMPARE(tvName(*result.failure), tvName(TvSignInFailure::unreachable));
        QVERIFY(adapter().connections().isEmpty());
    }

    void checkOutsideWithoutAHostSendsNothing_data()
    {
        QTest::addColumn<QString>("url");
        QTest::addColumn<TvOutsideCheck>("check");
        QTest::newRow("no host") << "just text" << TvOutsideCheck::unreachable;
        QTest::newRow("empty") << "" << TvOutsideCheck::unreachable;
        QTest::newRow("plain http") << "http://127.0.0.1:9/" << TvOutsideCheck::insecure;
    }
    void checkOutsideWithoutAHostSendsNothing()
    {
        QFETCH(QString, url);
        QFETCH(TvOutsideCheck, check);
        QCOMPARE(awaited(adapter().checkOutside({url, QStringLiteral("u"), QStringLiteral("p")})), check);
    }

    // An entry's own folder is no target; without a folder the base is the
    // base path, else "" for SMB and "/" for the others.
    void moveTargetsWithoutAFolder()
    {
        const MediaConnection smb = saved(MediaSourceType::smb, QStringLiteral("S"), QStringLiteral("h"), 445);
        const MediaConnection ftp = saved(MediaSourceType::ftp, QStringLiteral("F"), QStringLiteral("h"), 21);
        MediaConnection dav = MediaSourceService::blank(MediaSourceType::webdav);
        dav.host = QStringLiteral("h");
        dav.basePath = QStringLiteral("/dav/");
        dav = awaited(store().upsert(dav));
        const auto file = [](QString id) { TvServerEntry entry;
            entry.id = id;
            entry.name = id.section(QLatin1Char('/'), -1);
            return entry; };
        QVERIFY(!adapter().canMoveInto(tv(smb), file(QStringLiteral("a.mkv")), std::nullopt));
        QVERIFY(adapter().canMoveInto(tv(smb), file(QStringLiteral("sub/a.mkv")), std::nullopt));
        QVERIFY(!adapter().canMoveInto(tv(ftp), file(QStringLiteral("/a.mkv")), std::nullopt));
        QVERIFY(adapter().canMoveInto(tv(ftp), file(QStringLiteral("/sub/a.mkv")), std::nullopt));
        QVERIFY(!adapter().canMoveInto(tv(dav), file(QStringLiteral("/dav/a.mkv")), std::nullopt));
        QVERIFY(adapter().canMoveInto(tv(dav), file(QStringLiteral("/a.mkv")), std::nullopt));
    }

    void aServerNoLongerSaved()
    {
        const MediaConnection c = saved(MediaSourceType::ftp, QStringLiteral("F"), QStringLiteral("127.0.0.1"), 9);
        const TvServerConnection gone = tv(c);
        awaited(adapter().remove(gone));
        TvServerEntry entry;
        entry.id = QStringLiteral("/a.mkv");
        entry.name = QStringLiteral("a.mkv");
        QVERIFY(awaited(adapter().list(gone, std::nullopt)).isEmpty());
        QVERIFY(awaited(adapter().listSubtitles(gone, std::nullopt)).isEmpty());
        QVERIFY(awaited(adapter().subtitlesFor(gone, QString(), "a.mkv", {})).isEmpty());
        QVERIFY(awaited(adapter().sameDeviceAs(gone)).isEmpty());
        QCOMPARE(awaited(adapter().resolveUrl(gone, entry)), std::nullopt);
        QVERIFY(!awaited(adapter().readSubtitle(gone, entry)));
        QVERIFY(!awaited(adapter().openSession(gone)));
        QVERIFY(!adapter().canManage(gone));
        QVERIFY(!adapter().canMoveInto(gone, entry, QStringLiteral("/x")));
        QCOMPARE(errorOf([&] { awaited(adapter().deleteEntry(gone, entry)); }),
                 QStringLiteral("TvFileActionException(failed)"));
        QCOMPARE(errorOf([&] { awaited(adapter().moveEntry(gone, entry, std::nullopt)); }),
                 QStringLiteral("TvFileActionException(failed)"));
        QCOMPARE(errorOf([&] { awaited(adapter().setReach(gone, TvServerReach::inside, std::nullopt)); }),
                 QStringLiteral("connection gone"));
    }
};

ZELVO_TEST_GUILESS_MAIN(TvMediaAdapterTest)
#include "tst_tvmediaadapter.moc"

} // namespace tst_tvmediaadapter
