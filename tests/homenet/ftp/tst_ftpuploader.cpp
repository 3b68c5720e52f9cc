// FTP uploads (STOR) to a real pyftpdlib server.
#include "homenet/upload/defaultnetworkuploader.h"
#include "homenet/upload/ftpuploader.h"
#include "homenet/upload/uploadexception.h"
#include "support/homenet/awaited.h"
#include "support/homenet/pyftpd.h"
#include "support/homenet/scriptedftp.h"
#include "support/testmain.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTest>

namespace tst_ftpuploader {

using namespace Qt::StringLiterals;
using namespace zelvo;
using test::awaited;

// An FTP destination with a fixed password, in place of the saved-server store.
class FixedDestination : public UploadDestination {
public:
    // Any optional may be passed as {}, which leaves the user name, base path or password unset
    // rather than set to an empty string. Type and host are fixed, so tests vary only the port,
    // the login and the base folder.
    FixedDestination(quint16 port, std::optional<QString> user, std::optional<QString> basePath,
                     std::optional<QString> password)
        : _password(std::move(password))
    {
        _connection.type = MediaSourceType::ftp;
        _connection.host = u"127.0.0.1"_s;
        _connection.port = port;
        _connection.username = std::move(user);
        _connection.basePath = std::move(basePath);
    }
    UploadProtocol protocol() const override { return UploadProtocol::ftp; }
    const MediaConnection &connection() const override { return _connection; }
    // The task finishes without waiting for anything and hands out a copy, so the same destination
    // can be asked for its password again, as when one test uploads to it twice.
    QCoro::Task<std::optional<QString>> loadSecret() const override
    {
        std::optional<QString> password = _password;
        co_return password;
    }

private:
    MediaConnection _connection;
    std::optional<QString> _password;
};

// Returns the path, or an empty string when the file cannot be opened. The seed is fixed, so equal
// sizes give equal bytes on each run, and a size of 0 leaves an empty file.
QString writeRandomFile(const QString &path, qint64 size)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return {};
    QRandomGenerator random(42);
    QByteArray block(1024 * 1024, Qt::Uninitialized);
    // Each round fills a whole block, but the last write is cut to what is left. For 1000 bytes
    // the single round writes min(1000, 1048576) = 1000 and takes left below zero, which ends the
    // loop; 20 MiB takes 20 full rounds.
    for (qint64 left = size; left > 0; left -= block.size()) {
        // fillRange counts 32-bit words, not bytes: 1048576 / 4 = 262144 words fill the block
        // exactly.
        random.fillRange(reinterpret_cast<quint32 *>(block.data()), block.size() / 4);
        file.write(block.constData(), std::min<qint64>(left, block.size()));
    }
    return path;
}

// Gives the digest as hex text, or an empty array when the file cannot be opened. That differs
// from the digest of an empty file, so an upload that never arrived is not taken for an empty one.
QByteArray sha256Of(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QCryptographicHash hash(QCryptographicHash::Sha256);
    hash.addData(&file);
    return hash.result().toHex();
}

