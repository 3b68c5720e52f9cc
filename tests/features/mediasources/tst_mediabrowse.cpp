// Listing folders through the facade: the same tree on every protocol's
// real server, the id schemes, the hidden and adult filters, the path
// helpers, the order of entries and the DLNA control-URL search.
#include "core/http/httpserver.h"
#include "data/settings/settingsstore.h"
#include "features/adult/adultlock.h"
#include "features/mediasources/mediasourceservice.h"
#include "homenet/dlna/dlnaclient.h"
#include "homenet/ftp/ftpexception.h"
#include "homenet/smb/smbwire.h"
#include "homenet/webdav/webdavclient.h"
#include "homeservers.h"
#include "support/homenet/awaited.h"
#include "support/homenet/minidlna.h"
#include "support/testenv.h"
#include "support/testmain.h"

#include <QTest>
#include <algorithm>

namespace tst_mediabrowse {

using namespace zelvo;
using test::awaited;

// Starts real home servers, lists their folders through MediaSourceService and checks the entries
// that come back, along with the static helpers that need no network. initTestCase() starts the
// servers once and ties the adult lock to a settings store. init() then gives each test run, and
// so each data row, a new service with adult content switched off. The tests reach the service
// through browse(), which waits for the listing and lets a failure out as an exception. Two tests
// start servers of their own for DLNA.
QStringList namesOf(const QList<MediaEntry> &entries)
{
    QStringList names;
    for (const MediaEntry &entry : entries)
        names.append(entry.name);
    return names;
}

// Gives a pointer into the caller's list, valid only while that list lives unchanged, or nullptr
// when no entry has the name. With equal names the first one wins. A caller that dereferences the
// result directly must have checked the names before.
const MediaEntry *named(const QList<MediaEntry> &entries, const QString &name)
{
    for (const MediaEntry &entry : entries) {
        if (entry.name == name)
            return &entry;
    }
    return nullptr;
}

class MediaBrowseTest : public QObject {
    Q_OBJECT

    test::HomeServers _servers;
    std::unique_ptr<test::Minidlna> _dlna;
    std::unique_ptr<test::SupportDir> _dir;
    // Declared after _dir, so it is destroyed first, while the folder that holds its file still
    // exists.
    std::unique_ptr<SettingsStore> _settings;

    // Looks the instance up on each call because init() replaces it; a reference kept across tests
    // would point to the old one.
    MediaSourceService &service() { return MediaSourceService::instance(); }

    QList<MediaEntry> browse(const MediaConnection &connection, std::optional<QString> path,
                             std::optional<QString> password)
    {
        return awaited(service().browse(connection, std::move(path), std::move(password)));
    }

private slots:
    void initTestCase()
    {
        // An empty string means that the servers started; otherwise it holds the reason, which
        // becomes the test's message.
        const QString why = _servers.start();
        QVERIFY2(why.isEmpty(), qPrintable(why));
        _dir = std::make_unique<test::SupportDir>();
        _settings = std::make_unique<SettingsStore>(_dir->file(QStringLiteral("settings.json")));
        // Loading is asynchronous, so it is waited for before the lock can ask for the store.
        QCoro::waitFor(_settings->load());
        AdultLockHooks hooks;
        // The hook captures this and hands out the store's raw pointer. Neither may be used after
        // the test object is gone, which is why cleanupTestCase() resets the lock.
        hooks.settings = [this] { return _settings.get(); };
        AdultLock::instance().setHooks(hooks);
        // Registers the folder name that listsTheTree() later expects to be missing and then, with
        // adult content shown, present.
        AdultLock::instance().addAdultFolder(test::adultChannel());
    }

    void init()
    {
        // A new service for each run keeps a changed hidden-files setting or a remembered DLNA
        // control URL from reaching the next test.
        MediaSourceService::setInstanceForTest(std::make_unique<MediaSourceService>());
        // The settings store is shared by the whole class and listsTheTree() leaves this switched
        // on, so it is put back before each run.
        _settings->setShowAdult(false);
    }

    void cleanupTestCase()
    {
        MediaSourceService::setInstanceForTest(nullptr);
        AdultLock::resetInstanceForTest();
    }

