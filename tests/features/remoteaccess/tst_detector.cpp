// The detector's run on a scripted network: phases, candidates, probe
// limits, budget and cut-off. Probes are answered by a table and counted;
// the router's UPnP side is our own HTTP server on 127.0.0.1.
#include "core/http/httpserver.h"
#include "features/remoteaccess/dns.h"
#include "features/remoteaccess/remoteaccessdetector.h"
#include "scriptednet.h"
#include "support/homenet/awaited.h"
#include "support/testmain.h"

#include <QElapsedTimer>
#include <QTest>

namespace zelvo::test {

// Plays a DNS server for the detector's reverse lookups. It reads the address out of the query,
// looks up the scripted names under "server|address" and builds a real reply packet, so the
// detector's own parser is exercised too. A server with no names for the address still answers,
// with zero records; only a timeout or a malformed query gives no reply.
QCoro::Task<std::optional<QByteArray>> ScriptedNet::udpRequest(QString host, quint16 port, QByteArray payload,
                                                              ms limit)
{
    // Counted before the early returns, so a request that times out counts as well. A test that
    // expects no lookups can therefore compare this with 0.
    ++udpCalls;
    co_await wait(limit);
    // Twelve bytes is the fixed DNS header; a shorter payload has no question to read. A delay
    // above the caller's limit ends as a timeout, not as a late answer.
    if (hang || delay > limit || port != 53 || payload.size() < 12)
        co_return std::nullopt;
    // The question's name back as a reverse name, to find the host.
    const auto question = Dns::readName(payload, 12);
    if (!question)
        co_return std::nullopt;
    QStringList parts = question->first.chopped(QStringLiteral(".in-addr.arpa").size()).split(QLatin1Char('.'));
    std::reverse(parts.begin(), parts.end());
    const QStringList names = ptrNames.value(host + QLatin1Char('|') + parts.join(QLatin1Char('.')));
    // Keeps the header with its id, the question name and the 4 bytes of type and class after it.
    // The id has to stay, since Dns::parse refuses a reply with another one.
    QByteArray reply = payload.left(question->second + 4);
    // These two flag bytes mark the packet as a response with recursion desired and available, and
    // with result code 0.
    reply[2] = char(0x81);
    reply[3] = char(0x80);
    // Low byte of the 16-bit answer count. The high byte stays as the query had it, so this holds
    // for up to 255 names.
    reply[7] = char(names.size());
    for (const QString &name : names) {
        QByteArray data;
        // Each label is written as its length and then its bytes, with a zero length at the end:
        // "nas.lan" becomes 3 nas 3 lan 0, which is 9 bytes.
        for (const QString &label : name.split(QLatin1Char('.'))) {
            data += char(label.size());
            data += label.toLatin1();
        }
        data += char(0);
        // The record's name is a pointer to offset 12, where the question's name starts. Then come
        // type 12 (PTR), class 1 and a lifetime of 60 seconds. The explicit length is needed
        // because the literal contains zero bytes.
        reply += QByteArray("\xC0\x0C\x00\x0C\x00\x01\x00\x00\x00\x3C", 10);
        reply += char(data.size() >> 8);
        reply += char(data.size());
        reply += data;
    }
    co_return reply;
}

} // namespace zelvo::test

namespace tst_detector {

using namespace zelvo;
using zelvo::test::awaited;
using zelvo::test::ScriptedNet;
using ms = std::chrono::milliseconds;

// The device's address: on loopback, so that the gateway guess (127.0.9.1)
// and the router check's plain-http request stay on this machine.
const QString kLocal = QStringLiteral("127.0.9.5");

// Probe answers by address; unlisted addresses are unreachable. Counts calls.
struct ProbeTable {
    // Keyed by the full URI with scheme, port and path, so "/" and "/webdav/" on one host are
    // separate entries.
    QHash<QString, DavProbeResult> answers;
    // In call order and with repeats kept, which lets a test show that no URI was probed twice.
    QStringList asked;
    ms delay {0};

