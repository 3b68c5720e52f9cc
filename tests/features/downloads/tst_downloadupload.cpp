// The upload of a finished copy to a saved server: to Apache's WebDAV and
// to pyftpdlib, byte for byte under the title's name in the chosen folder,
// the local copy then gone; a refused sign-in fails the item, keeps the
// file and logs the code, and a retry after the password is mended uploads
// without downloading again; a copy removed mid-upload stops and logs
// nothing; progress reaches the listeners once per whole percent. The
// servers' passwords live in the session's keyring.
#include "downloadfixture.h"
#include "support/testmain.h"

#include "data/servers/mediasourcestore.h"
#include "data/securestorage.h"
#include "support/homenet/apache.h"
#include "support/homenet/pyftpd.h"
#include "support/randomfile.h"

#include <QCryptographicHash>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QTest>

namespace tst_downloadupload {

using namespace zelvo;
using namespace zelvo::test;
using namespace Qt::StringLiterals;

namespace {

// A function-local static is built on first use, so the list exists by the time the first message
// arrives. It is shared by the message handler that fills it, init() that empties it and
// uploadFailures() that reads it.
QStringList &logLines()
{
    static QStringList lines;
    return lines;
}

// Nothing is passed on to the handler it replaces, so while this one is installed the messages are
// kept in the list and not printed.
void keepLog(QtMsgType, const QMessageLogContext &, const QString &message)
{
    logLines().append(message);
}

// The file is streamed through SHA-256 instead of being read whole. One that cannot be opened
// gives an empty array, which can never equal the 32 bytes of a real digest, so an upload that did
// not arrive shows up as a difference.
QByteArray digestOf(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QCryptographicHash hash(QCryptographicHash::Sha256);
    hash.addData(&file);
    return hash.result();
}

// Picks lines by a part of their text, so any failure code counts. An empty answer means no upload
// failure was logged since init() cleared the list.
QStringList uploadFailures()
{
    QStringList found;
    for (const QString &line : logLines()) {
        if (line.contains(u"upload failed"_s))
            found.append(line);
    }
    return found;
}

} // namespace

// The two servers run for the whole class, while init() gives each test a new connection store and
// manager. A test calls finish() to bring an item to the end of its download, which leads to the
// upload, then settles() to wait the upload out, and then compares the item, the local file and
// the server's folder.
class DownloadUploadTest : public QObject {
    Q_OBJECT

    QTemporaryDir _work;
    ApacheServer _apache;
    std::unique_ptr<Pyftpd> _ftp;
    // Declared before _f so that it outlives the manager, whose destination hook holds a bare
    // pointer to this store.
    std::unique_ptr<MediaSourceStore> _servers;
    std::unique_ptr<ManagerFixture> _f;
    QtMessageHandler _previous = nullptr;

    // The port is asked of the running server, so this is of use only after initTestCase() has
    // started it. The password is not part of the connection; save() hands it to the store
    // separately.
    MediaConnection dav() const
    {
        MediaConnection c;
        c.id = u"dav1"_s;
        c.name = u"Attic"_s;
        c.type = MediaSourceType::webdav;
        c.host = u"127.0.0.1"_s;
        c.port = _apache.httpPort();
        c.basePath = u"/dav"_s;
        c.username = ApacheServer::user();
        return c;
    }
    // No base path is set, so an upload lands directly under ftpRoot(), where arrivesWhole() looks
    // for it.
    MediaConnection ftp() const
    {
        MediaConnection c;
        c.id = u"ftp1"_s;
        c.name = u"Shed"_s;
        c.type = MediaSourceType::ftp;
        c.host = u"127.0.0.1"_s;
        c.port = _ftp->port();
        c.username = _ftp->user();
        return c;
    }
    QString ftpRoot() const { return _work.filePath(u"ftp-root"_s); }

    // Saving under an id that exists already replaces the entry. That is how the tests swap a
    // wrong password for the right one.
    void save(const MediaConnection &server, const QString &password)
    {
        // The coroutine takes its values as parameters, not captures: parameters are moved into
        // the coroutine's own frame, whereas captures stay in the lambda object and would be lost
        // if that went before the coroutine resumed.
        QVERIFY(succeeds([](MediaSourceStore *store, MediaConnection c, QString p) -> QCoro::Task<void> {
            QCoro::Task<MediaConnection> saving = store->upsert(std::move(c), std::move(p));
            co_await saving;
        }(_servers.get(), server, password)));
    }