    // (protocol row) → the connection, its password, the id of the root's
    // "Ep 2.mkv", the folder id of "sub" and whether files get direct URLs.
    void listsTheTree_data()
    {
        QTest::addColumn<MediaConnection>("connection");
        QTest::addColumn<QString>("password");
        QTest::addColumn<QString>("episodeId");
        QTest::addColumn<QString>("subId");
        QTest::addColumn<bool>("direct");
        QTest::addColumn<int>("hiddenShown"); // vsftpd lists no dot files at all
        // The rows fix the id schemes. WebDAV ids are absolute paths and a folder ends in a slash,
        // FTP ids are absolute without that slash, and SMB ids are relative to the share, so the
        // same folder is "/pub/sub/", "/sub" or "sub". Of these five connections only the open
        // WebDAV one gives its files a direct URL.
        QTest::newRow("webdav open") << _servers.webdavOpen() << QString() << "/pub/Ep 2.mkv" << "/pub/sub/" << true << 4;
        QTest::newRow("webdav signed in") << _servers.webdavSigned() << test::ApacheServer::password()
                                          << "/dav/tree/Ep 2.mkv" << "/dav/tree/sub/" << false << 4;
        QTest::newRow("pyftpdlib") << _servers.pyftpdUser() << _servers.pyftpd->password() << "/Ep 2.mkv" << "/sub"
                                   << false << 4;
        QTest::newRow("vsftpd anonymous") << _servers.vsftpdAnonymous() << QString() << "/Ep 2.mkv" << "/sub"
                                          << false << 3;
        QTest::newRow("samba") << _servers.smbMedia() << test::HomeServers::smbPassword() << "Ep 2.mkv" << "sub"
                               << false << 4;
    }

    void listsTheTree()
    {
        QFETCH(MediaConnection, connection);
        QFETCH(QString, password);
        QFETCH(QString, episodeId);
        QFETCH(QString, subId);
        QFETCH(bool, direct);
        QFETCH(int, hiddenShown);
        // An empty password in the table means a connection without one, which browse() takes as
        // nullopt and not as an empty string.
        const std::optional<QString> secret = password.isEmpty() ? std::nullopt : std::optional<QString>(password);

        // Without a path the listing starts at the connection's own root.
        QList<MediaEntry> root = browse(connection, std::nullopt, secret);
        // The order in which a server lists its files is not relied on; the test sorts for itself.
        // std::sort needs a strict "less than", hence the comparison with zero.
        std::sort(root.begin(), root.end(),
                  [](const MediaEntry &a, const MediaEntry &b) { return compareMediaEntries(a, b) < 0; });
        // Folders come before files, and 2 before 10 although "1" sorts before "2" as text. The
        // names are joined so that a mismatch shows both lists whole.
        QCOMPARE(namesOf(root).join(" | "), QStringList({"sub", test::recordings(), "Ep 2.mkv", "Ep 10.mkv"}).join(" | "));
        // The pointer is used without a null check, as are the look-ups of "sub" below: the
        // comparison of names above has already ended the test if one is missing.
        const MediaEntry *episode = named(root, QStringLiteral("Ep 2.mkv"));
        QCOMPARE(episode->id, episodeId);
        QCOMPARE(episode->size, std::optional<qint64>(11));
        QVERIFY(!episode->isDir && episode->isVideo() && episode->isMedia());
        QVERIFY(named(root, QStringLiteral("sub"))->isDir);
        QCOMPARE(named(root, QStringLiteral("sub"))->id, subId);
        if (direct) {
            // The URL has the blank encoded as %20, while the id of the same file keeps it as it
            // is.
            QCOMPARE(episode->url.value_or(QString()), QStringLiteral("http://127.0.0.1:%1/pub/Ep%202.mkv").arg(connection.port));
        } else {
            QCOMPARE(episode->url, std::nullopt);
        }

        // Members of a sub-folder, its id written with and without the slash.
        const QString childId = MediaSourceService::childId(subId, QStringLiteral("inner.mp4"));
        // For FTP and SMB this gives the id with and without a trailing slash. A WebDAV id has one
        // already, so its third spelling ends in "//" and is skipped, leaving two to try.
        for (const QString &folder : {subId, MediaSourceService::_trimSlash(subId), subId + QLatin1Char('/')}) {
            if (folder.endsWith(QLatin1String("//")))
                continue;
            const QList<MediaEntry> inner = browse(connection, folder, secret);
            QCOMPARE(inner.size(), 1);
            // The child's id must come out the same however the folder's id was written, and must
            // equal what childId() builds from the listed one.
            QCOMPARE(inner.first().id, childId);
            QVERIFY(MediaSourceService::isIn(inner.first(), subId));
        }

        service().setShowHidden(true);
        const QList<MediaEntry> all = browse(connection, std::nullopt, secret);
        service().setShowHidden(false);
        // The root showed four entries before, so eight are expected here, or seven on vsftpd.
        QCOMPARE(all.size(), root.size() + hiddenShown);

        // The adult channel's recordings stay out until adult content is shown.
        const QString recordings = MediaSourceService::childId(connection.type == MediaSourceType::webdav
                                                                   ? *connection.basePath
                                                                   : (connection.type == MediaSourceType::ftp
                                                                          ? QStringLiteral("/")
                                                                          : QString()),
                                                               test::recordings());
        // The folder's id is built on the root of its protocol: the base path for WebDAV, "/" for
        // FTP and an empty id for SMB.
        QCOMPARE(namesOf(browse(connection, recordings, secret)), QStringList{"News"});
        // The folder is listed again through the same service, so the filter has to look at the
        // setting at each listing and not keep an earlier answer.
        _settings->setShowAdult(true);
        QStringList both = namesOf(browse(connection, recordings, secret));
        // Sorted because the listing's order is not fixed; the expected list counts on the adult
        // channel's name sorting before "News".
        both.sort();
        QCOMPARE(both, (QStringList{test::adultChannel(), "News"}));
    }

