// The SMB client's file, folder and share operations against real smbd
// servers, some through a forwarder that watches or changes the messages.
#include "data/friendlyerror.h"
#include "homenet/smb/smbclient.h"
#include "l10n/applocalizations.h"
#include "support/procstatus.h"
#include "support/homenet/awaited.h"
#include "support/homenet/sambaset.h"
#include "support/homenet/scriptedsmb.h"
#include "support/homenet/smbforwarder.h"
#include "support/testmain.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#include <unistd.h>

namespace tst_smbfiles {

using namespace Qt::StringLiterals;
using namespace zelvo;
using namespace zelvo::smb;
using test::awaited;
using test::errorCode;
using test::directoryRecord;
using test::ScriptedSmb;
using test::SmbForwarder;

// Runs the client's listing, reading, renaming, removing and share operations and compares the
// results with the servers' folders on disk or with the smbclient tool. initTestCase fills the
// shares once; later tests read those files or make folders of their own, and big.bin must stay
// unchanged for them all. Where the messages matter, the client connects through an SmbForwarder,
// which records or alters what passes. Answers that a real server would not give come from a
// ScriptedSmb peer or go straight into the static parsers.
constexpr qint64 bigSize = 50 * 1048576;
// Enough entries that one QUERY_DIRECTORY answer cannot hold the listing.
constexpr int manyFiles = 3000;
// The user id that the test files are given to. Handing files to another user takes root, so the
// tests need to run as root.
constexpr int sambaUid = 4242;

SmbClient::Settings aliceOn(quint16 port, const QString &share)
{
    return {u"127.0.0.1"_s, port, share, QString::fromLatin1(test::Samba::user),
            QString::fromLatin1(test::Samba::password), {}};
}

// Files the served user may change and delete, as if alice had made them.
bool writeFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    // A short write counts as a failure too.
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
        return false;
    // Closing flushes QFile's buffer, so the file is complete before it changes hands.
    file.close();
    return ::chown(QFile::encodeName(path).constData(), sambaUid, sambaUid) == 0;
}

// Every folder from `base` down is alice's.
bool makeFolder(const QString &base, const QString &relative)
{
    QString path = base;
    // mkpath would make all levels in one call but leave the upper ones with root, so each level
    // is made and handed over in turn: for "many/sub" first many, then many/sub. Levels that exist
    // already are simply handed over again.
    for (const QString &part : relative.split(u'/', Qt::SkipEmptyParts)) {
        path += u'/' + part;
        if (!QDir().mkpath(path) || ::chown(QFile::encodeName(path).constData(), sambaUid, sambaUid) != 0)
            return false;
    }
    return true;
}


// The digest and the count stand for the whole content, so a 50 MiB read need not be kept in
// memory; the head is there for comparing short ranges byte by byte.
struct ReadResult {
    QByteArray sha256;
    qint64 bytes = 0;
    QByteArray head; // the first bytes, up to 4 KiB
};

// The stream is taken by value, so the coroutine owns it for as long as it is suspended.
QCoro::Task<ReadResult> readToEnd(SmbReadStream stream)
{
    ReadResult result;
    QCryptographicHash hash(QCryptographicHash::Sha256);
    // The bound keeps a stream that never reports its end from running on without limit.
    for (int i = 0; i < 1000000; ++i) {
        const std::optional<QByteArray> chunk = co_await stream.next();
        if (!chunk)
            break;
        hash.addData(*chunk);
        result.bytes += chunk->size();
        // Tops the head up to exactly 4096 bytes: with 4000 kept, the next chunk adds at most 96.
        if (result.head.size() < 4096)
            result.head += chunk->first(qMin<qsizetype>(chunk->size(), 4096 - result.head.size()));
    }
    result.sha256 = hash.result();
    co_return result;
}

// The stream stays with the caller, who can cancel it afterwards and must keep it alive until
// then. A stream that has already ended gives an empty array.
QCoro::Task<QByteArray> firstChunk(SmbReadStream *stream)
{
    const std::optional<QByteArray> chunk = co_await stream->next();
    co_return chunk.value_or(QByteArray());
}

// `smbclient -c 'ls'` of a folder: name to size, for the files.
QMap<QString, qint64> smbclientListing(quint16 port, const QString &folder)
{
    QProcess process;
    // Error text ends up in the same output, where it does not match the pattern; the listing then
    // comes out short and the comparison fails.
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(u"smbclient"_s, {u"//127.0.0.1/media"_s, u"-p"_s, QString::number(port), u"-U"_s,
                                   u"alice%"_s + QString::fromLatin1(test::Samba::password), u"-c"_s,
                                   u"cd "_s + folder + u"; ls"_s});
    process.waitForFinished(30000);
    // Two blanks, a name without blanks, attribute letters, the size, then the weekday and month.
    // Names with blanks are not matched, and the tests that use this have none.
    static const QRegularExpression line(uR"(^  (\S+)\s+([A-Z]*)\s+(\d+)  \w{3} \w{3} )"_s);
    QMap<QString, qint64> out;
    for (const QString &text : QString::fromUtf8(process.readAll()).split(u'\n')) {
        const QRegularExpressionMatch match = line.match(text);
        // The letter D marks a folder, which drops ".", ".." and sub.
        if (match.hasMatch() && !match.captured(2).contains(u'D'))
            out.insert(match.captured(1), match.captured(3).toLongLong());
    }
    return out;
}