    // The returned function holds the table by pointer, so answers and delay may still be changed
    // after it is handed to the settings. The lambda is not a coroutine itself: it passes its
    // captures to answer() as arguments, which live in that coroutine's own frame and not in the
    // lambda object.
    DavProbe probe()
    {
        return [this](QNetworkAccessManager *, QString uri, ms limit) -> QCoro::Task<DavProbeResult> {
            return answer(this, uri, limit);
        };
    }

    static QCoro::Task<DavProbeResult> answer(ProbeTable *self, QString uri, ms limit)
    {
        // Recorded before the sleep, so a probe that is cut off later still shows up as asked.
        self->asked.append(uri);
        // A slow server that the probe's own limit does not stop.
        if (self->delay.count() > 0)
            co_await QCoro::sleepFor(self->delay);
        DavProbeResult result;
        // The limit is compared only after the whole delay has passed. With a delay of 8000 ms and
        // a smaller limit the result is "timeout", but it arrives after 8 seconds.
        if (self->delay > limit) {
            result.uri = uri;
            result.error = QStringLiteral("timeout");
            co_return result;
        }
        // An unlisted URI gives a default result, marked below as a network error. The URI is
        // filled in here because the table's entries are built without one.
        result = self->answers.value(uri);
        result.uri = uri;
        if (!self->answers.contains(uri))
            result.error = QStringLiteral("network");
        co_return result;
    }
};

// The answer of an open WebDAV folder: 207 is the Multi-Status reply to a property request. Kind
// and status are both set by hand, so they have to agree.
DavProbeResult open207()
{
    DavProbeResult r;
    r.kind = DavProbeKind::open;
    r.status = 207;
    return r;
}

// A 401 answer with the given authentication scheme, by which the report decides whether the
// address can be offered.
DavProbeResult challenge(const char *scheme)
{
    DavProbeResult r;
    r.kind = DavProbeKind::needsSignIn;
    r.status = 401;
    r.scheme = QString::fromLatin1(scheme);
    return r;
}

// Renders candidates with their sources, as in "nas.example.net (ptr+tls)", so one list comparison
// checks names, ports, sources and order together.
QStringList texts(const QList<RemoteCandidate> &candidates)
{
    QStringList out;
    for (const RemoteCandidate &c : candidates)
        out.append(c.toString());
    return out;
}

// A UPnP router: SSDP answer, description, the two Get actions and 500 past
// its mapping table.
struct FakeIgd {
    HttpServer server;
    QString external = QStringLiteral("203.0.114.9");
    QList<QStringList> table; // external port, protocol, client, enabled
    // The SOAPAction header of each request other than the description, so that tests can check
    // which actions the router was asked for.
    QStringList actions;

