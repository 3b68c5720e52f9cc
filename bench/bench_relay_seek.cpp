// Seeking through the file relay: random 1 MiB ranges of a 64 MiB file,
// asked for one after the other over one kept-alive HTTP connection and
// timed from the request to the first body byte, for SMB (samba) and FTP
// (vsftpd, pyftpdlib) through the relay, beside the same ranges from a local
// Apache httpd (Basic) directly: by the same client, and by curl over one
// kept-alive connection (the floor). Every body is checked against the file.
//
// usage: bench_relay_seek [ranges]   (default 200; a few seconds)
// Needs root (smbd), samba, vsftpd, python3-pyftpdlib, apache2 and curl.
#include "features/mediasources/mediarelaysources.h"
#include "homenet/relay/authproxy.h"
#include "support/homenet/apache.h"
#include "support/homenet/pyftpd.h"
#include "support/homenet/samba.h"
#include "support/homenet/vsftpd.h"

#include <QCoreApplication>
#include <QCoroTask>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QUrl>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <optional>
#include <random>
#include <thread>

using namespace zelvo;

namespace {

using Range = std::pair<qint64, qint64>; // first and last byte

// 64 MiB, 67108864 bytes. The size is a multiple of 8, which the fill loop in main needs to leave
// no byte unset.
constexpr qint64 kFileSize = qint64(64) << 20;
// Smaller than the file by 63 MiB, so start offsets from 0 to 66060288 keep a whole range inside
// it.
constexpr qint64 kRangeSize = qint64(1) << 20;

// A non-empty error means the run stopped early and ms may hold only the ranges before it, so
// readers check error first.
struct Timings {
    QList<double> ms; // request to first body byte, in range order
    // Empty on success.
    QString error;
};

double msSince(std::chrono::steady_clock::time_point start)
{
    // The steady clock is not moved by changes to the system time, and the double period keeps
    // fractions of a millisecond.
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

// Runs on a thread of its own with a blocking socket, so the relay on the
// main thread's event loop serves it as it would a player in another
// process.
Timings fetchRanges(const QUrl &url, const QByteArray &authorization, const QList<Range> &ranges,
                    const QByteArray &file)
{
    // Each failure returns at once with its reason, since one broken answer leaves the shared
    // connection in an unknown position for the ranges after it.
    Timings out;
    QTcpSocket socket;
    socket.connectToHost(url.host(), quint16(url.port()));
    if (!socket.waitForConnected(10000)) {
        out.error = QStringLiteral("no connection");
        return out;
    }
    const QByteArray target = url.path(QUrl::FullyEncoded).toLatin1();
    // Holds what has arrived and is not yet consumed. It lives outside the loop because the
    // connection does.
    QByteArray in;
    for (const auto &[first, last] : ranges) {
        const QByteArray request = "GET " + target + " HTTP/1.1\r\nHost: 127.0.0.1\r\n" + authorization
            + "Range: bytes=" + QByteArray::number(first) + '-' + QByteArray::number(last) + "\r\n\r\n";
        // Started before the write, so the figure covers sending the request, the server's seek
        // and the head of the answer, but not the connection, which is already open.
        const auto start = std::chrono::steady_clock::now();
        socket.write(request);
        qsizetype headEnd = -1;
        std::optional<double> firstByte;
        qint64 length = -1;
        // Looks at the buffer before waiting, then repeats as bytes arrive. Head, first body byte
        // and last body byte may all come in one read or in many, and each test copes with both.
        for (;;) {
            if (headEnd < 0) {
                const qsizetype end = in.indexOf("\r\n\r\n");
                if (end >= 0) {
                    headEnd = end + 4;
                    // Lower case, because header names may come in any case. The body is not
                    // touched.
                    const QByteArray head = in.left(headEnd).toLower();
                    // A plain 200 would mean the range was ignored and the whole file is on its
                    // way, so only 206 passes.
                    if (!head.startsWith("http/1.1 206")) {
                        out.error = QString::fromLatin1(in.left(end));
                        return out;
                    }
                    const qsizetype field = head.indexOf("\r\ncontent-length:");
                    // The searched text is 17 characters long, so the value starts at field + 17.
                    // The search for its end starts at field + 2 to step over the line break that
                    // is part of the match. Without the field, length stays -1 and the loop can
                    // end only through an error.
                    length = field < 0 ? -1 : head.mid(field + 17, head.indexOf('\r', field + 2) - field - 17).trimmed().toLongLong();
                }
            }
            // The first time the buffer is longer than the head, a body byte is there. Later
            // passes leave the figure alone.
            if (headEnd >= 0 && !firstByte && in.size() > headEnd)
                firstByte = msSince(start);
            // The body is complete by count, not by the connection closing, because the same
            // connection carries the next range.
            if (headEnd >= 0 && length >= 0 && in.size() - headEnd >= length)
                break;
            // Also sends what write() queued, as this thread runs no event loop to do it.
            if (!socket.waitForReadyRead(20000)) {
                out.error = QStringLiteral("no answer: ") + socket.errorString();
                return out;
            }
            in += socket.readAll();
        }
        // The length is compared first, so memcmp stays within both buffers. For first 1000 the
        // last byte is 1049575 and the length must be 1048576.
        if (length != last - first + 1 || std::memcmp(in.constData() + headEnd, file.constData() + first, length) != 0) {
            out.error = QStringLiteral("wrong bytes for %1-%2").arg(first).arg(last);
            return out;
        }
        // Drops exactly this answer, so the next search for a head end cannot hit old body bytes.
        in.remove(0, headEnd + length);
        // Set by now: the length check demands at least one body byte, and the loop tests for the
        // first byte before it tests for the end.
        out.ms.append(*firstByte);
    }
    return out;
}

// fetchRanges on a thread while this thread's event loop serves.
Timings fetchServed(const QUrl &url, const QByteArray &authorization, const QList<Range> &ranges,
                    const QByteArray &file)
{
    QEventLoop loop;
    Timings result;
    // The thread writes result and the caller reads it only after join(), so no lock is needed.
    // The references stay valid because this function does not return before the join.
    std::thread client([&] {
        result = fetchRanges(url, authorization, ranges, file);
        // Queued, so quit() runs inside the loop. Even if the client finishes before exec()
        // starts, the call waits in the queue and still ends it.
        QMetaObject::invokeMethod(&loop, [&loop] { loop.quit(); }, Qt::QueuedConnection);
    });
    loop.exec();
    client.join();
    return result;
}

// The same ranges by curl over one connection: time from the request sent
// to the first byte of the answer.
Timings curlRanges(const QUrl &url, const QString &login, const QList<Range> &ranges, const QString &configPath)
{
    // One curl process handles all the ranges, since its connection can be reused only within that
    // process.
    Timings out;
    QFile config(configPath);
    if (!config.open(QIODevice::WriteOnly)) {
        out.error = QStringLiteral("cannot write the curl configuration");
        return out;
    }
    for (qsizetype i = 0; i < ranges.size(); ++i) {
        // Begins a separate transfer with its own options, so each range repeats url, user and the
        // output format.
        if (i > 0)
            config.write("next\n");
        config.write("url = \"" + url.toString(QUrl::FullyEncoded).toLatin1() + "\"\nuser = \"" + login.toLatin1()
                     + "\"\nrange = \"" + QByteArray::number(ranges[i].first) + '-'
                     + QByteArray::number(ranges[i].second)
                     + "\"\noutput = \"/dev/null\"\nfail\nwrite-out = \"%{time_pretransfer} %{time_starttransfer} "
                       "%{num_connects} %{size_download}\\n\"\n");
    }
    // Flushes the file before curl reads it.
    config.close();
    QProcess curl;
    curl.start(QStringLiteral("curl"), {QStringLiteral("-sS"), QStringLiteral("-K"), configPath});
    // Blocking this thread is fine here because Apache answers from its own processes. A relay URL
    // would get no answer, as the relay needs this event loop.
    if (!curl.waitForFinished(120000) || curl.exitCode() != 0) {
        out.error = QStringLiteral("curl failed: ") + QString::fromUtf8(curl.readAllStandardError());
        return out;
    }
    int connects = 0;
    const QList<QByteArray> lines = curl.readAllStandardOutput().trimmed().split('\n');
    for (qsizetype i = 0; i < lines.size(); ++i) {
        const QList<QByteArray> f = lines[i].split(' ');
        // One line per transfer with four fields: two times, new connections and bytes received.
        // The byte count must match the range; the content is not compared here.
        if (f.size() != 4 || f[3].toLongLong() != ranges.value(i).second - ranges.value(i).first + 1) {
            out.error = QStringLiteral("curl answered ") + QString::fromLatin1(lines[i]);
            return out;
        }
        // Counts new connections only: the first transfer reports 1 and each reuse 0.
        connects += f[2].toInt();
        // Seconds to milliseconds. Times of 0.010 and 0.012 give 2 ms, with the connection setup
        // left out.
        out.ms.append((f[1].toDouble() - f[0].toDouble()) * 1000.0);
    }
    // More than one connection would put setup work into the reference, so the row fails rather
    // than mislead.
    if (connects != 1)
        out.error = QStringLiteral("curl opened %1 connections").arg(connects);
    return out;
}

// Nearest rank, with no interpolation. Of 200 values, p 0.95 gives rank 190 and index 189, and p
// 1.0 gives the maximum. The list is taken by value, so sorting leaves the caller's range order
// intact.
double percentile(QList<double> values, double p)
{
    std::sort(values.begin(), values.end());
    const qsizetype at = qBound<qsizetype>(0, qsizetype(std::ceil(p * double(values.size()))) - 1, values.size() - 1);
    return values[at];
}

QString loadAverage()
{
    QFile file(QStringLiteral("/proc/loadavg"));
    // Keeps the first three fields, the averages over 1, 5 and 15 minutes.
    return file.open(QIODevice::ReadOnly) ? QString::fromLatin1(file.readAll()).section(QLatin1Char(' '), 0, 2)
                                          : QStringLiteral("?");
}

// Creates the parent directory if needed. A short write counts as failure.
bool writeFile(const QString &path, const QByteArray &bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

// The port in the id keeps the connections of one run apart. The share is left for the SMB caller
// to set.
MediaConnection server(MediaSourceType type, quint16 port, std::optional<QString> user)
{
    MediaConnection c;
    c.id = QStringLiteral("seek-") + QString::number(port);
    c.type = type;
    c.host = QStringLiteral("127.0.0.1");
    c.port = port;
    c.username = std::move(user);
    return c;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const int count = argc > 1 ? QByteArray(argv[1]).toInt() : 200;
    // Declared before the servers, so it is destroyed after them and their directories outlast
    // them.
    QTemporaryDir work;
    for (const char *dir : {"apache", "pyftpd", "pyftpd-root", "vsftpd", "vsftpd-root", "samba"})
        QDir().mkpath(work.filePath(QString::fromLatin1(dir)));

    QByteArray file(kFileSize, Qt::Uninitialized);
    // A fixed seed gives the same file on each run, and random content makes bytes from a wrong
    // offset show up in the comparison.
    std::mt19937_64 bytes(7);
    for (qsizetype i = 0; i + 8 <= file.size(); i += 8) {
        const quint64 word = bytes();
        std::memcpy(file.data() + i, &word, 8);
    }
    // Also fixed, so all the rows and all runs with the same library ask for the same ranges.
    std::mt19937 positions(2024);
    std::uniform_int_distribution<qint64> startOf(0, kFileSize - kRangeSize);
    QList<Range> ranges;
    for (int i = 0; i < count; ++i) {
        const qint64 first = startOf(positions);
        ranges.append({first, first + kRangeSize - 1});
    }

    test::ApacheServer apache;
    test::Samba samba(work.filePath(QStringLiteral("samba")));
    test::Vsftpd vsftpd(work.filePath(QStringLiteral("vsftpd-root")), work.filePath(QStringLiteral("vsftpd")));
    test::Pyftpd pyftpd(work.filePath(QStringLiteral("pyftpd-root")), work.filePath(QStringLiteral("pyftpd")));
    // All four are started while this list is built, before the first result is checked. An empty
    // string means success.
    for (const auto &[name, why] : {std::pair {"apache", apache.start(work.filePath(QStringLiteral("apache")))},
                                    {"samba", samba.start()}, {"vsftpd", vsftpd.start()}, {"pyftpdlib", pyftpd.start()}}) {
        if (!why.isEmpty()) {
            std::fprintf(stderr, "%s: %s\n", name, qPrintable(why));
            return 1;
        }
    }
    for (const QString &path : {apache.docRoot() + QStringLiteral("/dav/big.bin"),
                                samba.shareDir(QStringLiteral("media")) + QStringLiteral("/big.bin"),
                                work.filePath(QStringLiteral("vsftpd-root/big.bin")),
                                work.filePath(QStringLiteral("pyftpd-root/big.bin"))}) {
        if (!writeFile(path, file)) {
            std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
            return 1;
        }
    }
    apache.handOver();

    MediaEntry smbEntry;
    smbEntry.id = QStringLiteral("big.bin");
    smbEntry.name = smbEntry.id;
    smbEntry.size = kFileSize;
    MediaEntry ftpEntry = smbEntry;
    // The FTP id is a path from the root, while the SMB id is relative to the share.
    ftpEntry.id = QStringLiteral("/big.bin");
    MediaConnection smb = server(MediaSourceType::smb, samba.port(), QString::fromLatin1(test::Samba::user));
    smb.share = QStringLiteral("media");
    struct Row {
        const char *name;
        std::shared_ptr<RelaySource> source;
    };
    const QList<Row> rows {
        {"samba, through the relay",
         std::make_shared<SmbRelaySource>(smb, smbEntry, QString::fromLatin1(test::Samba::password))},
        {"vsftpd, through the relay",
         std::make_shared<FtpRelaySource>(server(MediaSourceType::ftp, vsftpd.port(), std::nullopt), ftpEntry,
                                          std::nullopt)},
        {"pyftpdlib, through the relay",
         std::make_shared<FtpRelaySource>(server(MediaSourceType::ftp, pyftpd.port(), pyftpd.user()), ftpEntry,
                                          pyftpd.password())},
    };

    QUrl direct = apache.httpBase();
    direct.setPath(QStringLiteral("/dav/big.bin"));
    const QString login = test::ApacheServer::user() + QLatin1Char(':') + test::ApacheServer::password();
    // Ends with its own line break because fetchRanges pastes it between two header lines.
    const QByteArray basic = "Authorization: Basic " + login.toUtf8().toBase64() + "\r\n";

    std::printf("seek: %d random 1 MiB ranges of a 64 MiB file, one after the other over one kept-alive\n"
                "connection, request to first body byte (load average %s)\n",
                count, qPrintable(loadAverage()));
    std::printf("  %-36s %8s %8s %8s %12s\n", "", "p50 ms", "p95 ms", "max ms", "first ms");
    bool met = true;
    // A failed row clears met even when it has no target. For a row with one, p50 4.2 and p95 30
    // also clears it.
    const auto print = [&](const char *name, const Timings &t, bool target) {
        if (!t.error.isEmpty()) {
            std::printf("  %-36s failed: %s\n", name, qPrintable(t.error));
            met = false;
            return;
        }
        const double p50 = percentile(t.ms, 0.50);
        const double p95 = percentile(t.ms, 0.95);
        // The last column is the first range in request order, which shows any warm-up cost the
        // percentiles hide.
        std::printf("  %-36s %8.2f %8.2f %8.2f %12.2f\n", name, p50, p95, percentile(t.ms, 1.0), t.ms.value(0));
        if (target && !(p50 <= 5.0 && p95 < 25.0))
            met = false;
    };
    for (const Row &row : rows) {
        // waitFor runs the event loop until the URL is ready, so no client thread exists yet.
        const QUrl url(QCoro::waitFor(AuthProxy::shared().urlForSource(row.source, smbEntry.name)));
        print(row.name, fetchServed(url, {}, ranges, file), true);
    }
    print("apache (Basic) directly", fetchServed(direct, basic, ranges, file), false);
    print("apache (Basic) directly, curl: floor",
          curlRanges(direct, login, ranges, work.filePath(QStringLiteral("curl.conf"))), false);
    std::printf("  target through the relay: p50 <= 5 ms, p95 < 25 ms: %s (load average now %s)\n",
                met ? "met" : "NOT met", qPrintable(loadAverage()));
    return met ? 0 : 1;
}