    void failuresPassOnAsTheClientsOwn()
    {
        using test::errorCode;
        MediaConnection smbWrong = _servers.smbMedia();
        // The template argument names the exception type that is expected, so this checks that the
        // client's own error reaches the caller without being wrapped by the facade.
        QCOMPARE(errorCode<smb::SmbException>([&] { browse(smbWrong, std::nullopt, QStringLiteral("wrong")); }),
                 QStringLiteral("status 0xc000006d"));
        QCOMPARE(errorCode<WebdavException>([&] { browse(_servers.webdavSigned(), std::nullopt, QStringLiteral("no")); }),
                 QStringLiteral("auth"));
        // Only the first 14 characters, the length of "unexpected 530", are compared; the rest of
        // the code is left open.
        QCOMPARE(errorCode<FtpException>([&] { browse(_servers.pyftpdUser(), std::nullopt, QStringLiteral("no")); })
                     .left(14),
                 QStringLiteral("unexpected 530"));
    }

    void pathHelpers_data()
    {
        QTest::addColumn<QString>("id");
        QTest::addColumn<QString>("parent");
        QTest::addColumn<QString>("trimmed");
        // The trailing slash is dropped before the last part is cut off: "/a/b/" becomes "/a/b"
        // and its parent "/a".
        QTest::newRow("two levels, trailing slash") << "/a/b/" << "/a" << "/a/b";
        QTest::newRow("one level absolute") << "/a" << "/" << "/a";
        // A relative id ends its way up at the empty id, an absolute one at "/".
        QTest::newRow("one level relative") << "a" << "" << "a";
        QTest::newRow("relative two levels") << "a/b" << "a" << "a/b";
        // The root is its own parent, and so is the empty id in the next row. Code that walks
        // upwards has to stop when the id no longer changes.
        QTest::newRow("root") << "/" << "/" << "/";
        QTest::newRow("empty") << "" << "" << "";
        // One slash goes, which leaves "/a/"; cutting at the last slash then gives the parent
        // "/a".
        QTest::newRow("only one slash trimmed") << "/a//" << "/a" << "/a/";
    }

    void pathHelpers()
    {
        QFETCH(QString, id);
        QFETCH(QString, parent);
        QFETCH(QString, trimmed);
        QCOMPARE(MediaSourceService::parentId(id), parent);
        QCOMPARE(MediaSourceService::_trimSlash(id), trimmed);
    }

    void childIds()
    {
        // An empty parent adds no slash, since "/x" would turn a relative id into an absolute one.
        // A parent that ends in a slash gets no second one, and one without it gets exactly one.
        QCOMPARE(MediaSourceService::childId(QString(), QStringLiteral("x")), QStringLiteral("x"));
        QCOMPARE(MediaSourceService::childId(QStringLiteral("/"), QStringLiteral("x")), QStringLiteral("/x"));
        QCOMPARE(MediaSourceService::childId(QStringLiteral("/a"), QStringLiteral("x")), QStringLiteral("/a/x"));
        QCOMPARE(MediaSourceService::childId(QStringLiteral("a/"), QStringLiteral("x")), QStringLiteral("a/x"));
    }