    // A queued download to the server, run to its completion with a file
    // of `bytes`; answers its id.
    QString finish(const QString &serverId, const QString &folder, qint64 bytes, bool episode = false)
    {
        DownloadService &m = *_f->manager;
        DownloadRequest request = ManagerFixture::movie(u"a"_s, 7);
        request.title = u"The Long Road"_s;
        if (episode) {
            // Season 2 and number 5 become "S2E5" in the remote name, and ext its ending, which
            // gives "The Long Road S2E5.mkv" for the title set above.
            QCborMap ep;
            ep.insert(u"id"_s, u"501"_s);
            ep.insert(u"season"_s, 2);
            ep.insert(u"number"_s, 5);
            ep.insert(u"title"_s, u"Pilot"_s);
            ep.insert(u"ext"_s, u"mkv"_s);
            request.ep = ep;
            request.ext = u"mkv"_s;
            request.key = u"ep:501"_s;
        }
        request.destId = serverId;
        request.destFolder = folder;
        request.destName = serverId;
        // An empty id stands for a failure at any step of this helper, so the callers test for it
        // before they use the item.
        if (!m.enqueue(request))
            return {};
        m.pump();
        if (!QTest::qWaitFor([this] { return !_f->downloader->enqueued.isEmpty(); }, 5000))
            return {};
        // The item's id is taken from the task that reached the downloader, because the task
        // carries the same id as the item and enqueue() is used here only as a yes or no.
        const QString id = _f->downloader->enqueued.last().taskId;
        const std::optional<QString> path = m.pathOf(*m.byId(id));
        // The file is written at the manager's own path by this helper, and it must be there
        // before completion is reported, since the upload reads it from that place.
        if (!path || !QDir().mkpath(QFileInfo(*path).path()) || !writeRandomFile(*path, bytes))
            return {};
        _f->downloader->report(id, TaskStatus::complete);
        return id;
    }

    // Dereferences the lookup, so the id must belong to an item that still exists.
    OfflineStatus statusOf(const QString &id) const { return _f->manager->byId(id)->st; }
    // True as soon as the item is in any state but uploading, a failure included, and also when
    // the item is gone. The callers therefore compare the status afterwards; a false answer means
    // 20 seconds were not enough.
    bool settles(const QString &id) const
    {
        return QTest::qWaitFor([this, id] {
            const std::optional<OfflineItem> item = _f->manager->byId(id);
            return !item || (item->st != OfflineStatus::uploading);
        }, 20000);
    }

private Q_SLOTS:
    void initTestCase()
    {
        // The keyring that holds the passwords is reached over the session bus. The text is empty
        // when the bus is there and otherwise tells what is missing.
        QVERIFY2(missingSessionBus().isEmpty(), qPrintable(missingSessionBus()));
        QVERIFY(_work.isValid());
        QDir().mkpath(_work.filePath(u"apache"_s));
        // start() answers with the reason of a failure and with an empty text on success, so the
        // text doubles as the message.
        QString why = _apache.start(_work.filePath(u"apache"_s));
        QVERIFY2(why.isEmpty(), qPrintable(why));
        QDir().mkpath(ftpRoot());
        QDir().mkpath(_work.filePath(u"ftp"_s));
        _ftp = std::make_unique<Pyftpd>(ftpRoot(), _work.filePath(u"ftp"_s));
        why = _ftp->start();
        QVERIFY2(why.isEmpty(), qPrintable(why));
    }
    // Both servers are let go while their folders still exist, since the temporary directory is
    // deleted only with the test object.
    void cleanupTestCase()
    {
        _ftp.reset();
        _apache.stop();
    }

    // The order matters: the log is emptied before the handler is installed, and both connections
    // are in the store before a manager exists that could ask for them.
    void init()
    {
        logLines().clear();
        _previous = qInstallMessageHandler(keepLog);
        _servers = std::make_unique<MediaSourceStore>();
        QVERIFY(succeeds(_servers->load()));
        save(dav(), ApacheServer::password());
        save(ftp(), _ftp->password());
        _f = std::make_unique<ManagerFixture>();
        DownloadService &m = _f->start();
        m.setCurrentProfile(u"a"_s);
        // Some address has to be given for the item to start, but nothing is fetched from it,
        // because finish() writes the file itself.
        m.streamUrlHook = [](const OfflineItem &item) -> std::optional<QString> {
            return u"http://127.0.0.1:9/movie/"_s + item.id;
        };
        MediaSourceStore *servers = _servers.get();
        // The server is looked up at each call, so a connection saved again in the middle of a
        // test is the one the next upload gets. An unknown id, and the SMB and DLNA types, give no
        // destination.
        m.destinationByIdHook = [servers](const QString &id) -> std::optional<ConnDestination> {
            const std::optional<MediaConnection> server = servers->byId(id);
            if (!server || server->type == MediaSourceType::smb || server->type == MediaSourceType::dlna)
                return std::nullopt;
            return ConnDestination(*server, servers);
        };
    }
    // The manager goes first because its hook points into the store. The servers are removed while
    // the store still exists, which keeps the entries of one test from reaching the next. The old
    // message handler comes back last, so messages from the teardown are still caught.
    void cleanup()
    {
        _f.reset();
        for (const QString &id : {u"dav1"_s, u"ftp1"_s})
            succeeds(_servers->remove(id));
        _servers.reset();
        qInstallMessageHandler(_previous);
    }