    FakeIgd()
    {
        // Set before listen(), so no request can arrive without a handler. Any path other than
        // /desc.xml is taken as a SOAP call.
        server.setHandler([this](const HttpRequest &request, HttpResponder *responder) {
            if (request.path == QLatin1String("/desc.xml")) {
                responder->respond(200, {{"Content-Type", "text/xml"}},
                                   "<root><device><modelName>Box</modelName><serviceList><service>"
                                   "<serviceType>urn:schemas-upnp-org:service:WANIPConnection:1</serviceType>"
                                   "<controlURL>/ctl</controlURL></service></serviceList></device></root>");
                return;
            }
            const QByteArray action = request.header("SOAPAction");
            actions.append(QString::fromLatin1(action));
            if (action.contains("#GetExternalIPAddress")) {
                responder->respond(200, {}, "<r><NewExternalIPAddress>" + external.toLatin1() + "</NewExternalIPAddress></r>");
                return;
            }
            const QRegularExpression index(QStringLiteral("<NewPortMappingIndex>(\\d+)<"));
            // A body without an index gives an empty capture, and toInt() turns that into 0, the
            // first entry.
            const int i = index.match(QString::fromUtf8(request.body)).captured(1).toInt();
            // The error is how the listing ends: with four entries, indexes 0 to 3 are answered
            // and index 4 gets 500. An empty table fails at once.
            if (i >= table.size()) {
                responder->respond(500);
                return;
            }
            const QStringList &e = table[i];
            responder->respond(200, {},
                               QStringLiteral("<r><NewExternalPort>%1</NewExternalPort><NewInternalPort>5006</NewInternalPort>"
                                              "<NewProtocol>%2</NewProtocol><NewInternalClient>%3</NewInternalClient>"
                                              "<NewEnabled>%4</NewEnabled></r>")
                                   .arg(e[0], e[1], e[2], e[3])
                                   .toUtf8());
        });
        server.listen();
    }
    // The port is known only after the constructor's listen(), so the location is put together on
    // each call.
    SsdpDevice device() const
    {
        return SsdpDevice {QStringLiteral("http://127.0.0.1:%1/desc.xml").arg(server.port()), std::nullopt,
                           QStringLiteral("Linux UPnP/1.0 Box/1")};
    }
};

class DetectorTest : public QObject {
    Q_OBJECT

private slots:
    // The full run with each source of names contributing. The expected lists fix the order of
    // candidates and certificate reads, so a change in the detector's order fails here even if the
    // same names are found.
    void namesFromReverseLookupsCertificatesAndMappings()
    {
        auto net = std::make_shared<ScriptedNet>();
        FakeIgd igd;
        // Only the first entry becomes a candidate. The others are a UDP mapping, a disabled one
        // and one that leads to another client, 192.168.7.21.
        igd.table = {{"5006", "TCP", "192.168.7.20", "1"}, {"8080", "UDP", "192.168.7.20", "1"},
                     {"9000", "TCP", "192.168.7.20", "0"}, {"9001", "tcp", "192.168.7.21", "1"}};
        net->locals = {kLocal};
        net->ssdp = {igd.device()};
        // The gateway guess and the described router are asked as separate DNS servers.
        // "NAS.Example.NET." and the system's "nas.example.net" end as one candidate, so case and
        // the final dot do not make names differ.
        net->ptrNames.insert("127.0.9.1|192.168.7.20", {"NAS.Example.NET.", "nas.lan"});
        net->ptrNames.insert("127.0.0.1|192.168.7.20", {"other.example.org"});
        net->systemNames.insert("192.168.7.20", {"nas.example.net"});
        // The wildcard name yields no candidate. The plain one adds "tls" to the candidate already
        // found by reverse lookup.
        net->certs.insert("192.168.7.20:5001", {"nas.example.net", "*.example.net"});
        net->certs.insert("192.168.7.20:8443", {"alt.example.com"});
        ProbeTable probes;
        probes.answers.insert("https://nas.example.net:5006/", open207());
        probes.answers.insert("https://203.0.114.9:5006/webdav/", challenge("Digest"));

        RemoteAccessSettings settings;
        settings.net = net;
        settings.probe = probes.probe();
        RemoteAccessDetector detector(settings);
        const RemoteAccessReport report = awaited(detector.detect(QStringLiteral("192.168.7.20")));

        QVERIFY(!report.incomplete);
        QCOMPARE(texts(report.candidates),
                 (QStringList {"nas.example.net (ptr+tls)", "other.example.org (ptr)", "203.0.114.9:5006 (portMapping)",
                               "nas.example.net:5006 (tls)", "alt.example.com (tls)", "alt.example.com:8443 (tls)"}));
        QCOMPARE(report.notes, QStringList {"PTR nas.lan is not a public name"});
        // Certificates: three reads on 443 (plain and the first two public
        // reverse names), one each on 5001 and 8443.
        QCOMPARE(net->tlsCalls,
                 (QStringList {"192.168.7.20:443|", "192.168.7.20:443|nas.example.net",
                               "192.168.7.20:443|other.example.org", "192.168.7.20:5001|", "192.168.7.20:8443|"}));
        // Six candidates, three paths each: all 18 asked once, none twice.
        QCOMPARE(probes.asked.size(), 18);
        // Equal sizes of list and set mean that no URI was repeated.
        QCOMPARE(QSet<QString>(probes.asked.begin(), probes.asked.end()).size(), 18);
        QCOMPARE(report.probes.size(), 18);
        QCOMPARE(report.probes.first().uri, QStringLiteral("https://nas.example.net/webdav/"));
        // The Digest-only mapping is never offered; the open "/" on 5006 is.
        QCOMPARE(report.offer(), (RemoteOffer {"https://nas.example.net:5006/", false}));
        // Without this check the loop below would pass on an empty list. Each action must be a
        // Get, so the router's settings are only read.
        QVERIFY(!igd.actions.isEmpty());
        for (const QString &action : igd.actions)
            QVERIFY2(action.contains("#Get"), qPrintable(action));
    }

