// Outside-access benchmark, each figure a ratio to a reference of this run
// (median of 10):
//  - a certificate's names read by tlsPeer, beside `openssl s_client` reading
//    the same certificate from the same openssl s_server (target <= 1x);
//  - one WebDAV probe of a local Apache over https, beside
//    `curl -X PROPFIND -H "Depth: 0"` of the same address (target <= 1.5x);
//  - a whole detector run for three hosts on a fast scripted network, with
//    the probes and certificate reads counted per host (target <= 1.6 s,
//    <= 18 probes and <= 5 certificate reads for each plain host).
#include "features/remoteaccess/davprobe.h"
#include "features/remoteaccess/remoteaccessdetector.h"
#include "support/homenet/apache.h"
#include "support/homenet/testcerts.h"

#include <QCoreApplication>
#include <QCoroTimer>
#include <QElapsedTimer>
#include <QHash>
#include <QNetworkAccessManager>
#include <QProcess>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>

namespace {

using namespace zelvo;
using ms = std::chrono::milliseconds;

// With an even count this takes the upper of the two middle values: the sixth of ten. An empty
// list gives 0.
double median(QList<double> values)
{
    std::sort(values.begin(), values.end());
    return values.isEmpty() ? 0 : values[values.size() / 2];
}

// Wall time of the whole command, process start included, so the references carry that cost and
// the in-process figures do not.
double runMs(const QString &program, const QStringList &args)
{
    QElapsedTimer clock;
    clock.start();
    QProcess process;
    // openssl s_client reads standard input and would stay connected; end of file makes it leave
    // after the handshake.
    process.setStandardInputFile(QProcess::nullDevice());
    process.start(program, args);
    process.waitForFinished(20000);
    return clock.nsecsElapsed() / 1e6;
}

// Answers at once: each private host has one PTR name and a certificate.
class FastNet : public RemoteNet {
public:
    // Filled by tlsPeer below and read once the detector has finished.
    QHash<QString, int> certReads;
    // On loopback: the router check's request to the gateway guess stays here.
    QStringList localIPv4() override { return {QStringLiteral("127.0.9.5")}; }
    QCoro::Task<QStringList> systemReverse(QString address, ms) override
    {
        co_return QStringList {QStringLiteral("h%1.example.net").arg(address.section(QLatin1Char('.'), 3))};
    }
    QCoro::Task<std::optional<QByteArray>> udpRequest(QString, quint16, QByteArray, ms) override
    {
        // No UDP request gets an answer.
        co_return std::nullopt;
    }
    QCoro::Task<QList<SsdpDevice>> ssdpSearch(QString, QStringList, ms window) override
    {
        // Finds nothing, but takes up to 50 ms of the window, so the run includes a short wait
        // instead of an instant reply.
        co_await QCoro::sleepFor(std::min(window, ms(50)));
        co_return QList<SsdpDevice>();
    }
    QCoro::Task<std::optional<TlsPeer>> tlsPeer(QString host, quint16 port, ms, std::optional<QString>) override
    {
        // Counted before the port is looked at, so a read that yields no certificate counts too.
        ++certReads[host];
        if (port == 443)
            co_return std::nullopt;
        co_return TlsPeer {{QStringLiteral("h%1.example.net").arg(host.section(QLatin1Char('.'), 3)),
                            QStringLiteral("alt%1.example.org").arg(port)}};
    }
};

// Returns 1 when a setup step fails or a measured call gives the wrong answer. Missed targets are
// only printed and still return 0. The directory is taken by value so it survives the suspensions.
QCoro::Task<int> run(QString dir)
{
    // 1. Certificate names.
    const QString prefix = dir + QStringLiteral("/leaf");
    // Each step runs only if error is still empty, so the first failure is the one reported.
    QString error = test::TestCerts::makeCa(dir);
    if (error.isEmpty())
        error = test::TestCerts::makeLeaf(dir, prefix, QStringLiteral("nas.example.net"),
                                          {QStringLiteral("DNS:nas.example.net"), QStringLiteral("DNS:b.example.org")});
    test::TlsServer tls;
    if (error.isEmpty())
        error = tls.start(prefix, QStringLiteral("-tls1_2"), dir + QStringLiteral("/s_server.log"));
    if (!error.isEmpty()) {
        std::fprintf(stderr, "%s\n", qPrintable(error));
        co_return 1;
    }
    IoRemoteNet net;
    QList<double> ours, reference;
    for (int i = 0; i < 10; ++i) {
        QElapsedTimer clock;
        clock.start();
        // The clock is read before the result is checked, so the check costs nothing in the
        // figure.
        const std::optional<TlsPeer> peer = co_await net.tlsPeer(QStringLiteral("127.0.0.1"), tls.port(), ms(2000));
        ours.append(clock.nsecsElapsed() / 1e6);
        // The leaf is made with one name and two DNS entries, so a full read has three names.
        if (!peer || peer->names.size() != 3) {
            std::fprintf(stderr, "tlsPeer read no names\n");
            co_return 1;
        }
        // Taken in the same pass as the read above, so a change in machine load hits both lists
        // alike.
        reference.append(runMs(QStringLiteral("openssl"),
                               {QStringLiteral("s_client"), QStringLiteral("-connect"),
                                QStringLiteral("127.0.0.1:%1").arg(tls.port()), QStringLiteral("-tls1_2")}));
    }
    std::printf("certificate names: tlsPeer %.2f ms, openssl s_client %.2f ms, ratio %.3f (target <= 1)\n",
                median(ours), median(reference), median(ours) / median(reference));

    // 2. One probe.
    test::ApacheServer apache;
    QDir(dir).mkpath(QStringLiteral("apache"));
    error = apache.start(dir + QStringLiteral("/apache"));
    if (!error.isEmpty()) {
        std::fprintf(stderr, "%s\n", qPrintable(error));
        co_return 1;
    }
    // Must come before the first probe, or the https handshake would reject the test certificate.
    // curl gets the same CA through --cacert.
    test::ApacheServer::trustCa(apache.caFile());
    const QString uri = apache.httpsBase().toString(QUrl::StripTrailingSlash) + QStringLiteral("/pub/");
    // The lists are shared with the first part and must be empty for the medians to cover only the
    // probes.
    ours.clear();
    reference.clear();
    for (int i = 0; i < 10; ++i) {
        QElapsedTimer clock;
        clock.start();
        // A new manager on each pass has no open connection to reuse, so each probe pays for its
        // own handshake as each curl process does.
        QNetworkAccessManager client;
        const DavProbeResult result = co_await probeWebdav(&client, uri, ms(3000));
        ours.append(clock.nsecsElapsed() / 1e6);
        // Only an open answer is a fair match for curl's request; a probe that failed early would
        // look fast.
        if (result.kind != DavProbeKind::open) {
            std::fprintf(stderr, "probe: %s\n", qPrintable(result.toString()));
            co_return 1;
        }
        reference.append(runMs(QStringLiteral("curl"),
                               {QStringLiteral("-s"), QStringLiteral("-o"), QStringLiteral("/dev/null"),
                                QStringLiteral("--cacert"), apache.caFile(), QStringLiteral("-X"), QStringLiteral("PROPFIND"),
                                QStringLiteral("-H"), QStringLiteral("Depth: 0"), uri}));
    }
    std::printf("WebDAV probe: probeWebdav %.2f ms, curl %.2f ms, ratio %.3f (target <= 1.5)\n", median(ours),
                median(reference), median(ours) / median(reference));

    // 3. A detector run.
    auto fast = std::make_shared<FastNet>();
    QHash<QString, int> probes;
    RemoteAccessSettings settings;
    settings.net = fast;
    // The outer lambda is a plain function that counts and hands over to an inner coroutine. The
    // inner one captures nothing and takes the address as a parameter, which is copied into its
    // frame, so it does not depend on the temporary lambda object.
    settings.probe = [&probes](QNetworkAccessManager *, QString address, ms) -> QCoro::Task<DavProbeResult> {
        ++probes[QUrl(address).host()];
        return [](QString a) -> QCoro::Task<DavProbeResult> {
            DavProbeResult r;
            r.uri = a;
            // Each probe fails at once, so the time measured is the detector's own work and waits.
            r.error = QStringLiteral("network");
            co_return r;
        }(address);
    };
    RemoteAccessDetector detector(settings);
    QElapsedTimer clock;
    clock.start();
    const QStringList hosts {QStringLiteral("192.168.7.20"), QStringLiteral("192.168.7.21"), QStringLiteral("192.168.7.22")};
    // One call for all three hosts, so the time printed is for the whole set and not per host.
    const QHash<QString, RemoteAccessReport> reports = co_await detector.detectAll(hosts);
    const double took = clock.nsecsElapsed() / 1e6;
    int maxProbes = 0;
    // The worst host counts, as the target is a limit for each one.
    for (const RemoteAccessReport &report : reports)
        maxProbes = std::max(maxProbes, int(report.probes.size()));
    int maxReads = 0;
    // A host that was not read gives 0.
    for (const QString &host : hosts)
        maxReads = std::max(maxReads, fast->certReads.value(host));
    std::printf("detector, 3 hosts: %.1f ms (target <= 1600), most probes for one host %d (<= 18), "
                "most certificate reads %d (<= 5)\n",
                took, maxProbes, maxReads);
    co_return 0;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QTemporaryDir dir;
    // Stays a failure until run has delivered its result.
    int code = 1;
    // The path and the pointer are parameters, not captures, because the lambda object is gone
    // after this statement while the coroutine goes on. The pointer stays valid since main waits
    // in exec().
    [](QString path, int *out) -> QCoro::Task<> {
        *out = co_await run(path);
        QCoreApplication::quit();
    }(dir.path(), &code);
    app.exec();
    return code;
}