    void arrivesWhole_data()
    {
        QTest::addColumn<QString>("server");
        QTest::addColumn<bool>("episode");
        QTest::addColumn<QString>("remote");
        QTest::newRow("WebDAV, movie") << u"dav1"_s << false << u"Films/The Long Road.mp4"_s;
        QTest::newRow("FTP, episode") << u"ftp1"_s << true << u"Films/The Long Road S2E5.mkv"_s;
    }
    void arrivesWhole()
    {
        QFETCH(QString, server);
        QFETCH(bool, episode);
        QFETCH(QString, remote);
        const QString id = finish(server, u"Films"_s, 3 << 20, episode);
        QVERIFY(!id.isEmpty());
        // Path and digest are taken before settles(), because a successful upload deletes the
        // local file.
        const QString local = *_f->manager->pathOf(*_f->manager->byId(id));
        const QByteArray digest = digestOf(local);
        QVERIFY(settles(id));
        QCOMPARE(statusOf(id), OfflineStatus::done);
        QCOMPARE(_f->manager->byId(id)->up, 1.0);
        QVERIFY(!QFile::exists(local));
        _apache.handOver();
        // WebDAV files appear below the "dav" folder of the document root, matching the base path
        // in dav(), and FTP files directly below ftpRoot(). The FTP row thus ends at
        // "ftp-root/Films/The Long Road S2E5.mkv".
        const QString arrived = (server == u"dav1"_s ? _apache.docRoot() + u"/dav/"_s : ftpRoot() + u'/') + remote;
        QCOMPARE(digestOf(arrived), digest);
        QVERIFY(uploadFailures().isEmpty());
        // A copy saved to a server is no longer the title's download.
        QVERIFY(!_f->manager->itemFor(u"a"_s, _f->manager->byId(id)->key));
    }

    void refusedThenRetried()
    {
        save(dav(), u"not-the-password"_s);
        const QString id = finish(u"dav1"_s, u"Refused"_s, 1 << 20);
        QVERIFY(!id.isEmpty());
        const QString local = *_f->manager->pathOf(*_f->manager->byId(id));
        QVERIFY(settles(id));
        QCOMPARE(statusOf(id), OfflineStatus::failed);
        QVERIFY(QFile::exists(local));
        // The whole list is compared, so a second failure line for the same upload would fail the
        // test as well.
        QCOMPARE(uploadFailures(), QStringList{u"[ZELVO][offline] upload failed: auth"_s});
        QCOMPARE(_f->manager->byId(id)->upE, std::optional<QString>(u"auth"_s));
        const QByteArray digest = digestOf(local);

        save(dav(), ApacheServer::password());
        // The count of tasks handed to the downloader is noted before the retry; finding it
        // unchanged afterwards proves that the kept file was used.
        const qsizetype enqueued = _f->downloader->enqueued.size();
        QVERIFY(succeeds(_f->manager->retryUpload(id)));
        QCOMPARE(statusOf(id), OfflineStatus::done);
        QCOMPARE(_f->manager->byId(id)->upE, std::nullopt);
        QCOMPARE(_f->downloader->enqueued.size(), enqueued);
        _apache.handOver();
        QCOMPARE(digestOf(_apache.docRoot() + u"/dav/Refused/The Long Road.mp4"_s), digest);
    }