    void classification_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("url");
        QTest::addColumn<int>("videoHint"); // -1: none
        QTest::addColumn<bool>("imageHint");
        QTest::addColumn<bool>("video");
        QTest::addColumn<bool>("image");
        QTest::addColumn<bool>("media");
        // A hint of false outweighs the .mkv in the name. The name is not an audio name either, so
        // the entry is no media at all.
        QTest::newRow("audio class beats a video name") << "clip.mkv" << "" << 0 << false << false << false << false;
        // Without a hint the URL's ending can make an entry a video, whatever its case; here the
        // title alone, "Clip", says nothing.
        QTest::newRow("no class, upper-case video URL") << "Clip" << "http://h/MediaItems/1.MKV" << -1 << false << true
                                                        << false << true;
        // Media covers more than video: a file with an audio name counts as media without being a
        // video.
        QTest::newRow("audio by name") << "song.FLAC" << "" << -1 << false << false << false << true;
        QTest::newRow("audio URL does not count") << "song" << "http://h/a.mp3" << -1 << false << false << false
                                                  << false;
        // Images are kept apart from media: both image rows expect isImage() to be true and
        // isMedia() false.
        QTest::newRow("image by hint") << "photo" << "" << 0 << true << false << true << false;
        QTest::newRow("image by URL") << "photo" << "http://h/p.JPEG" << -1 << false << false << true << false;
        QTest::newRow("text file") << "notes.txt" << "" << -1 << false << false << false << false;
    }

    void classification()
    {
        QFETCH(QString, name);
        QFETCH(QString, url);
        QFETCH(int, videoHint);
        QFETCH(bool, imageHint);
        MediaEntry entry;
        entry.name = name;
        // An empty column leaves the optional unset, which is not the same as an entry with an
        // empty URL.
        if (!url.isEmpty())
            entry.url = url;
        // Maps the int to three states: -1 leaves the hint unset, 0 sets it to false and 1 to
        // true.
        if (videoHint >= 0)
            entry.videoHint = videoHint == 1;
        entry.imageHint = imageHint;
        QTEST(entry.isVideo(), "video");
        QTEST(entry.isImage(), "image");
        QTEST(entry.isMedia(), "media");
        // Being a folder outweighs name, URL and hints, so the same entry loses all three classes.
        entry.isDir = true;
        QVERIFY(!entry.isVideo() && !entry.isImage() && !entry.isMedia());
    }

    void order()
    {
        const auto entry = [](QString id, QString name, bool dir) {
            MediaEntry e;
            e.id = std::move(id);
            e.name = std::move(name);
            e.isDir = dir;
            return e;
        };
        // "Zeta" is the last name but comes first as a folder. "ep 2" stands before "Ep 10"
        // because case is ignored and digits count as numbers. "Ep 2" and "ep 2" differ in case
        // alone, yet their order must be fixed, since std::sort does not keep the order of equal
        // entries.
        QList<MediaEntry> entries = {entry("/b", "Ep 10", false), entry("/z", "ep 2", false),
                                     entry("/a", "Ep 2", false), entry("/d", "Zeta", true)};
        std::sort(entries.begin(), entries.end(),
                  [](const MediaEntry &a, const MediaEntry &b) { return compareMediaEntries(a, b) < 0; });
        QStringList ids;
        for (const MediaEntry &e : entries)
            ids.append(e.id);
        QCOMPARE(ids, (QStringList{"/d", "/a", "/z", "/b"}));
    }

    void newIdsAndBlankConnections()
    {
        QSet<QString> ids;
        QStringList counters;
        // One more than 1296, which is 36 × 36, the number of values that two base-36 characters
        // can take. The last id therefore meets the first one's counter again.
        for (int i = 0; i < 1297; ++i) {
            const QString id = MediaSourceService::_newId();
            QVERIFY2(id.startsWith(QLatin1String("srv")), qPrintable(id));
            QVERIFY(MediaSourceStore::isValidId(id));
            ids.insert(id);
            counters.append(id.right(2));
        }
        // The ids stay distinct across the wrap, so the part before the counter must tell the
        // first and the last apart.
        QCOMPARE(ids.size(), 1297);
        QCOMPARE(counters.first(), counters.last()); // the counter part wraps after 1296
        QVERIFY(counters[0] != counters[1]);

        const MediaConnection smb = MediaSourceService::blank(MediaSourceType::smb);
        QVERIFY(smb.id.startsWith(QLatin1String("srv")));
        QCOMPARE(smb.port, 445);
        // Comparing with a default connection that has just these three fields set shows that
        // blank() leaves the others at their defaults.
        MediaConnection expected;
        expected.id = smb.id;
        expected.type = MediaSourceType::smb;
        expected.port = 445;
        QCOMPARE(smb, expected);
    }

