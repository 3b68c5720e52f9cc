// The file relay's memory while a slow client reads a large samba file
// through it: curl --limit-rate reads the whole file from the relay URL of
// an SMB source, and the resident size is sampled meanwhile. The relay
// takes a piece from the server only while the client has room, so the
// growth stays flat however large the file.
//
// usage: bench_relay_smb [MiB] [curl rate]   (default 1024 and 1M: about 17 minutes)
// Needs root (smbd), samba and curl.
#include "benchprocess.h"
#include "features/mediasources/mediarelaysources.h"
#include "homenet/relay/authproxy.h"
#include "support/homenet/samba.h"
#include "support/procstatus.h"

#include <QCoreApplication>
#include <QCoroTask>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <chrono>
#include <cstdio>

using namespace zelvo;

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const qint64 mib = argc > 1 ? QByteArray(argv[1]).toLongLong() : 1024;
    const QString rate = argc > 2 ? QString::fromLocal8Bit(argv[2]) : QStringLiteral("1M");
    QTemporaryDir work;
    QDir().mkpath(work.filePath(QStringLiteral("samba")));
    test::Samba samba(work.filePath(QStringLiteral("samba")));
    const QString why = samba.start();
    if (!why.isEmpty()) {
        std::fprintf(stderr, "samba: %s\n", qPrintable(why));
        return 1;
    }
    QFile big(samba.shareDir(QStringLiteral("media")) + QStringLiteral("/big.bin"));
    if (!big.open(QIODevice::WriteOnly) || !big.resize(mib << 20)) {
        std::fprintf(stderr, "cannot write the file\n");
        return 1;
    }
    big.close();

    MediaConnection smb;
    smb.id = QStringLiteral("smb");
    smb.type = MediaSourceType::smb;
    smb.host = QStringLiteral("127.0.0.1");
    smb.port = samba.port();
    smb.share = QStringLiteral("media");
    smb.username = QString::fromLatin1(test::Samba::user);
    MediaEntry entry;
    entry.id = QStringLiteral("big.bin");
    entry.name = entry.id;
    entry.size = mib << 20;
    auto source = std::make_shared<SmbRelaySource>(smb, entry, QString::fromLatin1(test::Samba::password));
    const QString url = QCoro::waitFor(AuthProxy::shared().urlForSource(source, entry.name));

    QProcess curl;
    const auto start = std::chrono::steady_clock::now();
    curl.start(QStringLiteral("curl"), {QStringLiteral("-sS"), QStringLiteral("-f"), QStringLiteral("-o"),
                                        QStringLiteral("/dev/null"), QStringLiteral("--limit-rate"), rate, url});
    if (!curl.waitForStarted(5000))
        return 1;
    const qint64 before = test::residentKb();
    qint64 peak = before;
    serveUntilFinished(curl, 100, [&] { peak = std::max(peak, test::residentKb()); });
    peak = std::max(peak, test::residentKb());
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    if (curl.exitCode() != 0) {
        std::fprintf(stderr, "curl failed: %s\n", curl.readAllStandardError().constData());
        return 1;
    }
    std::printf("relay: %lld MiB from samba read by curl --limit-rate %s in %.0f s\n", mib, qPrintable(rate), seconds);
    std::printf("  resident: %lld kB at start, peak %lld kB, growth %lld kB (target < 32768)\n", before, peak,
                peak - before);
    return peak - before < 32 * 1024 ? 0 : 1;
}
