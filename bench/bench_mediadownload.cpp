// Downloads through the home-network facade, each beside its reference in
// the same run, into the same folder:
//  - a 1 GiB random file by `downloadTo` from Apache (WebDAV, open) and from
//    pyftpdlib, against `curl -o` of the same URL;
//  - the same from smbd (signing mandatory), against smbclient's
//    `get big.bin <file>` held to dialect 2.1, as the SMB client speaks it;
//  target: at least 0.9 of the reference's rate each, resident memory flat;
//  - parseMultiStatus of Apache's PROPFIND answer for a 5,000-file folder,
//    median of 10 on this (the UI) thread; target under 50 ms.
// Needs root (smbd), apache2, python3-pyftpdlib, samba, smbclient, curl.
#include "features/mediasources/mediasourceservice.h"
#include "homenet/webdav/webdavclient.h"
#include "support/homenet/apache.h"
#include "support/homenet/pyftpd.h"
#include "support/homenet/samba.h"
#include "support/procstatus.h"
#include "support/randomfile.h"
#include "support/settle.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <vector>

namespace {

using namespace zelvo;
using Clock = std::chrono::steady_clock;

constexpr qint64 kMiB = 1024 * 1024;
// Used as the length of the file written, the length expected of a download and the numerator of
// the rate. The product is worked out in qint64, because kMiB is one: 1024 x 1,048,576 =
// 1,073,741,824 bytes.
constexpr qint64 bigSize = 1024 * kMiB;
constexpr int runs = 2;
constexpr int davFiles = 5000;

double seconds(Clock::time_point since) { return std::chrono::duration<double>(Clock::now() - since).count(); }

// Seconds of a whole program run; -1 when it failed.
double timedRun(const QString &program, const QStringList &arguments)
{
    // The clock covers the whole life of the program, its start and exit included, so the
    // reference carries that small cost on top of the transfer.
    const auto start = Clock::now();
    QProcess process;
    // Standard output is thrown away; standard error stays captured, because the failure message
    // below prints it.
    process.setStandardOutputFile(QProcess::nullDevice());
    process.start(program, arguments);
    // waitForFinished is false both when the program could not be started and when ten minutes
    // have passed. The exit status is looked at before the exit code, which means nothing after a
    // crash.
    if (!process.waitForFinished(600000) || process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0) {
        std::fprintf(stderr, "%s failed: %s\n", qPrintable(program), process.readAllStandardError().constData());
        return -1;
    }
    return seconds(start);
}

// Runs one download through the service until its coroutine has settled and gives the seconds it
// took, or -1 when it threw or left a file of the wrong size. The caller tells failure by the
// sign.
double ours(const MediaConnection &connection, const QString &id, const std::optional<QString> &password,
            const QString &file)
{
    MediaEntry entry;
    entry.id = id;
    entry.name = QStringLiteral("big.bin");
    entry.size = bigSize;
    const auto start = Clock::now();
    // The lambda captures nothing and takes its arguments by value: they are then copied into the
    // coroutine frame and outlive each suspension, whereas captures would stay in the temporary
    // lambda object.
    const test::Settled<bool> settled = test::run([](MediaConnection c, MediaEntry e, QString f,
                                                     std::optional<QString> p) -> QCoro::Task<bool> {
        co_await MediaSourceService::instance().downloadTo(c, e, f, {}, {}, p);
        co_return true;
    }(connection, entry, file, password));
    const double took = seconds(start);
    if (settled.error) {
        // An exception_ptr gives no access to its message, so it is thrown again here just to read
        // what().
        try {
            std::rethrow_exception(settled.error);
        } catch (const std::exception &error) {
            std::fprintf(stderr, "ours failed: %s\n", error.what());
        }
        return -1;
    }
    // The size is checked after the clock was read, so the check costs the result nothing. A file
    // that does not exist has size 0 and fails here too.
    if (QFileInfo(file).size() != bigSize) {
        std::fprintf(stderr, "ours wrote %lld bytes\n", (long long)QFileInfo(file).size());
        return -1;
    }
    return took;
}

// MiB per second for one whole big file: 8 s gives 1024 / 8 = 128. Zero or negative times give 0
// instead of a division by zero.
double rate(double s) { return s > 0 ? double(bigSize) / kMiB / s : 0; }

// Measures reference and own download in turn, keeps the best time of each and returns whether the
// ratio of the rates reaches 0.9. The program in arguments must write to the same path as file,
// since that path is cleared between the two.
bool compare(const char *label, const MediaConnection &connection, const QString &id,
             const std::optional<QString> &password, const QString &program, const QStringList &arguments,
             const QString &file)
{
    double mine = 1e9, theirs = 1e9;
    const qint64 residentBefore = test::residentKb();
    qint64 residentAfter = 0;
    for (int run = 0; run < runs; ++run) {
        // Both sides start without the target file, so neither has to truncate or overwrite a
        // gigabyte left by the other.
        QFile::remove(file);
        const double reference = timedRun(program, arguments);
        QFile::remove(file);
        const double measured = ours(connection, id, password, file);
        // Resident memory is read once a download has ended, and the larger of the readings is
        // kept; a rise that is given back during the transfer does not show here.
        residentAfter = std::max(residentAfter, test::residentKb());
        if (reference < 0 || measured < 0)
            return false;
        theirs = std::min(theirs, reference);
        mine = std::min(mine, measured);
    }
    QFile::remove(file);
    // With 8 s for ours and 7.5 s for the reference, the rates are 128 and 136.5 MiB/s and the
    // ratio is 0.94, which passes.
    const double ratio = rate(mine) / rate(theirs);
    std::printf("%-8s ours %7.1f MiB/s  reference %7.1f MiB/s  ratio %.2f (target >= 0.90)  resident %lld -> %lld KiB\n",
                label, rate(mine), rate(theirs), ratio, (long long)residentBefore, (long long)residentAfter);
    return ratio >= 0.9;
}

// Parses the same text ten times and returns the median in milliseconds, so that one slow first
// pass or a stray interruption does not decide the result.
double multiStatusMs(const QString &xml)
{
    std::vector<double> times;
    qsizetype found = 0;
    for (int i = 0; i < 10; ++i) {
        const auto start = Clock::now();
        found = WebdavClient::parseMultiStatus(xml).size();
        times.push_back(seconds(start) * 1000);
    }
    std::sort(times.begin(), times.end());
    // 5,000 files and their folder make 5,001 members. Another count is reported on standard
    // error, but the time is still returned and judged by the caller.
    if (found != davFiles + 1) // the folder itself is in the answer too
        std::fprintf(stderr, "parseMultiStatus found %lld members\n", (long long)found);
    // With ten sorted values the median lies between the fifth and the sixth, at indexes 4 and 5.
    return (times[4] + times[5]) / 2;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QTemporaryDir work;
    const QString out = work.filePath(QStringLiteral("out"));
    QDir().mkpath(out);
    for (const char *dir : {"apache", "pyftpd", "pyftpd-root", "samba"})
        QDir().mkpath(work.filePath(QString::fromLatin1(dir)));

    test::ApacheServer apache;
    // An empty text means the server started; otherwise it holds the reason. Each later server is
    // started only while it is still empty, so the first failure is the one printed.
    QString why = apache.start(work.filePath(QStringLiteral("apache")));
    test::Pyftpd pyftpd(work.filePath(QStringLiteral("pyftpd-root")), work.filePath(QStringLiteral("pyftpd")));
    if (why.isEmpty())
        why = pyftpd.start();
    test::Samba samba(work.filePath(QStringLiteral("samba")));
    if (why.isEmpty())
        why = samba.start();
    if (!why.isEmpty()) {
        std::fprintf(stderr, "servers: %s\n", qPrintable(why));
        return 1;
    }
    // The random file is written once into Apache's tree. FTP gets a hard link to it and Samba a
    // copy, so the three servers send the same bytes.
    const QString source = apache.docRoot() + QStringLiteral("/pub/big.bin");
    if (!test::writeRandomFile(source, bigSize)) {
        std::fprintf(stderr, "cannot write %s\n", qPrintable(source));
        return 1;
    }
    // A second name of the same bytes: pyftpdlib follows no link out of its root.
    if (::link(QFile::encodeName(source).constData(),
               QFile::encodeName(work.filePath(QStringLiteral("pyftpd-root/big.bin"))).constData())
        != 0) {
        std::fprintf(stderr, "cannot link the file for FTP\n");
        return 1;
    }
    const QString share = samba.shareDir(QStringLiteral("media")) + QStringLiteral("/big.bin");
    QFile::copy(source, share);
    QDir().mkpath(apache.docRoot() + QStringLiteral("/pub/many"));
    for (int i = 0; i < davFiles; ++i) {
        // The number is padded to five digits, from file-00000.mkv to file-04999.mkv, which keeps
        // the names equally long in the answer that is parsed later.
        QFile file(apache.docRoot() + QStringLiteral("/pub/many/file-%1.mkv").arg(i, 5, 10, QLatin1Char('0')));
        if (!file.open(QIODevice::WriteOnly))
            return 1;
        file.write("x");
    }
    // Comes after the last file has been put under the document root and before the first request
    // to Apache.
    apache.handOver();

    const QString target = out + QStringLiteral("/big.bin");
    MediaConnection dav;
    dav.id = QStringLiteral("dav");
    dav.type = MediaSourceType::webdav;
    dav.host = QStringLiteral("127.0.0.1");
    dav.port = apache.httpPort();
    // The FTP and SMB connections start as copies of the WebDAV one and so share its loopback
    // host; id, type, port and login are then replaced.
    MediaConnection ftp = dav;
    ftp.id = QStringLiteral("ftp");
    ftp.type = MediaSourceType::ftp;
    ftp.port = pyftpd.port();
    ftp.username = pyftpd.user();
    MediaConnection smb = dav;
    smb.id = QStringLiteral("smb");
    smb.type = MediaSourceType::smb;
    smb.port = samba.port();
    smb.share = QStringLiteral("media");
    smb.username = QString::fromLatin1(test::Samba::user);

    bool ok = true;
    // The call stands before "&& ok" so that it runs even when an earlier comparison missed its
    // target; the other order would skip it.
    ok = compare("webdav", dav, QStringLiteral("/pub/big.bin"), std::nullopt, QStringLiteral("curl"),
                 {QStringLiteral("-s"), QStringLiteral("-o"), target,
                  QStringLiteral("http://127.0.0.1:%1/pub/big.bin").arg(apache.httpPort())},
                 target)
        && ok;
    // The path has no /pub here, because the link lies directly in the FTP server's root.
    ok = compare("ftp", ftp, QStringLiteral("/big.bin"), pyftpd.password(), QStringLiteral("curl"),
                 {QStringLiteral("-s"), QStringLiteral("-o"), target,
                  QStringLiteral("ftp://%1:%2@127.0.0.1:%3/big.bin").arg(pyftpd.user(), pyftpd.password()).arg(pyftpd.port())},
                 target)
        && ok;
    // The id is relative to the share, without a leading slash, and matches the name smbclient is
    // told to get.
    ok = compare("smb", smb, QStringLiteral("big.bin"), QString::fromLatin1(test::Samba::password),
                 QStringLiteral("smbclient"),
                 {QStringLiteral("//127.0.0.1/media"), QStringLiteral("-p"), QString::number(samba.port()),
                  QStringLiteral("-U"), QStringLiteral("alice%") + QString::fromLatin1(test::Samba::password),
                  QStringLiteral("--option=client max protocol=SMB2_10"), QStringLiteral("-c"),
                  QStringLiteral("get big.bin ") + target},
                 target)
        && ok;

    QProcess curl;
    // Depth 1 asks for the folder and its direct members, which is where the one extra member in
    // multiStatusMs comes from.
    curl.start(QStringLiteral("curl"), {QStringLiteral("-s"), QStringLiteral("-X"), QStringLiteral("PROPFIND"),
                                        QStringLiteral("-H"), QStringLiteral("Depth: 1"),
                                        QStringLiteral("http://127.0.0.1:%1/pub/many/").arg(apache.httpPort())});
    curl.waitForFinished(60000);
    const QString xml = QString::fromUtf8(curl.readAllStandardOutput());
    const double ms = multiStatusMs(xml);
    std::printf("parseMultiStatus of %d files (%lld KiB): median %.1f ms (target < 50)\n", davFiles,
                (long long)(xml.size() / 1024), ms);
    ok = ms < 50 && ok;
    return ok ? 0 : 1;
}