    // A server that describes itself only at /description.xml: found after
    // two failed candidates, and the second browse asks no description.
    void controlUrlIsSearchedOnceAndKept()
    {
        HttpServer peer;
        QStringList asked;
        // Logs each request as "METHOD target", so the tests below can check which addresses were
        // tried and in what order.
        peer.setHandler([&](const HttpRequest &request, HttpResponder *responder) {
            asked.append(QString::fromLatin1(request.method + ' ' + request.target));
            if (request.target == "/description.xml") {
                responder->respond(200, {{"Content-Type", "text/xml"}},
                                   "<root><device><friendlyName>Peer</friendlyName><serviceList><service><serviceType>"
                                   "urn:schemas-upnp-org:service:ContentDirectory:1</serviceType><controlURL>/ctl"
                                   "</controlURL></service></serviceList></device></root>");
            } else if (request.target == "/ctl") {
                // The listing is XML carried as text inside the Result element, so it is escaped
                // once. It names the item before the container and gives a .mkv file an audio
                // class, to check both the sorting and the hint.
                const QString didl = DlnaClient::_esc(QStringLiteral(
                    "<DIDL-Lite><item id=\"7\"><dc:title>Film.mkv</dc:title><upnp:class>object.item.audioItem"
                    "</upnp:class><res size=\"5\" duration=\"0:01:02\">http://127.0.0.1:1/MediaItems/7.mkv</res>"
                    "</item><container id=\"8\"><dc:title>Box</dc:title></container></DIDL-Lite>"));
                responder->respond(200, {{"Content-Type", "text/xml; charset=utf-8"}},
                                   QStringLiteral("<Envelope><Body><BrowseResponse><Result>%1</Result><NumberReturned>2"
                                                  "</NumberReturned><TotalMatches>2</TotalMatches></BrowseResponse>"
                                                  "</Body></Envelope>")
                                       .arg(didl)
                                       .toUtf8());
            } else {
                responder->respond(404);
            }
        });
        QVERIFY(peer.listen());
        MediaConnection dlna;
        dlna.id = QStringLiteral("d1");
        dlna.type = MediaSourceType::dlna;
        dlna.host = QStringLiteral("127.0.0.1");
        dlna.port = peer.port();
        // This path must not show up in a request; the log below holds none with it.
        dlna.basePath = QStringLiteral("/ignored");

        const QList<MediaEntry> entries = browse(dlna, std::nullopt, std::nullopt);
        // /rootDesc.xml answers 404, /description.xml names the control URL "/ctl", and the
        // listing itself is a POST to that address.
        QCOMPARE(asked, (QStringList{"GET /rootDesc.xml", "GET /description.xml", "POST /ctl"}));
        // The reply has the film first, so the folder in front shows that browse() itself puts
        // DLNA entries in order.
        QCOMPARE(namesOf(entries), (QStringList{"Box", "Film.mkv"}));
        const MediaEntry &film = entries[1];
        QCOMPARE(film.id, QStringLiteral("7"));
        QCOMPARE(film.videoHint, std::optional<bool>(false));
        QVERIFY(!film.isVideo());
        // "0:01:02" is 62 seconds, or 62000 ms.
        QCOMPARE(film.duration, std::optional<std::chrono::milliseconds>(62000));
        // The container came without a class, so it carries no hint, not even a false one.
        QCOMPARE(entries[0].videoHint, std::nullopt);

        // Clearing the log leaves it with the second browse alone: one POST, as the control URL
        // found before is used again.
        asked.clear();
        browse(dlna, QStringLiteral("8"), std::nullopt);
        QCOMPARE(asked, QStringList{"POST /ctl"});

        // No candidate answers: "describe", and nothing is kept.
        HttpServer bare;
        QStringList bareAsked;
        bare.setHandler([&](const HttpRequest &request, HttpResponder *responder) {
            bareAsked.append(QString::fromLatin1(request.target));
            responder->respond(404);
        });
        QVERIFY(bare.listen());
        MediaConnection silent = dlna;
        silent.id = QStringLiteral("d2");
        silent.port = bare.port();
        // The connection's own description address lies on the first server, which answers 404
        // there. That attempt lands in the other log, apart from the candidates tried on the bare
        // server.
        silent.descUrl = QStringLiteral("http://127.0.0.1:%1/none.xml").arg(peer.port());
        asked.clear();
        // Two rounds must send the same requests. If the failure were remembered, the second would
        // send fewer.
        for (int round = 0; round < 2; ++round) {
            QCOMPARE(test::errorCode<MediaSourceException>([&] { browse(silent, std::nullopt, std::nullopt); }),
                     QStringLiteral("describe"));
        }
        QCOMPARE(asked, (QStringList{"GET /none.xml", "GET /none.xml"}));
        // Three candidates are tried in each round, ending with "/", before browse() gives up.
        QCOMPARE(bareAsked, (QStringList{"/rootDesc.xml", "/description.xml", "/", "/rootDesc.xml",
                                         "/description.xml", "/"}));
        // The logs are declared after their servers and so are destroyed before them. The servers
        // are closed while the logs that their handlers write to still exist.
        bare.close();
        peer.close();
    }