// One server, started in initTestCase, is shared by most tests, and so are the files below its
// root. The tests use separate folders such as /up, /a, /cancel and /safe, which keeps what one
// leaves behind out of another's checks.
class FtpUploaderTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(_work.isValid());
        QDir().mkpath(root());
        QDir().mkpath(_work.filePath(u"server"_s));
        _server = std::make_unique<test::Pyftpd>(root(), _work.filePath(u"server"_s));
        // start() tells a failure as text, and an empty text means the server is up. When this
        // check fails, Qt Test skips the test functions, so none of them runs without a server.
        const QString why = _server->start();
        QVERIFY2(why.isEmpty(), qPrintable(why));
    }
    // Ends the server while its folders still exist; _work is removed only with the test object.
    void cleanupTestCase() { _server.reset(); }

    void uploadsWithRisingProgress_data()
    {
        QTest::addColumn<qint64>("size");
        QTest::newRow("20 MiB") << qint64(20 * 1024 * 1024);
        // With no bytes to send, the success report is the only one, so the list has to be exactly
        // {1.0}.
        QTest::newRow("empty") << qint64(0);
    }
    void uploadsWithRisingProgress()
    {
        QFETCH(qint64, size);
        const QString local = writeRandomFile(_work.filePath(u"local-%1.bin"_s.arg(size)), size);
        const FixedDestination destination = alice(u"/up"_s);
        QList<double> progress;
        const QString name = u"film %1.mkv"_s.arg(size);
        // The callback writes to a local list by reference. That holds because awaited returns
        // only once the upload has ended.
        awaited(FtpUploader::upload(destination, local, name, {}, [&](double value) { progress << value; }));
        QCOMPARE(sha256Of(root() + u"/up/"_s + name), sha256Of(local));
        // Per chunk strictly rising to 1.0, then the final 1.0 of the success.
        QVERIFY(!progress.isEmpty());
        QCOMPARE(progress.constLast(), 1.0);
        // Splits the reports at the first 1.0. For {0.4, 0.9, 1.0, 1.0} it is 2: steps 1 and 2
        // must rise, and entries 2 and 3 must both be 1.0, so a repeated 1.0 is allowed but a
        // repeated 0.9 is not.
        const qsizetype firstWhole = progress.indexOf(1.0);
        for (qsizetype i = 1; i <= firstWhole; ++i)
            QVERIFY2(progress[i] > progress[i - 1], qPrintable(u"step %1"_s.arg(i)));
        for (qsizetype i = firstWhole; i < progress.size(); ++i)
            QCOMPARE(progress[i], 1.0);
        if (size == 0)
            QCOMPARE(progress, QList<double> {1.0});
        else
            QVERIFY(progress.size() > 10);
    }

    // A base folder with slashes around it and a folder of two pieces: three
    // folders, walked one below the other.
    void makesTheFolders()
    {
        const QString local = writeRandomFile(_work.filePath(u"small.bin"_s), 1000);
        const FixedDestination destination = alice(u"/a/"_s);
        awaited(FtpUploader::upload(destination, local, u"x.srt"_s, u"b/c"_s));
        QCOMPARE(sha256Of(root() + u"/a/b/c/x.srt"_s), sha256Of(local));
        const QString log = _server->log();
        const QStringList steps = {u"<- MKD a"_s, u"<- CWD a"_s, u"<- MKD b"_s, u"<- CWD b"_s,
                                   u"<- MKD c"_s, u"<- CWD c"_s, u"<- STOR x.srt"_s};
        // Each search starts where the previous step was found, so the log must hold the steps in
        // this order, not merely somewhere. Starting at the match itself is enough because
        // neighbouring steps differ.
        qsizetype at = 0;
        for (const QString &step : steps) {
            at = log.indexOf(step, at);
            // A miss must end the test here: a start of -1 would make the next indexOf count from
            // the end of the log.
            QVERIFY2(at >= 0, qPrintable(step));
        }
        // Existing folders (550 to MKD) are fine the second time; the
        // uploader for any destination picks FTP for it.
        DefaultNetworkUploader any;
        awaited(any.upload(std::make_shared<FixedDestination>(destination), local, u"y.srt"_s, u"b/c"_s));
        QVERIFY(QFile::exists(root() + u"/a/b/c/y.srt"_s));
    }

    // The two callbacks share last: the progress report sets it, and the cancel question answers
    // true once half is sent. Of 16 MiB that leaves up to 8 MiB unsent, so the cancel falls inside
    // the transfer.
    void cancelRemovesTheFile()
    {
        const QString local = writeRandomFile(_work.filePath(u"cancel.bin"_s), 16 * 1024 * 1024);
        const FixedDestination destination = alice(u"/cancel"_s);
        double last = 0;
        const QString code = test::errorCode<UploadException>([&] {
            awaited(FtpUploader::upload(
                destination, local, u"half.mkv"_s, {}, [&](double value) { last = value; },
                [&] { return last >= 0.5; }));
        });
        QCOMPARE(code, u"cancelled"_s);
        // The upper bound proves that the transfer stopped early rather than being deleted after
        // it was complete.
        QVERIFY(last >= 0.5 && last < 1.0);
        QVERIFY(_server->log().contains(u"<- DELE half.mkv"_s));
        // Polls instead of looking once, which gives the server time to carry out the DELE seen in
        // its log.
        QTRY_VERIFY(!QFile::exists(root() + u"/cancel/half.mkv"_s));
    }

    // A name that would smuggle in a second command is never sent; a folder
    // that climbs stays below the base.
    void unsafeNamesAndFolders()
    {
        QDir().mkpath(root() + u"/safe"_s);
        // This empty file is the bait: it has to exist before the upload, or its survival would
        // prove nothing.
        QFile keep(root() + u"/safe/y"_s);
        QVERIFY(keep.open(QIODevice::WriteOnly));
        keep.close();
        const QString local = writeRandomFile(_work.filePath(u"unsafe.bin"_s), 100);
        const FixedDestination destination = alice(u"/safe"_s);
        // CR LF ends an FTP command, so the name sent as it stands would read as STOR x followed
        // by DELE y.
        const QString code = test::errorCode<UploadException>(
            [&] { awaited(FtpUploader::upload(destination, local, u"x\r\nDELE y"_s, {})); });
        QCOMPARE(code, u"failed"_s);
        QVERIFY(QFile::exists(root() + u"/safe/y"_s));
        QVERIFY(!_server->log().contains(u"DELE y"_s));

        // The climbing parts have no effect: with base /safe and folder ../../etc the file lands
        // in /safe/etc, not two levels up.
        awaited(FtpUploader::upload(destination, local, u"passwd"_s, u"../../etc"_s));
        QVERIFY(QFile::exists(root() + u"/safe/etc/passwd"_s));
    }

    void failuresCarryTheirCodes()
    {
        const QString local = writeRandomFile(_work.filePath(u"codes.bin"_s), 100);
        const FixedDestination wrong(_server->port(), u"alice"_s, {}, u"wrong"_s);
        QCOMPARE(test::errorCode<UploadException>([&] { awaited(FtpUploader::upload(wrong, local, u"n"_s, {})); }),
                 u"auth"_s);
        // The right password of an account that may only read.
        const FixedDestination reader(_server->port(), _server->reader(), {}, _server->password());
        QCOMPARE(test::errorCode<UploadException>([&] { awaited(FtpUploader::upload(reader, local, u"n"_s, {})); }),
                 u"read-only"_s);
        // The refusal must also leave no empty file behind on the server.
        QVERIFY(!QFile::exists(root() + u"/n"_s));
        // The port is free, so nothing answers there and the attempt ends before any login. That
        // is why the user name and password can stay unset.
        const FixedDestination nobody(test::ServerProcess::freePort(), {}, {}, {});
        QCOMPARE(test::errorCode<UploadException>([&] { awaited(FtpUploader::upload(nobody, local, u"n"_s, {})); }),
                 u"unreachable"_s);
    }

    // The write check makes a folder in the base folder and removes it; an
    // account that may only read is told by the refused folder.
    void writeCheck()
    {
        QVERIFY(QDir().mkpath(root() + u"/checked"_s));
        DefaultNetworkUploader uploader;
        // Unlike upload, writeProblem returns its finding: nullopt when the folder can be written,
        // otherwise the same codes that upload throws.
        const auto problem = [&uploader](const FixedDestination &target) {
            return awaited(uploader.writeProblem(std::make_shared<FixedDestination>(target)));
        };
        QCOMPARE(problem(alice(u"/checked"_s)), std::nullopt);
        QVERIFY(_server->log().contains(u"<- MKD .zelvo-write-check-"_s));
        QVERIFY(_server->log().contains(u"<- RMD .zelvo-write-check-"_s));
        QCOMPARE(QDir(root() + u"/checked"_s).entryList(QDir::NoDotAndDotDot | QDir::AllEntries), QStringList());
        const FixedDestination reader(_server->port(), _server->reader(), u"/checked"_s, _server->password());
        QCOMPARE(problem(reader), std::optional<QString>(u"read-only"_s));
        const FixedDestination wrong(_server->port(), u"alice"_s, {}, u"wrong"_s);
        QCOMPARE(problem(wrong), std::optional<QString>(u"auth"_s));
    }

    // The data connection goes where the control connection went, not to
    // the address PASV announces.
    void announcedAddressIsNotUsed()
    {
        // The second server keeps its own working files here but serves the shared root, so the
        // uploaded file can be checked below root() as elsewhere.
        QTemporaryDir work;
        test::Pyftpd::Options options;
        options.masqueradeAddress = u"10.255.255.1"_s;
        test::Pyftpd masqueraded(root(), work.path(), options);
        const QString why = masqueraded.start();
        QVERIFY2(why.isEmpty(), qPrintable(why));
        const QString local = writeRandomFile(_work.filePath(u"nat.bin"_s), 5000);
        const FixedDestination destination(masqueraded.port(), {}, u"/nat"_s, {});
        awaited(FtpUploader::upload(destination, local, u"behind.mkv"_s, {}));
        QCOMPARE(sha256Of(root() + u"/nat/behind.mkv"_s), sha256Of(local));
        // Confirms that the false address really was announced; otherwise the upload above would
        // prove nothing. A PASV reply writes the address with commas and puts the port after it.
        QVERIFY(masqueraded.log().contains(u"(10,255,255,1,"_s));
    }

    // A server that logs in without a password, then refuses the file or
    // drops its data connection (the sender must survive the broken pipe).
    void scriptedServers_data()
    {
        QTest::addColumn<QByteArray>("storReply");
        QTest::addColumn<bool>("dropUpload");
        QTest::addColumn<QString>("code");
        QTest::addColumn<bool>("deletes");
        // The refusal comes before any data, so there is no partial file and no DELE may follow.
        QTest::newRow("STOR refused") << QByteArray("550 denied\r\n") << false << u"read-only"_s << false;
        // The 150 reply starts the transfer, so a partial file may exist when the connection
        // drops, and the uploader has to ask for its removal.
        QTest::newRow("data connection dropped") << QByteArray("150 go\r\n") << true << u"unreachable"_s << true;
    }
    void scriptedServers()
    {
        QFETCH(QByteArray, storReply);
        QFETCH(bool, dropUpload);
        QFETCH(QString, code);
        QFETCH(bool, deletes);
        test::ScriptedFtp peer;
        // The 230 reply to USER completes the login at once, so PASS is not needed even though the
        // destination has a password.
        peer.replies = {{u"USER"_s, "230 no password needed\r\n"}, {u"TYPE"_s, "200 ok\r\n"},
                        {u"DELE"_s, "250 gone\r\n"}};
        peer.storReply = storReply;
        peer.dropUpload = dropUpload;
        // 32 MiB is more than socket buffers usually take, so the sender is still writing when the
        // peer drops the connection.
        const QString local = writeRandomFile(_work.filePath(u"scripted.bin"_s), 32 * 1024 * 1024);
        const FixedDestination destination(peer.port(), u"bob"_s, {}, u"secret"_s);
        QCOMPARE(test::errorCode<UploadException>([&] { awaited(FtpUploader::upload(destination, local, u"f.mkv"_s, {})); }),
                 code);
        // Joining the lines makes this a substring search, which finds PASS with whatever follows
        // it. The DELE check below compares whole lines instead.
        QVERIFY(!peer.received.join(u'\n').contains(u"PASS"_s));
        QCOMPARE(peer.received.contains(u"DELE f.mkv"_s), deletes);
    }

private:
    QString root() const { return _work.filePath(u"root"_s); }
    FixedDestination alice(const QString &base) const
    {
        return FixedDestination(_server->port(), _server->user(), base, _server->password());
    }

    // Declared before _server and so destroyed after it: the folders outlast the server that uses
    // them.
    QTemporaryDir _work;
    std::unique_ptr<test::Pyftpd> _server;
};

ZELVO_TEST_GUILESS_MAIN(FtpUploaderTest)

#include "tst_ftpuploader.moc"
} // namespace tst_ftpuploader
