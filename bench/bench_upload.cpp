// Network upload benchmark: a 1 GiB file stored on a local Apache httpd with
// WebDAV by our uploader (one streamed PUT), beside `curl -T` of the same file
// to the same server as the reference of this run; best of two runs each.
// The peak resident memory is read after a 128 MiB and after the 1 GiB
// upload: it must stay flat in the file's size.
//
// usage: bench_upload [MiB]   (default 1024)
#include "homenet/upload/uploadexception.h"
#include "homenet/upload/webdavuploader.h"
#include "support/homenet/apache.h"
#include "support/procstatus.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <chrono>
#include <cstdio>

namespace {

using zelvo::test::ApacheServer;

class Destination : public zelvo::UploadDestination {
public:
    explicit Destination(zelvo::MediaConnection c)
        : _c(std::move(c))
    {
    }
    zelvo::UploadProtocol protocol() const override { return zelvo::UploadProtocol::webdav; }
    const zelvo::MediaConnection &connection() const override { return _c; }
    QCoro::Task<std::optional<QString>> loadSecret() const override
    {
        const std::optional<QString> password = ApacheServer::password();
        co_return password;
    }

private:
    zelvo::MediaConnection _c;
};

bool makeFile(const QString &path, qint64 bytes)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    QByteArray block(4 << 20, Qt::Uninitialized);
    QRandomGenerator::global()->fillRange(reinterpret_cast<quint32 *>(block.data()), block.size() / 4);
    for (qint64 written = 0; written < bytes; written += block.size()) {
        block[0] = char(written >> 22); // no two blocks alike
        if (file.write(block.constData(), std::min<qint64>(block.size(), bytes - written)) < 0)
            return false;
    }
    return true;
}

QCoro::Task<QString> upload(std::shared_ptr<const zelvo::UploadDestination> d, QString file, QString name)
{
    try {
        zelvo::WebDavUploader uploader;
        co_await uploader.upload(d, file, name, QString());
    } catch (const zelvo::UploadException &e) {
        co_return e.code();
    }
    co_return QString();
}

double ours(const std::shared_ptr<const zelvo::UploadDestination> &d, const QString &file, const QString &name)
{
    const auto start = std::chrono::steady_clock::now();
    const QString failure = QCoro::waitFor(upload(d, file, name));
    const double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    if (!failure.isEmpty()) {
        std::fprintf(stderr, "upload failed: %s\n", qPrintable(failure));
        return -1;
    }
    return s;
}

double curl(const ApacheServer &apache, const QString &file, const QString &name)
{
    QProcess process;
    const auto start = std::chrono::steady_clock::now();
    process.start(QStringLiteral("curl"),
                  {QStringLiteral("-sS"), QStringLiteral("-f"), QStringLiteral("-o"), QStringLiteral("/dev/null"),
                   QStringLiteral("-u"), ApacheServer::user() + QLatin1Char(':') + ApacheServer::password(),
                   QStringLiteral("-T"), file,
                   apache.httpBase().toString() + QStringLiteral("/dav/") + name});
    if (!process.waitForFinished(600000) || process.exitCode() != 0) {
        std::fprintf(stderr, "curl failed: %s\n", process.readAllStandardError().constData());
        return -1;
    }
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const qint64 mib = argc > 1 ? QByteArray(argv[1]).toLongLong() : 1024;
    const qint64 bytes = mib << 20;
    QTemporaryDir dir;
    ApacheServer apache;
    const QString error = apache.start(dir.filePath(QStringLiteral("server")));
    if (!error.isEmpty()) {
        std::fprintf(stderr, "apache: %s\n", qPrintable(error));
        return 1;
    }
    const QString small = dir.filePath(QStringLiteral("small.bin"));
    const QString big = dir.filePath(QStringLiteral("big.bin"));
    if (!makeFile(small, 128 << 20) || !makeFile(big, bytes)) {
        std::fprintf(stderr, "cannot write the files\n");
        return 1;
    }
    zelvo::MediaConnection c;
    c.type = zelvo::MediaSourceType::webdav;
    c.host = QStringLiteral("127.0.0.1");
    c.port = apache.httpPort();
    c.basePath = QStringLiteral("/dav");
    c.username = ApacheServer::user();
    const auto d = std::make_shared<Destination>(c);
    const QString stored = apache.docRoot() + QStringLiteral("/dav/");

    const qint64 before = zelvo::test::peakResidentKb();
    if (ours(d, small, QStringLiteral("small.bin")) < 0)
        return 1;
    const qint64 afterSmall = zelvo::test::peakResidentKb();
    QFile::remove(stored + QStringLiteral("small.bin"));

    double bestOurs = 1e9;
    double bestCurl = 1e9;
    for (int round = 0; round < 2; ++round) {
        const double t = curl(apache, big, QStringLiteral("curl.bin"));
        QFile::remove(stored + QStringLiteral("curl.bin"));
        const double o = ours(d, big, QStringLiteral("ours.bin"));
        if (t < 0 || o < 0)
            return 1;
        if (round == 0 && QFileInfo(stored + QStringLiteral("ours.bin")).size() != bytes) {
            std::fprintf(stderr, "the stored file has the wrong size\n");
            return 1;
        }
        QFile::remove(stored + QStringLiteral("ours.bin"));
        bestCurl = std::min(bestCurl, t);
        bestOurs = std::min(bestOurs, o);
    }
    const qint64 afterBig = zelvo::test::peakResidentKb();

    const double mb = double(bytes) / 1e6;
    std::printf("upload %lld MiB to Apache WebDAV (PUT), best of 2\n", mib);
    std::printf("  ours : %7.3f s  %8.1f MB/s\n", bestOurs, mb / bestOurs);
    std::printf("  curl : %7.3f s  %8.1f MB/s\n", bestCurl, mb / bestCurl);
    std::printf("  ratio ours/curl (rate): %.3f (target >= 0.9)\n", bestCurl / bestOurs);
    std::printf("  peak resident: %lld kB at start, %lld kB after 128 MiB, %lld kB after %lld MiB\n", before,
                afterSmall, afterBig, mib);
    return 0;
}