    void cgnatRouterGivesNoteAndNoMappings()
    {
        auto net = std::make_shared<ScriptedNet>();
        FakeIgd igd;
        igd.external = QStringLiteral("100.64.0.1");
        igd.table = {{"5006", "TCP", "192.168.7.20", "1"}};
        net->locals = {kLocal};
        net->ssdp = {igd.device()};
        ProbeTable probes;
        RemoteAccessSettings settings;
        settings.net = net;
        settings.probe = probes.probe();
        RemoteAccessDetector detector(settings);
        // The repeated address is merged: three inputs give two reports, and both carry the
        // router's note.
        const auto reports = awaited(detector.detectAll({"192.168.7.20", "192.168.7.20", "nas.example.net"}));
        QCOMPARE(reports.size(), 2);
        for (const RemoteAccessReport &report : reports) {
            QCOMPARE(report.notes, QStringList {"router WAN 100.64.0.1 is CGNAT: no port-mapping candidates"});
            QVERIFY(report.candidates.isEmpty());
        }
        // No mapping was listed.
        for (const QString &action : igd.actions)
            QVERIFY(!action.contains("GetGenericPortMappingEntry"));
    }

    void keeneticRouterNamesItself()
    {
        auto net = std::make_shared<ScriptedNet>();
        FakeIgd igd;
        SsdpDevice router = igd.device();
        // The Server text is what sets this router apart from the other tests' plain "Box/1".
        router.server = QStringLiteral("KeeneticOS/3.9 UPnP/1.0");
        net->locals = {kLocal};
        // The certificate's name is lower-cased to become the candidate, and its wildcard is
        // dropped.
        net->ssdp = {router};
        // The router's own address (nothing answers its redirect check here).
        net->certs.insert("127.0.0.2:443", {"MyNas.Keenetic.Pro", "*.keenetic.io"});
        ProbeTable probes;
        RemoteAccessSettings settings;
        settings.net = net;
        settings.probe = probes.probe();
        settings.keeneticAddress = QStringLiteral("127.0.0.2");
        RemoteAccessDetector detector(settings);
        // The server is the router itself (the description's host).
        const RemoteAccessReport report = awaited(detector.detect(QStringLiteral("127.0.0.1")));
        QCOMPARE(texts(report.candidates), QStringList {"mynas.keenetic.pro (keenetic)"});
        QVERIFY(net->tlsCalls.contains("127.0.0.2:443|"));
    }

    // A public IPv4 address, an IPv6 address and a host name in one run. The reports are ignored;
    // the test looks only at what was sent.
    void literalsAndNamesSkipTheirSteps()
    {
        auto net = std::make_shared<ScriptedNet>();
        net->locals = {kLocal};
        ProbeTable probes;
        RemoteAccessSettings settings;
        settings.net = net;
        settings.probe = probes.probe();
        RemoteAccessDetector detector(settings);
        awaited(detector.detectAll({"8.8.4.4", "2001:db8::7", "nas.example.net"}));
        // Only the name's certificates are read; no reverse lookups at all.
        QCOMPARE(net->udpCalls, 0);
        for (const QString &call : net->tlsCalls)
            QVERIFY2(call.startsWith("nas.example.net:"), qPrintable(call));
        QCOMPARE(net->tlsCalls.size(), 3);
    }