// A NetrShareEnum answer's stub with these shares (name, type), none with a
// remark.
QByteArray shareStub(const QList<std::pair<QString, quint32>> &shares)
{
    // The head is six 32-bit numbers, 24 bytes: the level and its repetition, the pointer to the
    // container, the count of shares, the pointer to the array and the array's size. The pointer
    // values are mere marks that must not be zero. A triple of name pointer, type and null remark
    // pointer follows for each share.
    SmbWriter out;
    out.u32(1).u32(1).u32(0x20000).u32(quint32(shares.size())).u32(0x20004).u32(quint32(shares.size()));
    for (int i = 0; i < shares.size(); ++i)
        out.u32(0x20008 + 4 * i).u32(shares[i].second).u32(0);
    QByteArray bytes = out.take();
    // The names come after all the triples, in the same order. Each has its maximum size, an
    // offset of 0 and its actual size in UTF-16 units with the closing zero, then the text padded
    // to 4 bytes. "ro" makes 3 units or 6 bytes and gets 2 bytes of padding; "media" makes 12
    // bytes and gets none.
    for (const auto &share : shares) {
        const QByteArray name = SmbClient::_utf16(share.first) + QByteArray(2, '\0');
        const quint32 units = quint32(name.size() / 2);
        bytes += SmbWriter().u32(units).u32(0).u32(units).bytes(name).take();
        bytes.append((4 - bytes.size() % 4) % 4, '\0');
    }
    // The tail is the total count, a null resume handle and the status 0.
    return bytes + SmbWriter().u32(quint32(shares.size())).u32(0).u32(0).take();
}

class SmbFilesTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(_work.isValid());
        const QString why = _servers.start(_work.path());
        QVERIFY2(why.isEmpty(), qPrintable(why));
        _mandatory = _servers.mandatory.get();
        _auto = _servers.optional.get();
        _old = _servers.old.get();
        const QString media = _mandatory->shareDir(u"media"_s);
        QVERIFY(makeFolder(media, u"many/sub"_s));
        // The sizes run from 0 to 96 and start over, so that the listings can be compared by size
        // as well as by name. Four digits keep the names equally long.
        for (int i = 0; i < manyFiles; ++i)
            QVERIFY(writeFile(media + u"/many/file-%1.txt"_s.arg(i, 4, 10, QLatin1Char('0')), QByteArray(i % 97, 'x')));
        QVERIFY(writeFile(media + u"/many/.hidden"_s, "secret"));

        QByteArray big(bigSize, Qt::Uninitialized);
        // The fixed seed gives the same bytes in every run. fillRange writes 32-bit words, which
        // works out because the size is a multiple of 4.
        QRandomGenerator(52).fillRange(reinterpret_cast<quint32 *>(big.data()), big.size() / 4);
        _bigSha = QCryptographicHash::hash(big, QCryptographicHash::Sha256);
        _bigHead = big.first(4096);
        _bigTail = big.last(10);
        QVERIFY(writeFile(media + u"/big.bin"_s, big));
        // A hard link gives the old server the same content without another 50 MiB on disk. It
        // needs both share folders on one file system, which they are, being below _work.
        QVERIFY(::link(QFile::encodeName(media + u"/big.bin"_s).constData(),
                       QFile::encodeName(_old->shareDir(u"media"_s) + u"/big.bin"_s).constData())
                == 0);
        QVERIFY(writeFile(_mandatory->shareDir(u"ro"_s) + u"/kept.txt"_s, "kept"));
        QVERIFY(writeFile(_auto->shareDir(u"public"_s) + u"/open.txt"_s, "open"));
    }
    void cleanupTestCase() { _servers.stop(); }

    // Several QUERY_DIRECTORY answers make one listing equal to smbclient's.
    void listsAFolderAsSmbclientDoes()
    {
        SmbForwarder forwarder(_mandatory->port());
        SmbClient client(aliceOn(forwarder.port(), u"media"_s));
        awaited(client.connect());
        const QList<SmbEntry> entries = awaited(client.list(u"/many/"_s));
        const QList<QByteArray> queries = SmbForwarder::withCommand(forwarder.requests, SmbCommand::queryDirectory);
        QVERIFY2(queries.size() >= 3, qPrintable(QString::number(queries.size())));
        // The flags byte of QUERY_DIRECTORY, 3 bytes into the body. The first query restarts the
        // scan; a later one that did so would get the same entries again.
        QCOMPARE(quint8(queries.first().at(64 + 3)), 0x01);
        QCOMPARE(quint8(queries.last().at(64 + 3)), 0x00);
        // One CLOSE for the whole listing, however many queries it took.
        QCOMPARE(SmbForwarder::withCommand(forwarder.requests, SmbCommand::close).size(), 1);
        client.close();

        QMap<QString, qint64> ours;
        for (const SmbEntry &entry : entries) {
            QVERIFY2(entry.name != u"."_s && entry.name != u".."_s, qPrintable(entry.name));
            // An hour's tolerance is wide enough for slow runs and still catches a wrong epoch or
            // a time zone slip.
            QVERIFY(entry.modified && qAbs(entry.modified->secsTo(QDateTime::currentDateTime())) < 3600);
            if (entry.name == u"sub"_s) {
                QVERIFY(entry.isDir && !entry.size && !entry.hidden);
                continue;
            }
            QVERIFY(!entry.isDir && entry.size);
            QCOMPARE(entry.hidden, entry.name == u".hidden"_s);
            // The map would swallow a name listed twice, so duplicates are caught before the
            // insert.
            QVERIFY2(!ours.contains(entry.name), qPrintable(entry.name));
            ours.insert(entry.name, qint64(*entry.size));
        }
        // The numbered files and .hidden; sub was skipped above.
        QCOMPARE(ours.size(), manyFiles + 1);
        QCOMPARE(ours, smbclientListing(_mandatory->port(), u"many"_s));
    }

    // The root's CREATE carries a name of length 0 and one zero byte.
    void listsTheRoot()
    {
        SmbForwarder forwarder(_mandatory->port());
        SmbClient client(aliceOn(forwarder.port(), u"media"_s));
        awaited(client.connect());
        QStringList names;
        for (const SmbEntry &entry : awaited(client.list(QString())))
            names << entry.name;
        QVERIFY(names.contains(u"many"_s) && names.contains(u"big.bin"_s));
        const QByteArray create = SmbForwarder::withCommand(forwarder.requests, SmbCommand::create).first();
        // The name length stands 46 bytes into the CREATE body.
        QCOMPARE(smbU16(create, 64 + 46), 0);
        // 64 header bytes, 56 fixed body bytes and the one zero byte, as SMB2 wants the variable
        // part to be at least one byte long.
        QCOMPARE(create.size(), 64 + 57);
        QCOMPARE(awaited(client.fileSize(u"big.bin"_s)), quint64(bigSize));
        QVERIFY(makeFolder(_mandatory->shareDir(u"media"_s), u"empty"_s));
        // An empty folder has to give an empty list and no error.
        QCOMPARE(awaited(client.list(u"empty"_s)), QList<SmbEntry>());
        client.close();
    }

    // 50 MiB in READs of up to a megabyte, several in flight, each charged
    // its credits.
    void readsAWholeFile()
    {
        SmbForwarder forwarder(_mandatory->port());
        SmbClient client(aliceOn(forwarder.port(), u"media"_s));
        awaited(client.connect());
        const ReadResult result = awaited(readToEnd(client.openRead(u"big.bin"_s)));
        QCOMPARE(result.bytes, bigSize);
        QCOMPARE(result.sha256, _bigSha);
        const QList<QByteArray> reads = SmbForwarder::withCommand(forwarder.requests, SmbCommand::read);
        QVERIFY(!reads.isEmpty());
        // Every READ is checked, the last and shorter ones too: its charge must fit its own
        // length, not the largest one.
        for (const QByteArray &read : reads) {
            const quint32 length = smbU32(read, 64 + 4);
            QVERIFY(length <= client.maxReadSize() && length <= 1048576);
            QCOMPARE(smbU16(read, 6), SmbClient::creditChargeFor(length));
        }
        QCOMPARE(smbU32(reads.first(), 64 + 4), 1048576u);
        // At least three READs were out at the same time without an answer.
        QVERIFY2(forwarder.mostInFlight(SmbCommand::read) >= 3, qPrintable(QString::number(forwarder.mostInFlight(SmbCommand::read))));
        QCOMPARE(SmbForwarder::withCommand(forwarder.requests, SmbCommand::close).size(), 1);
        // The credits spent on the READs have come back with the answers.
        QVERIFY(client.credits() > 0);
        client.close();
    }

    // The 2.0.2 server gets one-credit READs of at most 64 KiB.
    void readsInSmallPiecesOnTheOldDialect()
    {
        SmbForwarder forwarder(_old->port());
        SmbClient client(aliceOn(forwarder.port(), u"media"_s));
        awaited(client.connect());
        QCOMPARE(client.dialect(), SmbDialect202);
        const ReadResult result = awaited(readToEnd(client.openRead(u"big.bin"_s)));
        QCOMPARE(result.sha256, _bigSha);
        const QList<QByteArray> reads = SmbForwarder::withCommand(forwarder.requests, SmbCommand::read);
        // 52428800 / 65536 = 800 is the least number of READs that can fetch the file.
        QVERIFY(reads.size() >= bigSize / 65536);
        for (const QByteArray &read : reads) {
            QVERIFY(smbU32(read, 64 + 4) <= 65536);
            QCOMPARE(smbU16(read, 6), 1);
        }
        client.close();
    }

    void readsARange_data()
    {
        QTest::addColumn<quint64>("start");
        QTest::addColumn<qint64>("end"); // -1: to the end
        QTest::addColumn<QByteArray>("expected");
        // How many READs the range may cost; the CREATE and the CLOSE come on top.
        QTest::addColumn<int>("readsSent");
        // The end is exclusive, so 100 to 150 is 50 bytes.
        QTest::newRow("100 to 150") << quint64(100) << qint64(150) << _bigHead.mid(100, 50) << 1;
        // Nothing can be read here, so no READ goes out, yet the file is still opened and closed.
        QTest::newRow("empty range") << quint64(7) << qint64(7) << QByteArray() << 0;
        QTest::newRow("last ten bytes") << quint64(bigSize - 10) << qint64(-1) << _bigTail << 1;
        // Asked past the end: STATUS_END_OF_FILE ends it without error.
        QTest::newRow("past the end") << quint64(bigSize + 5) << qint64(-1) << QByteArray() << 1;
    }
    void readsARange()
    {
        QFETCH(quint64, start);
        QFETCH(qint64, end);
        QFETCH(QByteArray, expected);
        QFETCH(int, readsSent);
        SmbForwarder forwarder(_mandatory->port());
        SmbClient client(aliceOn(forwarder.port(), u"media"_s));
        awaited(client.connect());
        // The row's -1 becomes no end at all, which reads to the end of the file.
        const std::optional<quint64> until = end < 0 ? std::nullopt : std::optional<quint64>(quint64(end));
        const ReadResult result = awaited(readToEnd(client.openRead(u"big.bin"_s, start, until)));
        QCOMPARE(result.head, expected);
        const QList<QByteArray> reads = SmbForwarder::withCommand(forwarder.requests, SmbCommand::read);
        QCOMPARE(reads.size(), readsSent);
        if (readsSent)
            QCOMPARE(smbU64(reads.first(), 64 + 8), start);
        // With an end given, the single READ asks for exactly the range: 150 - 100 = 50 bytes.
        if (end >= 0 && readsSent)
            QCOMPARE(smbU32(reads.first(), 64 + 4), quint32(end - qint64(start)));
        QCOMPARE(SmbForwarder::withCommand(forwarder.requests, SmbCommand::close).size(), 1);
        client.close();
    }

    // Nothing goes out before the first chunk is asked for; cancelling
    // after it closes the file.
    void cancelClosesTheFile()
    {
        SmbForwarder forwarder(_mandatory->port());
        SmbClient client(aliceOn(forwarder.port(), u"media"_s));
        awaited(client.connect());
        const qsizetype before = forwarder.requests.size();
        SmbReadStream stream = client.openRead(u"big.bin"_s);
        // Gives a request sent too early the time to reach the forwarder and be counted.
        QTest::qWait(50);
        QCOMPARE(forwarder.requests.size(), before);
        const QByteArray first = awaited(firstChunk(&stream));
        QCOMPARE(first.first(4096), _bigHead);
        QVERIFY(!stream.isClosed());
        stream.cancel();
        // cancel returns before the file is closed, so the test has to let the event loop run
        // until it is.
        QTRY_VERIFY(stream.isClosed());
        const QList<QByteArray> closes = SmbForwarder::withCommand(forwarder.requests, SmbCommand::close);
        QCOMPARE(closes.size(), 1);
        const QByteArray created = SmbForwarder::withCommand(forwarder.answers, SmbCommand::create).first();
        // The CLOSE must name the file that the CREATE opened. The 16-byte file id stands 64 bytes
        // into the body of the CREATE answer and 8 bytes into that of the CLOSE request.
        QCOMPARE(closes.first().mid(64 + 8, 16), created.mid(64 + 64, 16));
        QTRY_COMPARE(SmbForwarder::withCommand(forwarder.answers, SmbCommand::close).size(), 1);
        // The status field of the header: the server accepted the CLOSE.
        QCOMPARE(smbU32(SmbForwarder::withCommand(forwarder.answers, SmbCommand::close).first(), 8), 0u);
        // The connection still serves the next operation.
        QCOMPARE(awaited(client.fileSize(u"big.bin"_s)), quint64(bigSize));
        client.close();
    }

    void refuses_data()
    {
        QTest::addColumn<QString>("share");
        QTest::addColumn<QString>("operation");
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("code");
        QTest::newRow("delete in ro") << u"ro"_s << u"delete"_s << u"kept.txt"_s << u"status 0xc0000022"_s;
        QTest::newRow("missing file's size") << u"media"_s << u"size"_s << u"nothing.bin"_s << u"status 0xc0000034"_s;
        QTest::newRow("missing folder") << u"media"_s << u"list"_s << u"nowhere"_s << u"status 0xc0000034"_s;
        // A missing folder on the way gives another status than a missing last part, which the two
        // rows above have.
        QTest::newRow("missing file read") << u"media"_s << u"read"_s << u"nowhere/x.bin"_s << u"status 0xc000003a"_s;
        QTest::newRow("a file listed") << u"media"_s << u"list"_s << u"big.bin"_s << u"status 0xc0000103"_s;
    }
    void refuses()
    {
        QFETCH(QString, share);
        QFETCH(QString, operation);
        QFETCH(QString, path);
        QFETCH(QString, code);
        SmbClient client(aliceOn(_mandatory->port(), share));
        awaited(client.connect());
        const QString got = errorCode<SmbException>([&] {
            // Any other word in the operation column means a read.
            if (operation == u"delete"_s)
                awaited(client.remove(path, false));
            else if (operation == u"size"_s)
                awaited(client.fileSize(path));
            else if (operation == u"list"_s)
                awaited(client.list(path));
            else
                awaited(readToEnd(client.openRead(path)));
        });
        QCOMPARE(got, code);
        // Checked after every row; for the delete in ro it shows that the refused file is still
        // there.
        QVERIFY(QFile::exists(_mandatory->shareDir(u"ro"_s) + u"/kept.txt"_s));
        client.close();
    }

    // An anonymous client, a guest where signing is optional, lists unsigned.
    void anonymousListsUnsigned()
    {
        SmbClient client({u"127.0.0.1"_s, _auto->port(), u"public"_s, {}, {}, {}});
        awaited(client.connect());
        QVERIFY(!client.isSigning());
        const QList<SmbEntry> entries = awaited(client.list(QString()));
        // The one file put there by initTestCase; "." and ".." are left out.
        QCOMPARE(entries.size(), 1);
        QCOMPARE(entries.first().name, u"open.txt"_s);
        QCOMPARE(entries.first().size, std::optional<quint64>(4));
        client.close();
    }

    void renamesWithoutReplacing()
    {
        const QString media = _mandatory->shareDir(u"media"_s);
        QVERIFY(makeFolder(media, u"moves/into"_s));
        QVERIFY(writeFile(media + u"/moves/a.txt"_s, "A"));
        QVERIFY(writeFile(media + u"/moves/b.txt"_s, "B"));
        SmbClient client(aliceOn(_mandatory->port(), u"media"_s));
        awaited(client.connect());
        // The target exists, so the rename must fail with the name collision status instead of
        // replacing it.
        QCOMPARE(errorCode<SmbException>([&] { awaited(client.rename(u"moves/a.txt"_s, u"moves/b.txt"_s, false)); }),
                 u"status 0xc0000035"_s);
        QFile a(media + u"/moves/a.txt"_s), b(media + u"/moves/b.txt"_s);
        QVERIFY(a.open(QIODevice::ReadOnly) && b.open(QIODevice::ReadOnly));
        // Neither file was touched by the refused rename.
        QCOMPARE(a.readAll(), "A");
        QCOMPARE(b.readAll(), "B");
        // A leading slash is accepted and means the same path from the root of the share.
        awaited(client.rename(u"/moves/a.txt"_s, u"moves/into/c.txt"_s, false));
        // The flag says that a folder is moved; its content has to come along, which c.txt shows.
        awaited(client.rename(u"moves/into"_s, u"moves/onto"_s, true));
        QVERIFY(!QFile::exists(media + u"/moves/a.txt"_s));
        QVERIFY(QFile::exists(media + u"/moves/onto/c.txt"_s));
        client.close();
    }

    // Nested folders and dot files (hidden on this share) all go.
    void removesATree()
    {
        const QString media = _mandatory->shareDir(u"media"_s);
        QVERIFY(makeFolder(media, u"tree/one/two/three"_s));
        QVERIFY(makeFolder(media, u"tree/.dotdir"_s));
        // The dot files matter: if the client's listing left out hidden entries, their folders
        // would not be empty and could not be deleted.
        for (const QString &file : {u"tree/a.txt"_s, u"tree/.dot"_s, u"tree/one/b.txt"_s, u"tree/one/two/.c"_s,
                                    u"tree/one/two/three/d.txt"_s, u"tree/.dotdir/e.txt"_s})
            QVERIFY(writeFile(media + u'/' + file, "x"));
        QVERIFY(writeFile(media + u"/single.txt"_s, "x"));
        SmbClient client(aliceOn(_mandatory->port(), u"media"_s));
        awaited(client.connect());
        // The flag is true for a folder and false for a file; the slash at the end must not
        // matter.
        awaited(client.remove(u"tree/"_s, true));
        awaited(client.remove(u"single.txt"_s, false));
        QVERIFY(!QFileInfo::exists(media + u"/tree"_s));
        QVERIFY(!QFileInfo::exists(media + u"/single.txt"_s));
        client.close();
    }

    // A member alice may not delete stops the deletion with its status;
    // the folders above it stay.
    void removalStopsAtTheFirstRefusal()
    {
        const QString media = _mandatory->shareDir(u"media"_s);
        // Handed to alice, so everything up to the locked folder may be deleted by her.
        QVERIFY(makeFolder(media, u"guarded/open"_s));
        QVERIFY(writeFile(media + u"/guarded/open/a.txt"_s, "x"));
        QVERIFY(QDir().mkpath(media + u"/guarded/locked"_s)); // root's, 0755
        // Made without a change of owner, so it belongs to root like its folder, and alice may not
        // delete it there.
        QFile locked(media + u"/guarded/locked/b.txt"_s);
        QVERIFY(locked.open(QIODevice::WriteOnly));
        locked.close();
        SmbClient client(aliceOn(_mandatory->port(), u"media"_s));
        awaited(client.connect());
        // The access denied status of the member comes through as the code of the whole removal.
        QCOMPARE(errorCode<SmbException>([&] { awaited(client.remove(u"guarded"_s, true)); }), u"status 0xc0000022"_s);
        QVERIFY(QFile::exists(media + u"/guarded/locked/b.txt"_s));
        QVERIFY(QFileInfo::exists(media + u"/guarded"_s));
        client.close();
    }

    void listsShares()
    {
        // The request for the share list goes over the IPC$ share, which does not show up in the
        // result itself.
        SmbClient client(aliceOn(_mandatory->port(), u"IPC$"_s));
        awaited(client.connect());
        QCOMPARE(awaited(client.listShares()), (QStringList {u"media"_s, u"ro"_s, u"public"_s}));
        client.close();
    }

    // A byte changed on the way fails the read; a forged success to the
    // first SESSION_SETUP does not pass as a session.
    void forgedAnswers()
    {
        SmbForwarder flipping(_mandatory->port());
        // The size check passes over short answers that carry no file data. The byte 100 from the
        // end lies inside the data, so the message stays well formed and just its signature no
        // longer fits.
        flipping.onAnswer = [](QByteArray &message) {
            if (smbU16(message, 12) == SmbCommand::read && message.size() > 200)
                message[message.size() - 100] = char(message[message.size() - 100] ^ 0x01);
        };
        SmbClient reader(aliceOn(flipping.port(), u"media"_s));
        awaited(reader.connect());
        QCOMPARE(errorCode<SmbException>([&] { awaited(readToEnd(reader.openRead(u"big.bin"_s))); }),
                 u"bad-signature"_s);
        reader.close();

        SmbForwarder forging(_mandatory->port());
        // Zeroes the 4 status bytes at offset 8 of the header. The server's "more processing
        // required" then reads as success, as if the sign-in were done without a challenge.
        forging.onAnswer = [](QByteArray &message) {
            if (smbU16(message, 12) == SmbCommand::sessionSetup)
                message.replace(8, 4, QByteArray(4, '\0'));
        };
        SmbClient signer(aliceOn(forging.port(), u"media"_s));
        QCOMPARE(errorCode<SmbException>([&] { awaited(signer.connect()); }), u"no-challenge"_s);
        signer.close();
    }

    void smbPaths_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("expected");
        QTest::newRow("root") << QString() << QString();
        QTest::newRow("slashes only") << u"//"_s << QString();
        // Slashes at both ends go and inner ones become backslashes, as SMB2 names are relative to
        // the share.
        QTest::newRow("nested") << u"/a/b/"_s << u"a\\b"_s;
        QTest::newRow("backslashes kept") << u"\\a\\b\\\\"_s << u"a\\b"_s;
    }
    void smbPaths()
    {
        QFETCH(QString, path);
        QFETCH(QString, expected);
        QCOMPARE(SmbClient::_smbPath(path), expected);
    }

    void parsesShareLists_data()
    {
        QTest::addColumn<QByteArray>("stub");
        QTest::addColumn<QStringList>("expected");
        // A share passes when its base type is a disk, 0, and neither the special bit 0x80000000
        // nor a closing "$" marks it as administrative. The temporary bit 0x40000000 does not keep
        // temp out, while admin$ falls by its name alone.
        const QByteArray all = shareStub({{u"media"_s, 0}, {u"IPC$"_s, 0x80000003}, {u"temp"_s, 0x40000000},
                                          {u"printer"_s, 1}, {u"admin$"_s, 0}, {u"special"_s, 0x80000000}});
        QTest::newRow("disk shares only") << all << QStringList {u"media"_s, u"temp"_s};
        // A stub cut short gives no shares at all, not the ones read up to the cut.
        QTest::newRow("cut in the strings") << all.first(all.size() - 30) << QStringList();
        // 40 bytes are the 24-byte head, one triple of 12 and the first 4 bytes of the second.
        QTest::newRow("cut in the triples") << all.first(40) << QStringList();
        // The container pointer is null, so there is no count to read.
        QTest::newRow("no container") << SmbWriter().u32(1).u32(1).u32(0).take() << QStringList();
        QTest::newRow("empty") << QByteArray() << QStringList();
    }
    void parsesShareLists()
    {
        QFETCH(QByteArray, stub);
        QFETCH(QStringList, expected);
        QCOMPARE(SmbClient::parseShareEnum(stub), expected);
    }

    void parsesDirectoryRecords()
    {
        // A file time counts steps of 100 ns from 1601. The milliseconds since 1970 are moved by
        // the 11644473600 seconds between the two dates, then multiplied by 10000.
        const quint64 written = (quint64(1700000000000) + 11644473600000ULL) * 10000;
        const QByteArray buffer = directoryRecord(u"."_s, 0x10, 0, written, false)
                                  + directoryRecord(u"folder"_s, 0x10, 4096, 0, false)
                                  + directoryRecord(u"sys"_s, 0x04, 9, written, false)
                                  + directoryRecord(u"film.mkv"_s, 0x20, 123456789012, written, true);
        const QList<SmbEntry> entries = SmbClient::parseDirectoryInfo(buffer).value();
        // Four records went in; "." is dropped.
        QCOMPARE(entries.size(), 3);
        QCOMPARE(entries[0].name, u"folder"_s);
        // A time of 0 means not known and becomes no time at all, not the year 1601. The 4096
        // given as the folder's size is ignored.
        QVERIFY(entries[0].isDir && !entries[0].size && !entries[0].modified);
        // The record has just the system attribute 0x04, which counts as hidden.
        QVERIFY(entries[1].hidden);
        QCOMPARE(entries[2].size, std::optional<quint64>(123456789012));
        QCOMPARE(entries[2].modified, std::optional<QDateTime>(QDateTime::fromMSecsSinceEpoch(1700000000000)));
        // An empty buffer is a valid listing without entries, unlike an unsound one, which gives
        // nullopt.
        QCOMPARE(SmbClient::parseDirectoryInfo({}), QList<SmbEntry>());
    }

    // A record is taken only whole and inside the buffer, its next offset 0
    // or past its own name on an 8-byte step; anything else fails the
    // buffer. (Offsets of 8 over long names once made gigabytes of one
    // answer.)
    void refusesUnsoundRecords_data()
    {
        QTest::addColumn<QByteArray>("buffer");
        const QByteArray film = directoryRecord(u"film.mkv"_s, 0x20, 10, 0, true);
        const QString longName(600, u'n');
        // 104 fixed bytes and 600 UTF-16 units: 104 + 1200 = 1304.
        const quint32 longRecord = quint32(104 + 2 * longName.size());
        // The last two bytes are the final character of the name.
        QTest::newRow("name past the buffer") << film.first(film.size() - 2);
        QTest::newRow("head past the buffer") << film.first(100);
        QTest::newRow("overlapping records")
            << directoryRecord(longName, 0x20, 1, 0, false, 8) + directoryRecord(longName, 0x20, 1, 0, true);
        // 1304 - 8 = 1296 is still a multiple of 8, so the overlap with the name is the one thing
        // wrong with it.
        QTest::newRow("next offset inside the name")
            << directoryRecord(longName, 0x20, 1, 0, false, longRecord - 8) + film;
        // The record ends at 104 + 2 = 106 and film really begins at 108, but 108 is not a
        // multiple of 8; 112 would be.
        QTest::newRow("next offset off the 8-byte step")
            << directoryRecord(u"a"_s, 0x20, 1, 0, false, 108) + QByteArray(2, '\0') + film;
        QTest::newRow("next offset past the buffer") << directoryRecord(u"a"_s, 0x20, 1, 0, false, 4096) + film;
        QTest::newRow("a tail too short for a record") << directoryRecord(u"a"_s, 0x20, 1, 0, false) + QByteArray(50, 'x');
    }
    void refusesUnsoundRecords()
    {
        QFETCH(QByteArray, buffer);
        // The whole buffer is refused, including sound records that come before the bad one.
        QCOMPARE(SmbClient::parseDirectoryInfo(buffer), std::nullopt);
    }

    // A folder listed from a hostile server: rounds that never end are cut
    // at the listing's limits with nothing kept, the process's memory stays
    // bounded meanwhile, and unsound records fail the listing; the folder
    // is closed in every case.
    void listingFromAHostileServer_data()
    {
        QTest::addColumn<QString>("names");  // "short", "long" or "overlapping"
        QTest::addColumn<int>("rounds");     // answers with records before "no more files"
        QTest::addColumn<QString>("outcome"); // "too large", "bad answer" or the count of entries
        // 498 short names or 50 long ones in an answer of about 64 KiB.
        QTest::newRow("within the limits") << u"short"_s << 3 << u"1494"_s;
        // 800 answers of 498 entries would make 398400.
        QTest::newRow("past the entry limit") << u"short"_s << 800 << u"too large"_s;
        // Far fewer entries, 800 × 50 = 40000, but about 50 MB of records, so it is the size that
        // stops it.
        QTest::newRow("past the byte limit") << u"long"_s << 800 << u"too large"_s;
        QTest::newRow("overlapping records") << u"overlapping"_s << 1 << u"bad answer"_s;
        // One short record an answer keeps the bytes low, so the number of rounds has to stop it.
        QTest::newRow("past the round limit") << u"one"_s << 200000 << u"too large"_s;
    }
    void listingFromAHostileServer()
    {
        QFETCH(QString, names);
        QFETCH(int, rounds);
        QFETCH(QString, outcome);
        // One answer's buffer, sent again and again: about 64 KiB of records.
        QByteArray buffer;
        // A short name takes 104 + 18 = 122 bytes, padded to 128, so the loop adds 497 records
        // before it passes 63600. A long one takes 1304 and gives 49. With the closing record
        // below that makes 498 and 50. For "one" the loop does not run at all.
        for (int i = 0; names != u"one"_s && buffer.size() < 65000 - 1400; ++i) {
            const QString name = names == u"short"_s ? u"f%1"_s.arg(i, 8, 10, QLatin1Char('0')) : QString(600, u'n');
            buffer += directoryRecord(name, 0x20, 1, 0, false, names == u"overlapping"_s ? std::optional<quint32>(8) : std::nullopt);
        }
        buffer += directoryRecord(u"last"_s, 0x20, 1, 0, true);
        ScriptedSmb peer;
        peer.challengeFirst = false;
        // nullopt stands for the "no more files" answer that ends a listing.
        peer.listing = [&](int round) { return round < rounds ? std::optional<QByteArray>(buffer) : std::nullopt; };
        SmbClient client({u"127.0.0.1"_s, peer.port(), u"media"_s, {}, {}, {}});
        awaited(client.connect());
        // Reset after the setup, so that the peak measured is that of the listing and not of
        // connecting or of earlier tests.
        zelvo::test::resetPeakResident();
        std::exception_ptr failure;
        QList<SmbEntry> entries;
        try {
            entries = awaited(client.list(u"folder"_s));
        } catch (...) {
            failure = std::current_exception();
        }
        const qint64 peak = zelvo::test::peakResidentKb() * 1024;
        // Looser than the listing's own limits, since the figure covers the whole process with the
        // peer and the test itself.
        QVERIFY2(peak < (300LL << 20), qPrintable(QString::number(peak >> 20) + u" MB"_s));
        QCOMPARE(peer.closes, 1);
        if (outcome == u"too large"_s) {
            QVERIFY(failure);
            QCOMPARE(friendlyError(failure, *lookupAppLocalizations(QLocale(QLocale::English))),
                     u"This folder's listing is too large."_s);
        } else if (outcome == u"bad answer"_s) {
            // Thrown again inside errorCode, which reads the code from the exception; the outcome
            // column holds that code.
            QCOMPARE(errorCode<SmbException>([&] { std::rethrow_exception(failure); }), outcome);
        } else {
            QVERIFY(!failure);
            QCOMPARE(QString::number(entries.size()), outcome);
        }
        client.close();
    }

    // READ answers that do not hold what was asked for fail the read:
    // more bytes than asked (they would join the file), or data outside
    // the message (taken for the file's end).
    void refusesUnsoundReads_data()
    {
        QTest::addColumn<QString>("fault");
        QTest::addColumn<QString>("code");
        QTest::newRow("sound") << u"none"_s << QString();
        QTest::newRow("longer than asked") << u"longer"_s << u"bad answer"_s;
        QTest::newRow("length past the message") << u"length"_s << u"bad answer"_s;
        QTest::newRow("offset inside the header") << u"offset"_s << u"bad answer"_s;
        QTest::newRow("offset past the message") << u"beyond"_s << u"bad answer"_s;
    }
    void refusesUnsoundReads()
    {
        QFETCH(QString, fault);
        QFETCH(QString, code);
        ScriptedSmb peer;
        peer.challengeFirst = false;
        // One full READ of 1 MiB and a short one of 4 KiB, so the sound row also covers putting
        // two answers together.
        peer.file.resize(1048576 + 4096);
        QRandomGenerator(54).fillRange(reinterpret_cast<quint32 *>(peer.file.data()), peer.file.size() / 4);
        // smbReadBody takes the data, then the offset and the length it should claim. The data
        // really begins at 64 + 16 = 80, so the second case lies by one byte of length alone.
        // Offset 10 points into the header, and 250 lies past a message of 80 + 100 = 180 bytes.
        peer.readBody = [fault](QByteArray data) {
            if (fault == u"longer"_s)
                return test::smbReadBody(data + QByteArray(100, 'X'));
            if (fault == u"length"_s)
                return test::smbReadBody(data, 80, quint32(data.size() + 1));
            if (fault == u"offset"_s)
                return test::smbReadBody(data, 10);
            if (fault == u"beyond"_s)
                return test::smbReadBody(data.first(100), 250);
            return test::smbReadBody(data);
        };
        SmbClient client({u"127.0.0.1"_s, peer.port(), u"media"_s, {}, {}, {}});
        awaited(client.connect());
        ReadResult result;
        // An empty code means the read ran to its end without an exception.
        QCOMPARE(errorCode<SmbException>([&] { result = awaited(readToEnd(client.openRead(u"film.mkv"_s))); }), code);
        if (code.isEmpty())
            QCOMPARE(result.sha256, QCryptographicHash::hash(peer.file, QCryptographicHash::Sha256));
        // The CLOSE may reach the peer after the read has ended or failed, hence the wait; it must
        // come in both cases.
        QTRY_COMPARE(peer.closes, 1);
        client.close();
    }

private:
    // Declared before _servers, so the folder is removed after the servers are gone.
    QTemporaryDir _work;
    test::SambaSet _servers;
    test::Samba *_mandatory = nullptr;
    test::Samba *_auto = nullptr;
    test::Samba *_old = nullptr;
    // The digest, the first 4096 bytes and the last 10 of big.bin, all that the tests need once
    // initTestCase has let go of the 50 MiB.
    QByteArray _bigSha;
    QByteArray _bigHead;
    QByteArray _bigTail;
};

ZELVO_TEST_GUILESS_MAIN(SmbFilesTest)

#include "tst_smbfiles.moc"
} // namespace tst_smbfiles
