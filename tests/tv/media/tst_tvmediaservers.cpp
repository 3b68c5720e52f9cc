// The television's home-server backend on real servers: what a folder lists,
// playing through the relay, the subtitles beside a video, DLNA captions,
// file actions and the outside check.
#include "data/securestorage.h"
#include "features/livetee/mpvprobe.h"
#include "data/servers/mediasourcestore.h"
#include "features/mediasources/mediasourceservice.h"
#include "support/homenet/awaited.h"
#include "support/homenet/curlfetch.h"
#include "support/homenet/minidlna.h"
#include "support/homenet/serverprocess.h"
#include "support/procstatus.h"
#include "support/testmain.h"
#include "tests/features/mediasources/homeservers.h"
#include "tv/media/tvmediaadapter.h"

#include <QTest>
#include <algorithm>

namespace tst_tvmediaservers {

using namespace zelvo;
using test::awaited;

const QByteArray kSrt = "1\n00:00:00,000 --> 00:00:01,000\nhi\n";

QStringList sortedNames(const QList<TvServerEntry> &entries)
{
    QStringList names;
    for (const TvServerEntry &entry : entries)
        names << entry.name;
    names.sort();
    return names;
}

// The failure a file action ended with; "ok" for none.
QString failureOf(QCoro::Task<void> task)
{
    const test::Settled<bool> settled = test::run(test::detail::voidDone(std::move(task)));
    if (!settled.error)
        return QStringLiteral("ok");
    try {
        std::rethrow_exception(settled.error);
    } catch (const TvFileActionException &error) {
        return error.toString();
    } catch (const std::exception &error) {
        return QString::fromUtf8(error.what());
    }
    return QStringLiteral("other");
}

QCoro::Task<void> moved(TvMediaAdapter &adapter, TvServerConnection connection, TvServerEntry entry, QString folder)
{
    co_await adapter.moveEntry(std::move(connection), std::move(entry), std::move(folder));
}

class TvMediaServersTest : public QObject {
    Q_OBJECT

    test::HomeServers _servers;
    QTemporaryDir _clips;
    MemorySecureStorage _storage;
    std::unique_ptr<MediaSourceService> _service;
    std::unique_ptr<TvMediaAdapter> _adapter;

    TvMediaAdapter &adapter() { return *_adapter; }

    TvServerConnection save(MediaConnection connection, std::optional<QString> password)
    {
        return TvMediaAdapter::_toConn(awaited(_service->store().upsert(std::move(connection), std::move(password))));
    }

    // (row) → the saved server and the folder id of "films".
    void servers_data()
    {
        QTest::addColumn<int>("which");
        QTest::addColumn<QString>("films");
        QTest::newRow("samba") << 0 << "films";
        QTest::newRow("webdav signed in") << 1 << "/dav/tree/films/";
        QTest::newRow("pyftpdlib") << 2 << "/films";
    }
    TvServerConnection server(int which)
    {
        switch (which) {
        case 0: return save(_servers.smbMedia(), test::HomeServers::smbPassword());
        case 1: return save(_servers.webdavSigned(), test::ApacheServer::password());
        default: return save(_servers.pyftpdUser(), _servers.pyftpd->password());
        }
    }

private slots:
    void initTestCase()
    {
        const QString why = _servers.start();
        QVERIFY2(why.isEmpty(), qPrintable(why));
        test::ApacheServer::trustCa(_servers.apache.caFile());
        QByteArray movie(300, '\0');
        for (int i = 0; i < movie.size(); ++i)
            movie[i] = char(i % 251);
        for (const QString &root : {_servers.smbRoot(), _servers.davRoot(), _servers.pyftpdRoot()}) {
            QVERIFY(test::putFile(root + QStringLiteral("/a.mp3"), "audio"));
            QVERIFY(test::putFile(root + QStringLiteral("/notes.txt"), "text"));
            QVERIFY(test::putFile(root + QStringLiteral("/films/Movie.mkv"), movie));
            QVERIFY(test::putFile(root + QStringLiteral("/films/Movie.en.srt"), kSrt + "en"));
            QVERIFY(test::putFile(root + QStringLiteral("/films/Movie.tr.srt"), kSrt + "tr"));
            QVERIFY(test::putFile(root + QStringLiteral("/films/notes.txt"), "text"));
            QVERIFY(test::putFile(root + QStringLiteral("/films/Movie.de.srt"), QByteArray(9 * 1024 * 1024, 'x')));
        }
        const QString clip = _clips.path() + QStringLiteral("/clip.mp4");
        const QString made = test::Minidlna::makeVideo(clip);
        QVERIFY2(made.isEmpty(), qPrintable(made));
        for (const QString &root : {_servers.smbRoot(), _servers.pyftpdRoot()}) {
            QDir().mkpath(root + QStringLiteral("/sub/play"));
            QVERIFY(QFile::copy(clip, root + QStringLiteral("/sub/play/clip.mp4")));
            // Sparse: 200 MiB that cost the disk nothing.
            QFile big(root + QStringLiteral("/sub/play/clip.srt"));
            QVERIFY(big.open(QIODevice::WriteOnly) && big.resize(200LL * 1024 * 1024));
        }
        QVERIFY(test::putFile(_servers.samba->shareDir(QStringLiteral("ro")) + QStringLiteral("/kept.mkv"), "k"));
        QProcess::execute(QStringLiteral("chown"), {QStringLiteral("-R"), QStringLiteral("4242:4242"), _servers.smbRoot()});
        _servers.apache.handOver();
    }