    void retryWithoutFileDownloadsAgain()
    {
        save(dav(), u"not-the-password"_s);
        const QString id = finish(u"dav1"_s, QString(), 1 << 16);
        QVERIFY(settles(id));
        QVERIFY(!id.isEmpty());
        // With the kept file gone the retry has nothing to send, so the item goes back to the
        // start of its download: progress is 0.0 and the downloader gets the same id a second
        // time, the first having come from finish().
        QFile::remove(*_f->manager->pathOf(*_f->manager->byId(id)));
        QVERIFY(succeeds(_f->manager->retryUpload(id)));
        const OfflineItem item = *_f->manager->byId(id);
        QCOMPARE(item.p, 0.0);
        QVERIFY(QTest::qWaitFor([this, id] { return _f->downloader->callsOf(u"enqueue"_s).count(id) == 2; }, 5000));

        // Without a destination a retry does nothing.
        DownloadRequest plain = ManagerFixture::movie(u"a"_s, 8);
        QVERIFY(_f->manager->enqueue(plain));
        const QString other = _f->manager->itemsFor(u"a"_s).constLast().id;
        const OfflineStatus before = _f->manager->byId(other)->st;
        QVERIFY(succeeds(_f->manager->retryUpload(other)));
        QCOMPARE(_f->manager->byId(other)->st, before);
    }

    void removedMidUpload()
    {
        // Large enough to be caught in the middle of its body.
        const QString id = finish(u"dav1"_s, u"Gone"_s, 64 << 20);
        QVERIFY(!id.isEmpty());
        // Waiting for progress above zero makes sure that the removal hits an upload that is
        // already sending, not one that has yet to begin.
        QVERIFY(QTest::qWaitFor([this, id] {
            const std::optional<OfflineItem> item = _f->manager->byId(id);
            return item && item->st == OfflineStatus::uploading && item->up > 0;
        }, 20000));
        QVERIFY(succeeds(_f->manager->remove(id)));
        QVERIFY(!_f->manager->byId(id));
        // The uploader stops at its next check; give it the time to.
        QTest::qWait(500);
        QVERIFY(uploadFailures().isEmpty());
        // Written after the store's debounce: wait for it, not a loaded
        // machine's timing.
        QVERIFY(succeeds(_f->manager->flush()));
        QVERIFY(!_f->readStore().contains(id.toUtf8()));
    }

    void progressOncePerPercent()
    {
        QList<int> heard;
        QString watched;
        // Declared after the list and the text that the lambda refers to, so it is destroyed
        // before them and the connection ends while they are still alive.
        QObject context;
        connect(_f->manager.get(), &DownloadService::changed, &context, [&] {
            const std::optional<OfflineItem> item = watched.isEmpty() ? std::nullopt : _f->manager->byId(watched);
            if (item && item->st == OfflineStatus::uploading)
                heard.append(qRound(item->up * 100));
        });
        save(ftp(), _ftp->password());
        // No item has this id, so the lookup finds nothing and changes seen inside finish() are
        // not recorded until the real id is set.
        watched = u"pending"_s;
        const QString id = finish(u"ftp1"_s, u"Steps"_s, 8 << 20);
        watched = id;
        QVERIFY(settles(id));
        QCOMPARE(statusOf(id), OfflineStatus::done);
        QVERIFY2(heard.size() >= 2, qPrintable(QString::number(heard.size())));
        // Rounded percentages must strictly rise, with 100 the one value that may repeat. Hearing
        // 37 twice would mean that a change within the same percent was announced.
        for (qsizetype i = 1; i < heard.size(); ++i)
            QVERIFY2(heard.at(i) > heard.at(i - 1) || heard.at(i) == 100, qPrintable(QString::number(heard.at(i))));
        // From 0 to 100 there are 101 whole percentages, and one repeated 100 makes 102.
        QVERIFY(heard.size() <= 102);
    }

    void defaultDestination()
    {
        DownloadService &m = *_f->manager;
        QCOMPARE(m.defaultDest(), QString());
        m.setDefaultDest(u"dav1"_s);
        m.setDefaultDestFolder(u"Films"_s);
        QCOMPARE(m.defaultDest(), u"dav1"_s);
        QCOMPARE(m.defaultDestFolder(), u"Films"_s);
        // This device is stored as an empty text, not left out.
        m.setDefaultDest(QString());
        QVERIFY(succeeds(m.flush()));
        const QJsonObject stored = QJsonDocument::fromJson(_f->readStore()).object();
        QVERIFY(stored.contains(u"defaultDest"_s));
        // The fallback "x" would come back if the value were missing or not a text, so an empty
        // answer proves that an empty text was stored.
        QCOMPARE(stored.value(u"defaultDest"_s).toString(u"x"_s), QString());
        QCOMPARE(stored.value(u"defaultDestFolder"_s).toString(), u"Films"_s);
    }
};

ZELVO_TEST_GUILESS_MAIN(DownloadUploadTest)

#include "tst_downloadupload.moc"
} // namespace tst_downloadupload
