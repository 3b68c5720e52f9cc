// The FTP client against real vsftpd (LIST) and pyftpdlib (MLSD) servers,
// and against a scripted peer for what no server does on demand.
#include "homenet/ftp/ftpclient.h"
#include "homenet/ftp/ftpexception.h"
#include "homenet/net/tcpconnect.h"
#include "core/waker.h"
#include "support/homenet/awaited.h"
#include "support/homenet/listingfailure.h"
#include "support/homenet/pyftpd.h"
#include "support/homenet/scriptedftp.h"
#include "support/homenet/vsftpd.h"
#include "support/procstatus.h"
#include "support/testmain.h"

#include <QDir>
#include <QFile>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>

namespace tst_ftpclient {

using namespace Qt::StringLiterals;
using namespace zelvo;
using test::awaited;

// The content depends on the index alone, so a test can rebuild it instead of keeping a copy. Byte
// 0 is 0 and byte 1 is the low eight bits of 7919 >> 3 = 989, which is 0xDD. Neighbouring bytes
// differ, so a read that starts one byte off does not match.
QByteArray fileBytes(int size)
{
    QByteArray bytes(size, Qt::Uninitialized);
    for (int i = 0; i < size; ++i)
        bytes[i] = char((i * 7919) >> 3);
    return bytes;
}

// Creates missing parent folders first. A failing QVERIFY here returns only from this helper: the
// test is marked as failed, but the caller goes on. The file is closed by its destructor.
void writeFile(const QString &path, const QByteArray &bytes)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

// The folder both servers list: names with spaces, non-ASCII letters and
// URL-special characters, and a sub-folder.
void makeMediaTree(const QString &root)
{
    // The sizes come back in the expected listings: 20000 here, 321 for the .mp4, and 40 for the
    // .srt, whose three lines take 2, 30 and 8 bytes.
    writeFile(root + u"/media/a b.mkv"_s, fileBytes(20000));
    writeFile(root + u"/media/ç ğ ü ş ı ö.srt"_s, "1\n00:00:01,000 --> 00:00:02,000\nMerhaba\n");
    writeFile(root + u"/media/50% off#1?.mp4"_s, fileBytes(321));
    writeFile(root + u"/media/sub/inner.txt"_s, "inner");
}

// vsftpd serves its files to the "ftp" user: the tree must be readable to all.
void openToAll(const QString &root)
{
    // A folder needs the execute bit to be entered, so folders get it and the files below do not.
    QFile::setPermissions(root, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner
                                    | QFileDevice::ReadOther | QFileDevice::ExeOther | QFileDevice::ReadGroup
                                    | QFileDevice::ExeGroup);
    QDir dir(root);
    // Without NoDotAndDotDot the recursion would follow "." and ".." and never stay inside the
    // tree.
    for (const QFileInfo &info : dir.entryInfoList(QDir::AllEntries | QDir::NoDotAndDotDot)) {
        if (info.isDir())
            openToAll(info.filePath());
        else
            QFile::setPermissions(info.filePath(), QFileDevice::ReadOwner | QFileDevice::WriteOwner
                                                       | QFileDevice::ReadOther | QFileDevice::ReadGroup);
    }
}

// Owns the socket for as long as the coroutine runs. It collects bytes until the peer disconnects,
// and also stops when five seconds pass without a signal or after 10000 rounds. In those two cases
// it returns what it has so far, so a stalled transfer shows up as a content mismatch in the
// caller instead of a hang.
QCoro::Task<QByteArray> readToEnd(std::unique_ptr<QTcpSocket> socket)
{
    QByteArray bytes;
    Waker waker;
    // Both signals are hooked up before the first read. Data or a disconnect that arrives between
    // a read and the wait can then still wake the loop.
    waker.listen(socket.get(), &QIODevice::readyRead);
    waker.listen(socket.get(), &QAbstractSocket::disconnected);
    for (int rounds = 0; rounds < 10000; ++rounds) {
        bytes += socket->readAll();
        // The state is checked after reading, so a socket that is already closed still hands over
        // its buffered bytes.
        if (socket->state() != QAbstractSocket::ConnectedState)
            break;
        const bool woken = co_await waker.wait(std::chrono::milliseconds(5000));
        if (!woken)
            break;
    }
    // Picks up what arrived between the last read in the loop and the break.
    bytes += socket->readAll();
    co_return bytes;
}

// Turns a listing into sorted text, one line per entry such as "a b.mkv file 20000", so that tests
// do not depend on the order a server lists in. An unknown size reads "-". All three values go
// into one arg() call, which fills them in a single pass; a "%" inside a name is not taken for a
// placeholder.
QString describe(const QList<FtpEntry> &entries)
{
    QStringList lines;
    for (const FtpEntry &entry : entries)
        // A folder's size is whatever MLSD's size fact says; LIST gives none.
        lines << u"%1 %2 %3"_s.arg(entry.name, entry.isDir ? u"dir"_s : u"file"_s,
                                   entry.size && !entry.isDir ? QString::number(*entry.size) : u"-"_s);
    lines.sort();
    return lines.join(u'\n');
}

// Joins sign-in and listing into one task, so that a caller can time both together and get a
// failure of either as one result. The client is not owned and must outlive the task.
QCoro::Task<QList<FtpEntry>> listAfterSignIn(FtpClient *client)
{
    co_await client->connect();
    QList<FtpEntry> entries = co_await client->list(QStringLiteral("/"));
    co_return entries;
}

// One vsftpd and one pyftpdlib are started for the whole class, and their logs grow from test to
// test. Tests that write do so outside /media, which keeps the shared listings the same in any
// order. Tests needing other server options start their own instance on the same trees, and the
// scripted ones use a peer of their own.
class FtpClientTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(_work.isValid());
        // Each server has its own copy of the tree, so deletes and renames on pyftpdlib cannot
        // change what vsftpd lists.
        makeMediaTree(_work.filePath(u"vsftpd-root"_s));
        openToAll(_work.filePath(u"vsftpd-root"_s));
        makeMediaTree(_work.filePath(u"pyftpd-root"_s));
        QDir().mkpath(_work.filePath(u"vsftpd"_s));
        QDir().mkpath(_work.filePath(u"pyftpd"_s));
        _vsftpd = std::make_unique<test::Vsftpd>(_work.filePath(u"vsftpd-root"_s), _work.filePath(u"vsftpd"_s));
        QString why = _vsftpd->start();
        QVERIFY2(why.isEmpty(), qPrintable(why));
        _pyftpd = std::make_unique<test::Pyftpd>(_work.filePath(u"pyftpd-root"_s), _work.filePath(u"pyftpd"_s));
        why = _pyftpd->start();
        QVERIFY2(why.isEmpty(), qPrintable(why));
    }
    void cleanupTestCase()
    {
        // Both servers go before the temporary folder they serve from is removed.
        _vsftpd.reset();
        _pyftpd.reset();
    }

    // Each row names the command that must appear in the server's log. This proves that both ways
    // of listing were really used, since the parsed result is the same for both.
    void listsTheSameOnBothServers_data()
    {
        QTest::addColumn<bool>("vsftpd");
        QTest::addColumn<QString>("listCommand");
        QTest::newRow("vsftpd") << true << u"LIST /media"_s;
        QTest::newRow("pyftpdlib") << false << u"MLSD /media"_s;
    }
    void listsTheSameOnBothServers()
    {
        QFETCH(bool, vsftpd);
        QFETCH(QString, listCommand);
        FtpClient client(anonymousOn(vsftpd));
        awaited(client.connect());
        const QList<FtpEntry> entries = awaited(client.list(u"/media"_s));
        client.close();
        // The order is that of describe(): by character code, so the digit comes first and "ç"
        // last. The folder has "-" whatever size the server gave.
        QCOMPARE(describe(entries), u"50% off#1?.mp4 file 321\n"
                                    u"a b.mkv file 20000\n"
                                    u"sub dir -\n"
                                    u"ç ğ ü ş ı ö.srt file 40"_s);
        QVERIFY2(logOf(vsftpd).contains(listCommand), qPrintable(logOf(vsftpd)));
    }

    void readsFromAnOffset_data()
    {
        QTest::addColumn<bool>("vsftpd");
        QTest::addColumn<qint64>("start");
        // Starting at 5000 leaves 15000 of the 20000 bytes to arrive.
        QTest::newRow("vsftpd from 5000") << true << qint64(5000);
        QTest::newRow("pyftpdlib from 5000") << false << qint64(5000);
        QTest::newRow("pyftpdlib whole") << false << qint64(0);
    }
    void readsFromAnOffset()
    {
        QFETCH(bool, vsftpd);
        QFETCH(qint64, start);
        // The log also holds the commands of earlier rows, so only the increase counts.
        const qsizetype restsBefore = logOf(vsftpd).count(u"REST "_s);
        FtpClient client(anonymousOn(vsftpd));
        awaited(client.connect());
        auto data = awaited(client.openRead(u"/media/a b.mkv"_s, start));
        // The data connection is read to its end before finishRead() is called on the control
        // connection. Ownership of the socket moves into the reader, which closes it when done.
        const QByteArray bytes = awaited(readToEnd(std::move(data)));
        awaited(client.finishRead());
        client.close();
        QCOMPARE(bytes, fileBytes(20000).mid(start));
        // The size is that of the whole file, not of the part read from the offset.
        QCOMPARE(client.lastSize(), std::optional<qint64>(20000));
        // REST only above 0.
        QCOMPARE(logOf(vsftpd).count(u"REST "_s) - restsBefore, start > 0 ? 1 : 0);
    }

    void wrongPasswordIsRefused()
    {
        FtpClient client({u"127.0.0.1"_s, _pyftpd->port(), _pyftpd->user(), u"wrong"_s});
        const QString code = test::errorCode<FtpException>([&] { awaited(client.connect()); });
        client.close();
        // Only the start is compared, because the server's own wording follows the reply code.
        QVERIFY2(code.startsWith(u"unexpected 530: "_s), qPrintable(code));
    }

    void deletesTreesAndRenames()
    {
        const QString root = _work.filePath(u"pyftpd-root"_s);
        writeFile(root + u"/work/tree/one.mkv"_s, "1");
        writeFile(root + u"/work/tree/deep/two.mkv"_s, "2");
        // The empty folder has no files to delete but still needs its own RMD.
        QDir().mkpath(root + u"/work/tree/deep/empty"_s);
        writeFile(root + u"/work/old name.mkv"_s, "3");

        FtpClient client({u"127.0.0.1"_s, _pyftpd->port(), _pyftpd->user(), _pyftpd->password()});
        awaited(client.connect());
        // The new path is in another folder, so this covers a move as well as a new name. The
        // moved file then becomes part of the tree that is deleted next.
        awaited(client.rename(u"/work/old name.mkv"_s, u"/work/tree/deep/new name.mkv"_s));
        QVERIFY(QFile::exists(root + u"/work/tree/deep/new name.mkv"_s));
        QVERIFY(!QFile::exists(root + u"/work/old name.mkv"_s));
        // The flag asks for the folder with everything in it. Its parent /work must survive, which
        // is checked below.
        awaited(client.remove(u"/work/tree"_s, true));
        client.close();
        QVERIFY(!QFileInfo::exists(root + u"/work/tree"_s));
        QVERIFY(QFileInfo(root + u"/work"_s).isDir());
        // Depth first: the members go before their folder.
        const QString log = _pyftpd->log();
        // The line feed ends the match at the full path. Without it "RMD /work/tree/deep" would
        // also match the line for "deep/empty", and the comparison would prove nothing.
        QVERIFY(log.indexOf(u"<- RMD /work/tree/deep/empty"_s) < log.indexOf(u"<- RMD /work/tree/deep\n"_s));
        QVERIFY(log.indexOf(u"<- DELE /work/tree/deep/two.mkv"_s) < log.indexOf(u"<- RMD /work/tree\n"_s));
    }

    // The data connection goes to the server the control connection
    // reached, whatever PASV announces (here an address nobody answers at).
    void announcedAddressIsNotUsed()
    {
        QTemporaryDir work;
        test::Pyftpd::Options options;
        options.masqueradeAddress = u"10.255.255.1"_s;
        test::Pyftpd masqueraded(_work.filePath(u"pyftpd-root"_s), work.path(), options);
        const QString why = masqueraded.start();
        QVERIFY2(why.isEmpty(), qPrintable(why));
        FtpClient client({u"127.0.0.1"_s, masqueraded.port(), {}, u"anonymous@"_s});
        awaited(client.connect());
        const QList<FtpEntry> entries = awaited(client.list(u"/media"_s));
        client.close();
        // Three files and the folder "sub".
        QCOMPARE(entries.size(), 4);
        // PASV writes an address with commas. Finding it in the log shows that the server did
        // announce the wrong address, so the listing above worked only because the client ignored
        // it.
        QVERIFY(masqueraded.log().contains(u"(10,255,255,1,"_s));
    }

    void noPasswordAfterLoggedInUser()
    {
        QTemporaryDir work;
        test::Vsftpd::Options options;
        options.noAnonPassword = true;
        // A server of its own keeps the sign-ins of other tests out of the log searched below for
        // PASS.
        test::Vsftpd server(_work.filePath(u"vsftpd-root"_s), work.path(), options);
        const QString why = server.start();
        QVERIFY2(why.isEmpty(), qPrintable(why));
        FtpClient client({u"127.0.0.1"_s, server.port(), u"anonymous"_s, u"someone@example.org"_s});
        awaited(client.connect());
        QCOMPARE(awaited(client.list(u"/media"_s)).size(), 4);
        client.close();
        const QString log = server.log();
        // The quote before 230 ties the match to the start of a logged reply.
        QVERIFY2(log.contains(u"\"230 "_s) && !log.contains(u"PASS"_s), qPrintable(log));
    }

    // FTP commands end at a line break, so a name containing one would smuggle in a second
    // command, here "DELE y". The client must refuse such a name before anything is sent. The file
    // y really exists, which gives a command that slipped through something to destroy.
    void lineBreaksInNamesAreNeverSent()
    {
        writeFile(_work.filePath(u"pyftpd-root/y"_s), "keep");
        FtpClient client({u"127.0.0.1"_s, _pyftpd->port(), _pyftpd->user(), _pyftpd->password()});
        awaited(client.connect());
        const QString code = test::errorCode<FtpException>([&] { awaited(client.remove(u"x\r\nDELE y"_s, false)); });
        QCOMPARE(code, u"bad-name"_s);
        // The literal keeps its embedded NUL, since its length comes from the array and not from a
        // terminator. Rename must refuse it just as remove refuses a line break.
        QCOMPARE(test::errorCode<FtpException>([&] { awaited(client.rename(u"a\0b"_s, u"c"_s)); }), u"bad-name"_s);
        client.close();
        QVERIFY(QFile::exists(_work.filePath(u"pyftpd-root/y"_s)));
        QVERIFY(!_pyftpd->log().contains(u"DELE y"_s));
    }

    // Lines end at LF, CR LF or a lone CR; a multi-line reply is consumed
    // whole; a named user answered 230 to USER gets no PASS.
    void scriptedDialogue()
    {
        test::ScriptedFtp peer;
        // A hyphen after the code opens a multi-line reply and a space after the same code ends
        // it. The greeting therefore runs over four lines, with a lone CR, a lone LF and CR LF as
        // their ends, and one line carrying no code at all. Stopping too early would leave a line
        // to be taken for the answer to USER.
        peer.greeting = "220-Welcome\r220-second line\nno code here\r\n220 ready\r\n";
        peer.replies = {{u"USER"_s, "230-Hello\r\n230 logged in\r\n"}, {u"TYPE"_s, "200 binary\r"}};
        // The entries for the folder itself and its parent must be dropped, which leaves one file.
        // Its name has a space, so only the first space may separate facts from name.
        peer.listing = "type=cdir; .\r\ntype=pdir; ..\r\ntype=file;size=5;modify=20260102030405; my film.mkv\r\n";
        FtpClient client({u"127.0.0.1"_s, peer.port(), u"bob"_s, u"secret"_s});
        awaited(client.connect());
        const QList<FtpEntry> entries = awaited(client.list({}));
        client.close();
        QCOMPARE(describe(entries), u"my film.mkv file 5"_s);
        // The whole dialogue is compared, so an extra command fails too. PASS is absent although a
        // password is set, and the empty path is sent as "/".
        QCOMPARE(peer.received, (QStringList {u"USER bob"_s, u"TYPE I"_s, u"PASV"_s, u"MLSD /"_s}));
    }

    void stalledListingTimesOut()
    {
        test::ScriptedFtp peer;
        peer.replies = {{u"USER"_s, "331 password\r\n"}, {u"PASS"_s, "230 ok\r\n"}, {u"TYPE"_s, "200 ok\r\n"}};
        peer.stallListing = true;
        FtpClient client({u"127.0.0.1"_s, peer.port(), u"bob"_s, u"secret"_s});
        // With 300 ms for each of the two attempts the failure is due after about 600 ms. The
        // bound of 5000 below leaves room for a slow machine.
        client.setListingIdleLimit(std::chrono::milliseconds(300));
        awaited(client.connect());
        QElapsedTimer timer;
        timer.start();
        const QString code = test::errorCode<FtpException>([&] { awaited(client.list(u"/"_s)); });
        client.close();
        QCOMPARE(code, u"timeout"_s);
        // MLSD, then LIST: each waits out the idle limit once.
        QVERIFY(timer.elapsed() < 5000);
        // Shows that the silence after MLSD led to a second try with LIST before the timeout was
        // reported.
        QVERIFY(peer.received.contains(u"LIST /"_s));
    }

    // Whatever a server floods either connection with, a listing ends at
    // the limits with their text, and the process stays small.
    void floodedListingsStopAtTheLimits_data()
    {
        QTest::addColumn<QString>("endlessReplyTo");
        QTest::addColumn<QByteArray>("endlessControl");
        QTest::addColumn<QByteArray>("endlessData");
        QTest::addColumn<int>("entries"); // a finite listing of that many
        QTest::addColumn<bool>("fails");
        QTest::newRow("endless listing") << QString() << QByteArray() << QByteArray("type=file;size=1; a film.mkv\r\n")
                                         << 0 << true;
        QTest::newRow("endless listing line") << QString() << QByteArray() << QByteArray("x") << 0 << true;
        QTest::newRow("endless reply line") << u"MLSD"_s << QByteArray("x") << QByteArray() << 0 << true;
        QTest::newRow("endless multi-line reply") << u"MLSD"_s << QByteArray("150-more\r\n") << QByteArray() << 0 << true;
        QTest::newRow("one entry too many") << QString() << QByteArray() << QByteArray() << int(listing::maxEntries) + 1
                                            << true;
        QTest::newRow("as many entries as allowed") << QString() << QByteArray() << QByteArray()
                                                    << int(listing::maxEntries) << false;
    }
    void floodedListingsStopAtTheLimits()
    {
        QFETCH(QString, endlessReplyTo);
        QFETCH(QByteArray, endlessControl);
        QFETCH(QByteArray, endlessData);
        QFETCH(int, entries);
        QFETCH(bool, fails);
        test::ScriptedFtp peer;
        peer.replies = {{u"USER"_s, "331 password\r\n"}, {u"PASS"_s, "230 ok\r\n"}, {u"TYPE"_s, "200 ok\r\n"},
                        {u"MLSD"_s, "150-start\r\n"}};
        peer.endlessReplyTo = endlessReplyTo;
        peer.endlessControl = endlessControl;
        peer.endlessData = endlessData;
        // Names are numbered from f0.mkv, so no two entries are alike. In rows with 0 entries the
        // loop adds nothing.
        for (int i = 0; i < entries; ++i)
            peer.listing += "type=file;size=1; f" + QByteArray::number(i) + ".mkv\r\n";
        FtpClient client({u"127.0.0.1"_s, peer.port(), u"bob"_s, u"secret"_s});
        awaited(client.connect());
        // The outcome is kept instead of thrown, so that the client can be closed before either
        // the failure or the value is looked at.
        const auto listed = test::run(client.list(u"/"_s));
        client.close();
        QCOMPARE(test::listingFailure(listed), fails ? test::tooLargeFailure() : QString());
        // The value is read only where success is expected; the comparison above has already
        // returned if the listing failed.
        if (!fails)
            QCOMPARE(listed.value->size(), entries);
        // A peak covers the process since its start, so what earlier tests used counts as well.
        // The bound is 300 MiB.
        QVERIFY2(test::peakResidentKb() < 300 * 1024, qPrintable(QString::number(test::peakResidentKb())));
    }

    // One byte, or one reply line, just inside each idle limit keeps no
    // sign-in or listing past its deadline.
    void tricklingServerMeetsTheDeadline_data()
    {
        QTest::addColumn<QString>("endlessReplyTo");
        QTest::addColumn<QByteArray>("endlessControl");
        QTest::addColumn<QByteArray>("endlessData");
        QTest::addColumn<int>("everyMs");
        QTest::newRow("listing data") << QString() << QByteArray() << QByteArray("type=file;size=1; a.mkv\r\n") << 100;
        QTest::newRow("listing reply lines") << u"MLSD"_s << QByteArray("150-x\r\n") << QByteArray() << 20;
        QTest::newRow("sign-in reply lines") << u"USER"_s << QByteArray("331-x\r\n") << QByteArray() << 20;
    }
    void tricklingServerMeetsTheDeadline()
    {
        QFETCH(QString, endlessReplyTo);
        QFETCH(QByteArray, endlessControl);
        QFETCH(QByteArray, endlessData);
        QFETCH(int, everyMs);
        test::ScriptedFtp peer;
        // These are complete replies. In the sign-in row the one for USER is replaced below by
        // "331-x", whose hyphen keeps the reply open, so the order of the two assignments matters.
        peer.replies = {{u"USER"_s, "331 password\r\n"}, {u"PASS"_s, "230 ok\r\n"}, {u"TYPE"_s, "200 ok\r\n"}};
        // The trickle goes on from an unfinished reply.
        peer.replies[endlessReplyTo] = endlessControl;
        peer.endlessReplyTo = endlessReplyTo;
        peer.endlessControl = endlessControl;
        peer.endlessData = endlessData;
        peer.everyMs = everyMs;
        FtpClient client({u"127.0.0.1"_s, peer.port(), u"bob"_s, u"secret"_s});
        client.setListingIdleLimit(std::chrono::milliseconds(300));
        client.setListingDeadline(std::chrono::milliseconds(1500));
        QElapsedTimer timer;
        // Started before sign-in, because in one row the client never gets past it.
        timer.start();
        const auto listed = test::run(listAfterSignIn(&client));
        const qint64 took = timer.elapsed();
        client.close();
        QCOMPARE(test::listingFailure(listed), test::deadlineFailure());
        // The lower bound proves that the 1500 ms deadline ended the wait and not the 300 ms idle
        // limit; it leaves 150 ms for inexact timers. The upper bound allows for a slow machine
        // while still catching a wait without end.
        QVERIFY2(took >= 1350 && took < 4000, qPrintable(QString::number(took)));
    }

    void parsesList_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("entries");
        // The "total" line and the entry for "." give nothing. A link keeps only the name before "
        // -> " and counts as a file with its own listed size, so "films -> /data/films" becomes
        // "films file 12". Dates come with a time or with a year, and both must leave the name
        // intact.
        QTest::newRow("unix") << u"total 12\r\n"
                                 u"-rw-r--r--    1 ftp      ftp         20000 Dec 17 12:45 a b.mkv\r\n"
                                 u"drwxr-xr-x    2 ftp      ftp          4096 Jan  3  2025 sub\r\n"
                                 u"drwxr-xr-x    2 ftp      ftp          4096 Jan  3  2025 .\r\n"
                                 u"lrwxrwxrwx    1 ftp      ftp            12 Dec 17 12:45 films -> /data/films\r\n"_s
                              << u"a b.mkv file 20000\nfilms file 12\nsub dir -"_s;
        // Blanks after the name are cut off. A line in the DOS style is skipped and does not spoil
        // the entries around it.
        QTest::newRow("trailing blanks, other formats") << u"-rw-r--r-- 1 o g 5 Dec 17 12:45 x.srt   \n"
                                                           u"12-17-26  12:45PM       <DIR>          Folder\n"_s
                                                        << u"x.srt file 5"_s;
    }
    void parsesList()
    {
        QFETCH(QString, text);
        QFETCH(QString, entries);
        QCOMPARE(describe(FtpClient::parseList(text)), entries);
    }

    void parsesMlsd_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("entries");
        // Fact names and values match in any case, so Type=DIR is a folder. Blanks inside a name
        // stay, even doubled, while those at the end go. cdir, pdir and a line without a space
        // yield no entry. An unreadable size leaves the size unset but keeps the entry.
        QTest::newRow("facts") << u"Type=DIR;Modify=20260101000000; sub\r\n"
                                  u"type=file;size=12;modify=20260102030405.123; name with  spaces.mkv  \r\n"
                                  u"type=cdir; /x\r\ntype=pdir; ..\r\nnospace\r\n"
                                  u"type=file;size=x; bad size\r\n"_s
                               << u"bad size file -\nname with  spaces.mkv file 12\nsub dir -"_s;
    }
    void parsesMlsd()
    {
        QFETCH(QString, text);
        QFETCH(QString, entries);
        const QList<FtpEntry> parsed = FtpClient::parseMlsd(text);
        QCOMPARE(describe(parsed), entries);
        // describe() does not show the modification time, so it is checked separately here.
        for (const FtpEntry &entry : parsed) {
            // MLSD times are in UTC: 20260102030405.123 means 03:04:05 UTC on 2 January 2026, with
            // the fraction dropped. The expected value is converted to local time, so the test
            // holds in any time zone.
            if (entry.name.startsWith(u"name"_s))
                QCOMPARE(entry.modified, std::optional<QDateTime>(
                                             QDateTime(QDate(2026, 1, 2), QTime(3, 4, 5), Qt::UTC).toLocalTime()));
            // Without a modify fact the time is unset, not an invalid date.
            if (entry.name == u"bad size"_s)
                QCOMPARE(entry.modified, std::nullopt);
        }
    }

    void buildsAnonymousUrls_data()
    {
        QTest::addColumn<int>("port");
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("url");
        // The default port is left out of the URL; any other is written after the host.
        QTest::newRow("port 21") << 21 << u"/media/a b.mkv"_s << u"ftp://nas/media/a%20b.mkv"_s;
        // A relative path gets its leading slash. The percent sign must itself be escaped, as %25,
        // or a reader would try to decode what follows it. A bare "#" or "?" would end the path.
        QTest::newRow("other port, relative") << 2121 << u"x/50% off#1?.mp4"_s << u"ftp://nas:2121/x/50%25%20off%231%3F.mp4"_s;
        QTest::newRow("kept marks") << 21 << u"/(a)!'*~_-.b"_s << u"ftp://nas/(a)!'*~_-.b"_s;
        // Characters outside ASCII are escaped byte by byte from UTF-8, so "ş" becomes two
        // escapes.
        QTest::newRow("utf-8") << 21 << u"/ş"_s << u"ftp://nas/%C5%9F"_s;
    }
    void buildsAnonymousUrls()
    {
        QFETCH(int, port);
        QFETCH(QString, path);
        QFETCH(QString, url);
        QCOMPARE(FtpClient::anonymousUrl(u"nas"_s, port, path), url);
    }

private:
    // Settings with an empty user name and a fixed password for the chosen shared server. The port
    // is asked for at each call, so initTestCase must have started the servers first.
    FtpClient::Settings anonymousOn(bool vsftpd) const
    {
        return {u"127.0.0.1"_s, vsftpd ? _vsftpd->port() : _pyftpd->port(), {}, u"anonymous@"_s};
    }
    // The full log of the shared server, including lines from earlier tests.
    QString logOf(bool vsftpd) const { return vsftpd ? _vsftpd->log() : _pyftpd->log(); }

    // Declared first and so destroyed last, after both servers that work inside it.
    QTemporaryDir _work;
    std::unique_ptr<test::Vsftpd> _vsftpd;
    std::unique_ptr<test::Pyftpd> _pyftpd;
};

ZELVO_TEST_GUILESS_MAIN(FtpClientTest)

#include "tst_ftpclient.moc"
} // namespace tst_ftpclient
