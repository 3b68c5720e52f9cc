// FTP upload benchmark: a 1 GiB file stored with STOR on a local pyftpdlib
// server by our uploader, beside `curl -T` of the same file to the same
// server in the same run. Prints both rates, their ratio (target: at least
// 0.9 of curl) and the peak resident memory after a 64 MiB and after the
// 1 GiB upload (the file is streamed, so the peak must not grow with it).
#include "homenet/upload/ftpuploader.h"
#include "homenet/upload/uploadexception.h"
#include "support/homenet/pyftpd.h"
#include "support/procstatus.h"
#include "support/randomfile.h"
#include "support/settle.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <chrono>
#include <cstdio>

namespace {

using namespace Qt::StringLiterals;

constexpr qint64 kMiB = 1024 * 1024;
constexpr int kRuns = 3;

class BenchDestination : public zelvo::UploadDestination {
public:
    BenchDestination(quint16 port, QString password)
        : _password(std::move(password))
    {
        _connection.type = zelvo::MediaSourceType::ftp;
        _connection.host = u"127.0.0.1"_s;
        _connection.port = port;
        _connection.username = u"alice"_s;
    }
    zelvo::UploadProtocol protocol() const override { return zelvo::UploadProtocol::ftp; }
    const zelvo::MediaConnection &connection() const override { return _connection; }
    QCoro::Task<std::optional<QString>> loadSecret() const override
    {
        std::optional<QString> password = _password;
        co_return password;
    }

private:
    zelvo::MediaConnection _connection;
    QString _password;
};

double seconds(std::chrono::steady_clock::time_point since)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

// Seconds, or -1 when the upload failed.
double ours(const BenchDestination &destination, const QString &file, const QString &name)
{
    const auto start = std::chrono::steady_clock::now();
    const zelvo::test::Settled<bool> result = zelvo::test::run([](const BenchDestination &d, QString f, QString n) -> QCoro::Task<bool> {
        co_await zelvo::FtpUploader::upload(d, f, n, {});
        co_return true;
    }(destination, file, name));
    if (result.error) {
        try {
            std::rethrow_exception(result.error);
        } catch (const zelvo::UploadException &error) {
            std::fprintf(stderr, "upload failed: %s %s\n", qPrintable(error.code()),
                         qPrintable(error.cause().value_or(QString())));
        } catch (...) {
            std::fprintf(stderr, "upload failed\n");
        }
        return -1;
    }
    return seconds(start);
}

double curl(quint16 port, const QString &password, const QString &file, const QString &name)
{
    const auto start = std::chrono::steady_clock::now();
    QProcess process;
    process.start(u"curl"_s, {u"-sS"_s, u"--fail"_s, u"-T"_s, file, u"-u"_s, u"alice:"_s + password,
                               u"ftp://127.0.0.1:%1/%2"_s.arg(port).arg(name)});
    if (!process.waitForFinished(300000) || process.exitCode() != 0) {
        std::fprintf(stderr, "curl failed: %s\n", process.readAllStandardError().constData());
        return -1;
    }
    return seconds(start);
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QTemporaryDir work;
    const QString root = work.filePath(u"root"_s);
    QDir().mkpath(root);
    zelvo::test::Pyftpd server(root, work.path());
    const QString why = server.start();
    if (!why.isEmpty()) {
        std::fprintf(stderr, "%s\n", qPrintable(why));
        return 1;
    }
    const QString small = work.filePath(u"small.bin"_s);
    const QString big = work.filePath(u"big.bin"_s);
    if (!zelvo::test::writeRandomFile(small, 64 * kMiB) || !zelvo::test::writeRandomFile(big, 1024 * kMiB)) {
        std::fprintf(stderr, "cannot write the test files\n");
        return 1;
    }
    const BenchDestination destination(server.port(), server.password());

    if (ours(destination, small, u"small.bin"_s) < 0)
        return 1;
    const qint64 peakSmall = zelvo::test::peakResidentKb();

    double bestOurs = 1e9;
    double bestCurl = 1e9;
    for (int run = 0; run < kRuns; ++run) {
        const double c = curl(server.port(), server.password(), big, u"curl.bin"_s);
        const double o = ours(destination, big, u"ours.bin"_s);
        if (c < 0 || o < 0)
            return 1;
        bestCurl = std::min(bestCurl, c);
        bestOurs = std::min(bestOurs, o);
        QFile::remove(root + u"/curl.bin"_s);
        QFile::remove(root + u"/ours.bin"_s);
    }
    const qint64 peakBig = zelvo::test::peakResidentKb();

    const double mib = 1024.0;
    std::printf("upload 1 GiB to pyftpdlib, best of %d\n", kRuns);
    std::printf("  ours: %.2f s, %.1f MiB/s\n", bestOurs, mib / bestOurs);
    std::printf("  curl: %.2f s, %.1f MiB/s\n", bestCurl, mib / bestCurl);
    std::printf("  ratio ours/curl: %.2f (target >= 0.90)\n", bestCurl / bestOurs);
    std::printf("  peak resident: %lld kB after 64 MiB, %lld kB after 1 GiB\n", static_cast<long long>(peakSmall),
                static_cast<long long>(peakBig));
    return 0;
}