    void init()
    {
        _adapter.reset();
        _storage.values.clear();
        _service = std::make_unique<MediaSourceService>(std::make_unique<MediaSourceStore>(_storage));
        _adapter = std::make_unique<TvMediaAdapter>(*_service);
        awaited(adapter().loadConnections());
    }

    void cleanupTestCase()
    {
        _adapter.reset();
        _service.reset();
    }

    void listsFoldersVideosAndAudio_data() { servers_data(); }
    void listsFoldersVideosAndAudio()
    {
        QFETCH(int, which);
        const TvServerConnection connection = server(which);
        QCOMPARE(sortedNames(awaited(adapter().list(connection, std::nullopt))),
                 (QStringList {"Ep 10.mkv", "Ep 2.mkv", test::recordings(), "a.mp3", "films", "sub"}));
    }

    void subtitlesBesideAVideo_data() { servers_data(); }
    void subtitlesBesideAVideo()
    {
        QFETCH(int, which);
        QFETCH(QString, films);
        const TvServerConnection connection = server(which);
        // The 9 MiB file is left out; the preferred language comes first.
        const QList<TvSubtitleFile> found
            = awaited(adapter().subtitlesFor(connection, films, QStringLiteral("Movie.mkv"), {"tr", "en"}));
        QCOMPARE(found.size(), 2);
        QCOMPARE(found[0].name, QStringLiteral("Movie.tr.srt"));
        QCOMPARE(found[0].bytes, kSrt + "tr");
        QCOMPARE(found[1].name, QStringLiteral("Movie.en.srt"));

        // The picker: subtitle files only (no text file); a file above the
        // cap reads as none.
        const QList<TvServerEntry> listed = awaited(adapter().listSubtitles(connection, films));
        QCOMPARE(sortedNames(listed), (QStringList {"Movie.de.srt", "Movie.en.srt", "Movie.tr.srt"}));
        for (const TvServerEntry &entry : listed) {
            const std::optional<TvSubtitleFile> read = awaited(adapter().readSubtitle(connection, entry));
            QCOMPARE(read.has_value(), entry.name != QLatin1String("Movie.de.srt"));
        }
    }

    // The relay answers the range the player asks for.
    void playsThroughTheRelay()
    {
        const TvServerConnection connection = server(0);
        const QList<TvServerEntry> films = awaited(adapter().list(connection, QStringLiteral("films")));
        QCOMPARE(films.size(), 1);
        const std::optional<QString> url = awaited(adapter().resolveUrl(connection, films[0]));
        QVERIFY(url && url->startsWith(QLatin1String("http://127.0.0.1:")));
        const test::CurlAnswer part = test::curlFetch(*url, {"-H", QStringLiteral("Range: bytes=100-199")});
        QCOMPARE(part.status, 206);
        QCOMPARE(part.body.size(), 100);
        QCOMPARE(quint8(part.body[0]), quint8(100));
    }

    // What resolveUrl gives plays in libmpv, and a 200 MiB subtitle beside
    // the video is refused without being read into memory.
    void playsAndSkipsAHugeSubtitle_data()
    {
        QTest::addColumn<int>("which");
        QTest::newRow("samba") << 0;
        QTest::newRow("pyftpdlib") << 2;
    }
    void playsAndSkipsAHugeSubtitle()
    {
        QFETCH(int, which);
        const TvServerConnection connection = server(which);
        const QString folder = which == 0 ? QStringLiteral("sub/play") : QStringLiteral("/sub/play");
        const QList<TvServerEntry> listed = awaited(adapter().list(connection, folder));
        QCOMPARE(sortedNames(listed), QStringList {"clip.mp4"});
        const std::optional<QString> url = awaited(adapter().resolveUrl(connection, listed[0]));
        QVERIFY(url);
        {
            test::MpvProbe mpv;
            QVERIFY(mpv.isValid());
            mpv.load(*url);
            QVERIFY2(mpv.playFor(0.5), qPrintable(mpv.errors().join(u'\n')));
        }

        const qint64 before = test::residentKb();
        test::resetPeakResident();
        QVERIFY(awaited(adapter().subtitlesFor(connection, folder, QStringLiteral("clip.mp4"), {})).isEmpty());
        const qint64 grown = test::peakResidentKb() - before;
        QVERIFY2(grown < 16 * 1024, qPrintable(QStringLiteral("%1 kB more").arg(grown)));
    }

    void signedInWebdavOverPlainHttpOutsideNeedsADownload()
    {
        MediaConnection far = _servers.webdavSigned();
        far.host = QStringLiteral("203.0.113.7");
        const TvServerConnection connection = save(far, test::ApacheServer::password());
        TvServerEntry entry;
        entry.id = QStringLiteral("/dav/tree/Ep 2.mkv");
        entry.name = QStringLiteral("Ep 2.mkv");
        QCOMPARE(awaited(adapter().resolveUrl(connection, entry)), std::nullopt);
    }