    // minidlna: the media folder's videos with URLs, sizes, durations and
    // the caption of the video that has a same-name .srt.
    void minidlnaItems()
    {
        // Declared before the server so that the folder outlives it.
        QTemporaryDir dir;
        test::Minidlna server(dir.path());
        const QString video = dir.filePath(QStringLiteral("v.mp4"));
        const QString made = test::Minidlna::makeVideo(video);
        QVERIFY2(made.isEmpty(), qPrintable(made));
        const QString turkish = QStringLiteral("Çalışma Günü");
        // All three are copies of one video, which is why a single file size can be checked for
        // each of them below.
        for (const QString &name : {turkish, QStringLiteral("with subtitles"), QStringLiteral("plain")})
            QVERIFY(QFile::copy(video, server.mediaDir() + QLatin1Char('/') + name + QStringLiteral(".mp4")));
        const QByteArray srt = "1\n00:00:00,000 --> 00:00:01,000\nhi\n";
        // The same name as one of the videos, with another ending, is what links the caption to
        // it.
        QVERIFY(test::putFile(server.mediaDir() + QStringLiteral("/with subtitles.srt"), srt));
        const QString why = server.start(3);
        QVERIFY2(why.isEmpty(), qPrintable(why));

        MediaConnection dlna;
        dlna.id = QStringLiteral("mini");
        dlna.type = MediaSourceType::dlna;
        dlna.host = QStringLiteral("127.0.0.1");
        dlna.port = server.port();
        const QList<MediaEntry> entries = browse(dlna, test::Minidlna::mediaFolderId(), std::nullopt);
        // The entry is looked up without ".mp4", as the server gives the title without the ending.
        const MediaEntry *captioned = named(entries, QStringLiteral("with subtitles"));
        QVERIFY(captioned);
        // Captions are fetched over HTTP, so this has to happen before stop(). The checks after it
        // read just the collected lists.
        const QList<QPair<QString, QByteArray>> captions = awaited(service().dlnaCaptions(*captioned));
        server.stop();
        QCOMPARE(captions, (QList<QPair<QString, QByteArray>>{{QStringLiteral("with subtitles.srt"), srt}}));
        QCOMPARE(entries.size(), 3);
        for (const MediaEntry &entry : entries) {
            QVERIFY2(entry.url && entry.url->startsWith(QLatin1String("http://127.0.0.1:")), qPrintable(entry.name));
            QCOMPARE(entry.size, std::optional<qint64>(QFileInfo(video).size()));
            QVERIFY(entry.duration && entry.duration->count() > 0);
            QCOMPARE(entry.videoHint, std::optional<bool>(true));
            QCOMPARE(entry.captionUrls.size(), entry.name == QLatin1String("with subtitles") ? 1 : 0);
        }
        // The Turkish title must survive the way through the server's database and XML unchanged.
        QVERIFY(named(entries, turkish));
    }
};

ZELVO_TEST_GUILESS_MAIN(MediaBrowseTest)
#include "tst_mediabrowse.moc"

} // namespace tst_mediabrowse