    void everyOperationHangingEndsAtTheCutOff()
    {
        auto net = std::make_shared<ScriptedNet>();
        // Every scripted operation now runs into its limit, so only the detector's own budget can
        // end the run.
        net->hang = true;
        net->locals = {kLocal};
        ProbeTable probes;
        RemoteAccessSettings settings;
        settings.net = net;
        settings.probe = probes.probe();
        RemoteAccessDetector detector(settings);
        QElapsedTimer clock;
        clock.start();
        // Both servers share one budget: one after the other with 4.6 s each would take about 9.2
        // s and fail the upper bound.
        const auto reports = awaited(detector.detectAll({"192.168.7.20", "192.168.7.21"}));
        const qint64 took = clock.elapsed();
        // 4.6 s, with room for a loaded machine's event loop.
        QVERIFY2(took >= 4550 && took <= 4750, qPrintable(QString::number(took)));
        QCOMPARE(reports.size(), 2);
        for (const RemoteAccessReport &report : reports)
            QVERIFY(report.incomplete);
    }

    // Nothing is scripted, so each step fails at once. Failed steps still count as done: the
    // report is complete but empty, unlike one ended by the cut-off.
    void everythingRefusedEndsQuickly()
    {
        auto net = std::make_shared<ScriptedNet>();
        net->locals = {kLocal};
        ProbeTable probes;
        RemoteAccessSettings settings;
        settings.net = net;
        settings.probe = probes.probe();
        RemoteAccessDetector detector(settings);
        QElapsedTimer clock;
        clock.start();
        const RemoteAccessReport report = awaited(detector.detect(QStringLiteral("192.168.7.20")));
        QVERIFY2(clock.elapsed() < 1000, qPrintable(QString::number(clock.elapsed())));
        QVERIFY(!report.incomplete);
        QVERIFY(report.candidates.isEmpty());
        QCOMPARE(report.offer(), std::nullopt);
    }

    void cancelBeforeCertificatesReportsIncomplete()
    {
        auto net = std::make_shared<ScriptedNet>();
        net->locals = {kLocal};
        net->systemNames.insert("192.168.7.20", {"nas.example.net"});
        ProbeTable probes;
        RemoteAccessSettings settings;
        settings.net = net;
        settings.probe = probes.probe();
        RemoteAccessDetector detector(settings);
        // The callback asks to stop from its first call. Names from the reverse lookups are kept,
        // but no certificate is read and no probe is sent.
        const RemoteAccessReport report =
            awaited(detector.detect(QStringLiteral("192.168.7.20"), [] { return true; }));
        QVERIFY(report.incomplete);
        QCOMPARE(texts(report.candidates), QStringList {"nas.example.net (ptr)"});
        QVERIFY(net->tlsCalls.isEmpty());
        QVERIFY(probes.asked.isEmpty());
    }

    void slowProbesAreCutAndReportedSoFar()
    {
        auto net = std::make_shared<ScriptedNet>();
        net->locals = {kLocal};
        net->systemNames.insert("192.168.7.20", {"nas.example.net"});
        ProbeTable probes;
        // Longer than the whole 4.6 s budget, so no probe can finish. The candidates found earlier
        // must still be reported, with the probe list left empty.
        probes.delay = ms(8000);
        RemoteAccessSettings settings;
        settings.net = net;
        settings.probe = probes.probe();
        RemoteAccessDetector detector(settings);
        const RemoteAccessReport report = awaited(detector.detect(QStringLiteral("192.168.7.20")));
        QVERIFY(report.incomplete);
        QCOMPARE(texts(report.candidates), QStringList {"nas.example.net (ptr)"});
        QVERIFY(report.probes.isEmpty());
    }
};

// The class with Q_OBJECT is defined in this .cpp, so its moc output has to be included below,
// after the class is complete.
ZELVO_TEST_GUILESS_MAIN(DetectorTest)
#include "tst_detector.moc"

} // namespace tst_detector