    void fileActionFailures()
    {
        const TvServerConnection media = server(0);
        TvServerEntry file;
        file.id = QStringLiteral("films/Movie.mkv");
        file.name = QStringLiteral("Movie.mkv");
        QVERIFY(!adapter().canMoveInto(media, file, QStringLiteral("films")));
        QCOMPARE(failureOf(moved(adapter(), media, file, QStringLiteral("films"))),
                 QStringLiteral("TvFileActionException(invalidTarget)"));
        TvServerEntry folder;
        folder.id = QStringLiteral("films");
        folder.name = QStringLiteral("films");
        folder.isDir = true;
        QCOMPARE(failureOf(moved(adapter(), media, folder, QStringLiteral("films/inner"))),
                 QStringLiteral("TvFileActionException(invalidTarget)"));

        const TvServerConnection ro = save(_servers.smbMedia(QStringLiteral("ro")), test::HomeServers::smbPassword());
        TvServerEntry kept;
        kept.id = QStringLiteral("kept.mkv");
        kept.name = QStringLiteral("kept.mkv");
        QVERIFY(adapter().canManage(ro));
        QCOMPARE(failureOf(adapter().deleteEntry(ro, kept)), QStringLiteral("TvFileActionException(forbidden)"));

        MediaConnection dlna = MediaSourceService::blank(MediaSourceType::dlna);
        dlna.host = QStringLiteral("127.0.0.1");
        const TvServerConnection readOnly = save(dlna, std::nullopt);
        QVERIFY(!adapter().canManage(readOnly));
        QCOMPARE(failureOf(adapter().deleteEntry(readOnly, kept)), QStringLiteral("TvFileActionException(readOnly)"));
    }

    void checkOutsideOnApache_data()
    {
        QTest::addColumn<QString>("password");
        QTest::addColumn<QString>("check");
        QTest::newRow("right") << test::ApacheServer::password() << "TvOutsideCheck.ok";
        QTest::newRow("wrong") << "nope" << "TvOutsideCheck.badLogin";
    }
    void checkOutsideOnApache()
    {
        QFETCH(QString, password);
        QFETCH(QString, check);
        const QString url = QStringLiteral("https://127.0.0.1:%1/dav/").arg(_servers.apache.httpsPort());
        QCOMPARE(tvName(awaited(adapter().checkOutside({url, QStringLiteral(" alice "), password}))), check);
    }

    // Reach both: inside until openSession finds the inside address gone,
    // then the https view; a new reach asks again.
    void reachBothFollowsOpenSession()
    {
        MediaConnection c = MediaSourceService::blank(MediaSourceType::dlna);
        c.host = QStringLiteral("127.0.0.1");
        c.port = test::ServerProcess::freePort();
        c = c.withReach(MediaReach::both,
                        RemoteEndpoint {QStringLiteral("https://127.0.0.1:%1/dav/tree/").arg(_servers.apache.httpsPort()),
                                        test::ApacheServer::user(), {}});
        const TvServerConnection connection
            = TvMediaAdapter::_toConn(awaited(_service->store().upsert(c, std::nullopt, test::ApacheServer::password())));
        QVERIFY(!adapter().canManage(connection));
        QVERIFY(awaited(adapter().openSession(connection)));
        QVERIFY(adapter().canManage(connection));
        QVERIFY(sortedNames(awaited(adapter().list(connection, std::nullopt))).contains(QStringLiteral("films")));

        const TvServerConnection again = awaited(adapter().setReach(connection, TvServerReach::both, std::nullopt));
        QVERIFY(!adapter().canManage(again));
    }

    // A DLNA folder without subtitle files: the captions the video announces.
    void dlnaCaptions()
    {
        QTemporaryDir dir;
        test::Minidlna dlna(dir.path());
        const QString made = test::Minidlna::makeVideo(dlna.mediaDir() + QStringLiteral("/Clip.mp4"));
        QVERIFY2(made.isEmpty(), qPrintable(made));
        QVERIFY(test::putFile(dlna.mediaDir() + QStringLiteral("/Clip.srt"), kSrt));
        const QString why = dlna.start(1);
        QVERIFY2(why.isEmpty(), qPrintable(why));
        MediaConnection c = MediaSourceService::blank(MediaSourceType::dlna);
        c.host = QStringLiteral("127.0.0.1");
        c.port = dlna.port();
        const TvServerConnection connection = save(c, std::nullopt);
        const QList<TvSubtitleFile> found = awaited(
            adapter().subtitlesFor(connection, test::Minidlna::mediaFolderId(), QStringLiteral("Clip"), {}));
        dlna.stop();
        QCOMPARE(found.size(), 1);
        QCOMPARE(found[0].name, QStringLiteral("Clip.srt"));
        QCOMPARE(found[0].bytes, kSrt);
    }
};

ZELVO_TEST_GUILESS_MAIN(TvMediaServersTest)
#include "tst_tvmediaservers.moc"

} // namespace tst_tvmediaservers
