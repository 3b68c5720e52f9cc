// The scan's rules without a network: sweep targets, WebDAV roots, socket
// errors, the pools, and the senders and canary over a scripted seam.
#include "homenet/scan/lanscanrun.h"
#include "support/testmain.h"

#include <QElapsedTimer>
#include <QSet>
#include <QTest>

namespace tst_lanscanner {

using namespace zelvo;

// Checks the scan's decisions with a scripted network in place of sockets. Pure rules, such as
// sweep targets, WebDAV roots and socket errors, are fed from data tables. Stateful parts run
// through ScriptedNet, which hands out ScriptedSocket objects that log what is sent and can be
// killed by the test. Cases that need private state build a _Scan straight from a LanScanner's
// settings, then drive its senders or its whole run and read the logs afterwards. In those cases
// the net is declared before the scan, which keeps a pointer to it through the settings.
LanAddress at(const char *name, const char *address)
{
    return LanAddress {QString::fromUtf8(name), QHostAddress(QString::fromLatin1(address))};
}

// One datagram as handed to a socket. The host is kept as text so that tests can compare it with
// plain literals.
struct Sent {
    QByteArray bytes;
    QString host;
    quint16 port;
};

// A socket that accepts each send while alive and refuses once dead. A refused datagram is not
// logged, so `sent` holds just what a living socket took.
class ScriptedSocket : public LanUdpSocket {
public:
    bool alive() const override { return _alive; }
    bool send(const QByteArray &bytes, const QHostAddress &address, quint16 port) override
    {
        if (!_alive)
            return false;
        sent.append({bytes, address.toString(), port});
        return true;
    }
    void close() override { _alive = false; }
    // The test's way to lose a socket. It raises no signal, so the code under test can notice only
    // through alive() or a failed send.
    void die() { _alive = false; }

    QList<Sent> sent;

private:
    bool _alive = true;
};

// Binds until `bindsLeft` runs out; probes and PROPFINDs get nothing.
class ScriptedNet : public LanNet {
public:
    QList<LanAddress> localAddresses() override { return addresses; }
    QCoro::Task<std::unique_ptr<LanUdpSocket>> bindUdp() override
    {
        // With bindsLeft at 1, the first call sees 1 and binds, and the second sees 0 and throws.
        // As this is a coroutine, the exception is kept in the task and reaches whoever awaits it.
        if (bindsLeft-- <= 0)
            throw std::runtime_error("no socket");
        auto socket = std::make_unique<ScriptedSocket>();
        // Ownership goes to the caller and only a raw pointer stays here, so an entry may be used
        // only while the scan still holds that socket.
        sockets.append(socket.get());
        co_return socket;
    }
    QCoro::Task<TcpProbe> probeTcp(QHostAddress address, quint16 port, std::chrono::milliseconds) override
    {
        // Counts probes on each port, 445 included, so a value of 0 proves that neither a sweep
        // nor a service probe ran.
        ++probes;
        if (port != 445)
            serviceProbed.insert(address.toString());
        // Silence means that no host is found up by answering a probe; the hosts the tests see as
        // up come from SSDP answers.
        co_return TcpProbe::silent;
    }
    QCoro::Task<std::optional<LanHttpReply>> propfind(QUrl, std::chrono::milliseconds) override
    {
        // No value stands for no HTTP reply at all, as opposed to a reply with an error status.
        co_return std::nullopt;
    }

    QList<LanAddress> addresses;
    int bindsLeft = 100;
    int probes = 0;
    QSet<QString> serviceProbed; // hosts probed on a port other than 445
    // In order of binding, so at(1) is the socket that replaced the first one when a single sender
    // is at work.
    QList<ScriptedSocket *> sockets;
};

QStringList hostsOf(const QList<Sent> &sent)
{
    QStringList hosts;
    for (const Sent &one : sent)
        hosts << one.host;
    return hosts;
}

std::optional<LanHttpReply> reply(int status, QHash<QString, QString> headers = {})
{
    return LanHttpReply {status, std::move(headers)};
}

using Replies = QHash<QString, std::optional<LanHttpReply>>;

// A sign-in demand. The header name is in lower case, the form in which the reply's headers are
// looked up.
std::optional<LanHttpReply> basic401() { return reply(401, {{"www-authenticate", "Basic realm=\"nas\""}}); }

class LanScannerTest : public QObject {
    Q_OBJECT

private slots:
    void sweepTargets_data()
    {
        QTest::addColumn<QList<LanAddress>>("addresses");
        QTest::addColumn<int>("count");
        QTest::addColumn<QStringList>("firsts"); // the first target of each network, in order

        // The first row's vEthernet adapter comes first in the input and last in the result, while
        // the other four keep their order. Five networks would give 5 * 254 = 1270 targets, but
        // the list stops at 1024.
        QTest::newRow("preferred names first, each keeping its order")
            << QList<LanAddress> {at("vEthernet (LAN)", "10.9.0.5"),   at("Ethernet", "10.1.0.5"),
                                  at("Wi-Fi", "10.2.0.5"),             at("eth0", "10.3.0.5"),
                                  at("en0", "192.168.4.2")}
            << 1024 << QStringList {"10.1.0.1", "10.2.0.1", "10.3.0.1", "192.168.4.1", "10.9.0.1"};
        // Three whole networks: 3 * 254 = 762. WLAN0 matches in capitals, and it follows wlp2s0
        // because that is their order in the input.
        QTest::newRow("wlan0 and wlp2s0 preferred over an unknown name")
            << QList<LanAddress> {at("lan5", "10.5.0.9"), at("wlp2s0", "10.6.0.9"), at("WLAN0", "10.7.0.9")}
            << 762 << QStringList {"10.6.0.1", "10.7.0.1", "10.5.0.1"};
        // Each address here is private, so only the interface name can rule it out. A vEthernet
        // prefix alone does not: the first row expects "vEthernet (LAN)" to be swept.
        QTest::newRow("skipped names in any letter case")
            << QList<LanAddress> {at("vEthernet (Default Switch)", "10.1.0.2"), at("VirtualBox Host", "10.2.0.2"),
                                  at("VBOXNET0", "10.3.0.2"),  at("Corp VPN", "10.4.0.2"),
                                  at("vEthernet (WSL)", "10.5.0.2"), at("utun3", "10.6.0.2"),
                                  at("docker0", "172.17.0.1"), at("br-1a2b", "172.18.0.1"),
                                  at("tailscale0", "10.7.0.2"), at("lo", "10.8.0.2"),
                                  at("veth12ab", "10.9.0.2")}
            << 0 << QStringList {};
        QTest::newRow("two addresses in one /24 give it once")
            << QList<LanAddress> {at("eth0", "192.168.1.10"), at("eth1", "192.168.1.77")} << 254
            << QStringList {"192.168.1.1"};
        // Four whole networks take 4 * 254 = 1016 places, which leaves 1024 - 1016 = 8 for the
        // fifth.
        QTest::newRow("five networks: cut after the fifth's 8th host")
            << QList<LanAddress> {at("eth0", "10.0.1.1"), at("eth1", "10.0.2.1"), at("eth2", "10.0.3.1"),
                                  at("eth3", "10.0.4.1"), at("eth4", "10.0.5.1")}
            << 1024 << QStringList {"10.0.1.1", "10.0.2.1", "10.0.3.1", "10.0.4.1", "10.0.5.1"};
        QTest::newRow("public, 172.32, link-local and IPv6: none")
            << QList<LanAddress> {at("eth0", "8.8.4.4"), at("eth0", "172.32.0.5"), at("eth0", "169.254.3.3"),
                                  at("eth0", "fd00::5"), at("eth0", "fe80::1")}
            << 0 << QStringList {};
        // Both ends of the private block, each a /24 of its own: 2 * 254 = 508.
        QTest::newRow("172.16 to 172.31 are private")
            << QList<LanAddress> {at("eth0", "172.16.9.9"), at("eth0", "172.31.9.9")} << 508
            << QStringList {"172.16.9.1", "172.31.9.1"};
    }
    void sweepTargets()
    {
        QFETCH(QList<LanAddress>, addresses);
        QFETCH(int, count);
        QFETCH(QStringList, firsts);
        const QStringList targets = LanScanner::sweepTargets(addresses);
        QCOMPARE(targets.size(), count);
        QStringList seen;
        for (const QString &target : targets) {
            // The dot belongs to the suffix, so .11 and .101 do not match and each /24 adds one
            // entry.
            if (target.endsWith(QLatin1String(".1")))
                seen << target;
        }
        QCOMPARE(seen, firsts);
        // Only the row with two addresses in one /24 has this count, hence the fixed addresses.
        if (count == 254) {
            QCOMPARE(targets.first(), QStringLiteral("192.168.1.1"));
            QCOMPARE(targets.last(), QStringLiteral("192.168.1.254"));
        }
        // Two rows have 1024 targets from five networks; the last network's first host tells the
        // cut row from the row about preferred names.
        if (count == 1024 && firsts.size() == 5 && firsts.last() == QStringLiteral("10.0.5.1"))
            QCOMPARE(targets.last(), QStringLiteral("10.0.5.8"));
    }

    void webdavRoot_data()
    {
        QTest::addColumn<int>("port");
        QTest::addColumn<Replies>("replies");
        QTest::addColumn<QString>("root"); // empty: none

        QTest::newRow("207 on /dav/ at 80") << 80 << Replies {{"/webdav/", reply(404)}, {"/dav/", reply(207)}}
                                            << "/dav/";
        // A dav header is enough even on a 405, and /webdav/ is taken before the 207 on /dav/.
        QTest::newRow("a dav header on /webdav/")
            << 8080 << Replies {{"/webdav/", reply(405, {{"dav", "1,2"}})}, {"/dav/", reply(207)}} << "/webdav/";
        // The same replies as in the next row, with only the port changed: Basic on every path,
        // the root included, is accepted as "/" on 5006 but says nothing about WebDAV on 80.
        QTest::newRow("5006 with Basic everywhere")
            << 5006
            << Replies {{"/webdav/", basic401()}, {"/dav/", basic401()}, {"/remote.php/webdav/", basic401()},
                        {"/", basic401()}}
            << "/";
        QTest::newRow("80 with Basic everywhere")
            << 80
            << Replies {{"/webdav/", basic401()}, {"/dav/", basic401()}, {"/remote.php/webdav/", basic401()},
                        {"/", basic401()}}
            << "";
        // On port 80 a sign-in demand counts when the root itself is open, because then it belongs
        // to that path and not to the whole server.
        QTest::newRow("80: sign-in below an open root")
            << 80 << Replies {{"/webdav/", reply(404)}, {"/remote.php/webdav/", basic401()}, {"/", reply(200)}}
            << "/remote.php/webdav/";
        // A plain 200 without a dav header is no sign of WebDAV, not even on a port where a
        // sign-in at the root would count.
        QTest::newRow("5005 without any sign-in") << 5005 << Replies {{"/", reply(200)}} << "";
        QTest::newRow("no replies") << 80 << Replies {} << "";
    }
    void webdavRoot()
    {
        QFETCH(int, port);
        QFETCH(Replies, replies);
        QFETCH(QString, root);
        // No root becomes an empty string here, to match the table's empty column.
        QCOMPARE(LanScanner::webdavRoot(port, replies).value_or(QString()), root);
    }

    void asksSignIn_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("challenge");
        QTest::addColumn<bool>("asks");
        QTest::newRow("Basic") << 401 << "Basic realm=\"x\"" << true;
        // The header may list several schemes, so a usable one must be found after one that is
        // not.
        QTest::newRow("Digest after Negotiate") << 401 << "Negotiate, Digest realm=\"x\"" << true;
        QTest::newRow("bare basic") << 401 << "basic" << true;
        QTest::newRow("Negotiate and NTLM only") << 401 << "Negotiate, NTLM" << false;
        // The scheme must match as a whole word, not as a prefix.
        QTest::newRow("a word that only begins with basic") << 401 << "Basically" << false;
        QTest::newRow("403 never") << 403 << "Basic realm=\"x\"" << false;
        QTest::newRow("401 without a challenge") << 401 << "" << false;
    }
    void asksSignIn()
    {
        QFETCH(int, status);
        QFETCH(QString, challenge);
        QFETCH(bool, asks);
        LanHttpReply got {status, {}};
        // An empty column leaves the header out altogether, so that row tests a 401 with no such
        // header and not one with an empty value.
        if (!challenge.isEmpty())
            got.headers.insert(QStringLiteral("www-authenticate"), challenge);
        QCOMPARE(got.asksSignIn(), asks);
    }

    void socketErrors_data()
    {
        QTest::addColumn<int>("code"); // -1: none
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("refused");
        QTest::addColumn<bool>("unreachable");
        // The rows with empty text prove that the code alone decides, whichever platform the
        // number comes from.
        QTest::newRow("Windows refused") << 10061 << "" << true << false;
        QTest::newRow("Linux refused") << 111 << "" << true << false;
        QTest::newRow("BSD refused") << 61 << "" << true << false;
        QTest::newRow("Windows host unreachable") << 10065 << "" << false << true;
        QTest::newRow("Windows host down") << 10064 << "" << false << true;
        QTest::newRow("Windows network unreachable") << 10051 << "" << false << true;
        QTest::newRow("text: no route") << 113 << "No route to host" << false << true;
        QTest::newRow("text: network") << 101 << "Network is unreachable" << false << true;
        QTest::newRow("text: host down") << 112 << "Host is down" << false << true;
        // Without a code the text must do, whatever its letter case.
        QTest::newRow("text: refused, no code") << -1 << "Connection Refused" << true << false;
        // Neither refused nor unreachable: a time-out must not be taken for either answer.
        QTest::newRow("time-out") << 110 << "Connection timed out" << false << false;
    }
    void socketErrors()
    {
        QFETCH(int, code);
        QFETCH(QString, text);
        QFETCH(bool, refused);
        QFETCH(bool, unreachable);
        // The int column cannot be empty, so -1 is turned into a missing code.
        const LanSocketError error {code < 0 ? std::nullopt : std::optional<int>(code), text, QString()};
        QCOMPARE(isConnectionRefused(error), refused);
        QCOMPARE(isHostUnreachable(error), unreachable);
    }

    // With one slot, held by the blocker, the other four tasks must queue. An urgent task goes to
    // the front and a normal one to the back: [n1], [u1 n1], [u1 n1 n2], [u2 u1 n1 n2].
    void urgentTasksRunFirstLatestFirst()
    {
        _Pool pool(1);
        _Latch hold;
        QStringList order;
        const auto task = [&order](QString name) -> std::function<QCoro::Task<void>()> {
            // The body reads `name` from the closure and never suspends, so the closure need only
            // outlive the call itself.
            return [&order, name]() -> QCoro::Task<void> {
                order << name;
                co_return;
            };
        };
        std::function<QCoro::Task<void>()> blocker = [&hold]() { return hold.wait(); };
        std::vector<QCoro::Task<void>> runs;
        runs.push_back(pool.run<void>(blocker));
        runs.push_back(pool.run<void>(task("normal 1")));
        runs.push_back(pool.run<void>(task("urgent 1"), true));
        runs.push_back(pool.run<void>(task("normal 2")));
        runs.push_back(pool.run<void>(task("urgent 2"), true));
        // QCoro tasks start at once, so the blocker already waits on the latch here and holds the
        // only slot.
        QCOMPARE(pool.running(), 1);
        hold.open();
        for (QCoro::Task<void> &run : runs)
            QCoro::waitFor(std::move(run));
        QCOMPARE(order, (QStringList {"urgent 2", "urgent 1", "normal 1", "normal 2"}));
        QCOMPARE(pool.running(), 0);
    }

    void senderReplaysWhatARecentSocketLost_data()
    {
        QTest::addColumn<qint64>("diedAfter");
        QTest::addColumn<QStringList>("onNewSocket");
        // The first datagram goes out at 100 and the next send comes at 600, so it is 500 ms old
        // and is repeated on the new socket ahead of the second one. At 1400 it is 1300 ms old and
        // is dropped.
        QTest::newRow("0.5 s: replayed") << qint64(500) << QStringList {"192.168.7.2", "192.168.7.3"};
        QTest::newRow("1.3 s: too old") << qint64(1300) << QStringList {"192.168.7.3"};
    }
    void senderReplaysWhatARecentSocketLost()
    {
        QFETCH(qint64, diedAfter);
        QFETCH(QStringList, onNewSocket);
        ScriptedNet net;
        LanScanner settings;
        settings.net = &net;
        _Scan scan(settings);
        qint64 now = 100;
        // The scan's clock is replaced, so the test moves time by changing `now` and waits for
        // nothing.
        scan.clock = [&now] { return now; };
        QVERIFY(QCoro::waitFor(scan._answeredSender().send(QHostAddress("192.168.7.2"), {"first"})));
        now += diedAfter;
        // The death goes unnoticed until the next send, which then has to bind a second socket.
        net.sockets.at(0)->die();
        QVERIFY(QCoro::waitFor(scan._answeredSender().send(QHostAddress("192.168.7.3"), {"second"})));
        QCOMPARE(net.sockets.size(), 2);
        QCOMPARE(hostsOf(net.sockets.at(1)->sent), onNewSocket);
        // No port was passed, so this checks the default, the SSDP port.
        QCOMPARE(net.sockets.at(1)->sent.first().port, quint16(1900));
    }

    void canaryThatCannotBindStillLetsSearchesGo()
    {
        ScriptedNet net;
        // Enough for the canary's first socket only; each later bind throws.
        net.bindsLeft = 1;
        LanScanner settings;
        settings.net = &net;
        _Scan scan(settings);
        QVERIFY(QCoro::waitFor(scan._canary().send(QHostAddress("192.168.7.9"), {QByteArray(1, '\0')}, 9)));
        QCOMPARE(net.sockets.at(0)->sent.first().port, quint16(9));
        net.sockets.at(0)->die();
        // No socket any more: the canary cannot tell, so it answers true;
        // a sender with a resend log answers false.
        QVERIFY(QCoro::waitFor(scan._canary().send(QHostAddress("192.168.7.9"), {QByteArray(1, '\0')}, 9)));
        QVERIFY(!QCoro::waitFor(scan._silentSender().send(QHostAddress("192.168.7.9"), {"search"})));
    }

    void senderRebindsAtMostItsLimit()
    {
        ScriptedNet net;
        LanScanner settings;
        settings.net = &net;
        _Scan scan(settings);
        for (int i = 0; i < 10; ++i) {
            QCoro::waitFor(scan._answeredSender().send(QHostAddress("192.168.7.2"), {"x"}));
            net.sockets.last()->die();
        }
        // The first round binds, and rounds two to five each rebind after the kill. Rounds six to
        // ten add no socket although the net would still allow it, so the limit is the sender's
        // own.
        QCOMPARE(net.sockets.size(), 1 + 4);
    }

    void onlyThirtyTwoLocationsAreDescribed()
    {
        ScriptedNet net;
        LanScanner settings;
        settings.net = &net;
        _Scan scan(settings);
        // go() is not called here, so the network that makes these locations acceptable is set by
        // hand; the devices carry no source address that could vouch for them.
        scan._networks = LanScanner::scannedNetworks({at("eth0", "192.168.7.10")});
        // One more than the limit: 1 to 32 are kept and 33 is turned away.
        for (int i = 1; i <= 33; ++i)
            scan._onSsdp(SsdpDevice {QStringLiteral("http://192.168.7.%1:8200/rootDesc.xml").arg(i), {}, {}});
        QCOMPARE(scan._locations.size(), 32);
        QVERIFY(!scan._locations.contains(QStringLiteral("http://192.168.7.33:8200/rootDesc.xml")));
        const size_t pending = scan._pending.size();
        // A location already known is still handled.
        scan._onSsdp(SsdpDevice {QStringLiteral("http://192.168.7.1:8200/rootDesc.xml"), {}, {}});
        QCOMPARE(scan._pending.size(), pending + 1);
        // A new location over the limit must not start work either, so the pending count stays
        // where the known one left it.
        scan._onSsdp(SsdpDevice {QStringLiteral("http://192.168.7.40:8200/rootDesc.xml"), {}, {}});
        QCOMPARE(scan._pending.size(), pending + 1);
        // Waits for the work queued above while the net and the settings it uses still exist.
        QCoro::waitFor(scan._drain());
    }

    void withoutAPrivateNetworkOnlyTheMulticastSearchRuns()
    {
        ScriptedNet net;
        // Addresses from the documentation ranges, neither of them private, so no network is left
        // to scan.
        net.addresses = {at("eth0", "203.0.113.7"), at("eth0", "2001:db8::7")};
        LanScanner settings;
        settings.net = &net;
        settings.ssdpWindow = std::chrono::milliseconds(50);
        std::chrono::milliseconds asked {0};
        settings.ssdpSearch = [&asked](std::chrono::milliseconds window) -> QCoro::Task<QList<SsdpDevice>> {
            asked = window;
            co_return QList<SsdpDevice> {SsdpDevice {"http://198.51.100.4:8200/rootDesc.xml", {}, {},
                                                     QHostAddress("198.51.100.4")},
                                         SsdpDevice {"http://192.168.9.4:8200/rootDesc.xml", {}, {},
                                                     QHostAddress("192.168.9.4")}};
        };
        // A marker that the callback must replace: if onSwept were never called, the later
        // comparison with an empty list would fail.
        QStringList swept {"none"};
        settings.onSwept = [&swept](const QStringList &hosts) { swept = hosts; };
        QElapsedTimer wall;
        wall.start();
        const LanScanResult result = QCoro::waitFor(settings.scan());
        QCOMPARE(asked, std::chrono::milliseconds(50));
        QVERIFY(net.sockets.isEmpty()); // no unicast search, so no unicast wait either
        // The public location is not followed; the private one answering
        // from its own address is, but with no scanned network nothing is
        // probed.
        QCOMPARE(result.upHosts, QStringList {"192.168.9.4"});
        QCOMPARE(swept, QStringList {});
        // Far above the 50 ms window but low enough to catch a wait for unicast answers that
        // nobody asked for.
        QVERIFY(wall.elapsed() < 2500);
        QCOMPARE(net.probes, 0);
    }

    // Hostile SSDP answers, by multicast and on the unicast socket: a
    // location is followed only at the sender's own local address or inside
    // the scanned network, never at loopback, a public address or a name;
    // only hosts of the scanned network are probed or noted up.
    void locationsAreFollowedOnlyInsideTheHomeNetwork()
    {
        ScriptedNet net;
        net.addresses = {at("eth0", "192.168.7.10")};
        LanScanner settings;
        settings.net = &net;
        settings.ssdpWindow = std::chrono::milliseconds(50);
        const auto device = [](const QString &location, const char *source) {
            return SsdpDevice {location, {}, {}, QHostAddress(QString::fromLatin1(source))};
        };
        const auto answer = [](const QString &location) {
            return QStringLiteral("HTTP/1.1 200 OK\r\nLOCATION: %1\r\nUSN: uuid:x::y\r\n\r\n").arg(location);
        };
        // Both ways in are fed from here: datagrams through the bound socket's signal, and devices
        // as the multicast search's result.
        settings.ssdpSearch = [&](std::chrono::milliseconds) -> QCoro::Task<QList<SsdpDevice>> {
            // The answered sender's socket is bound before the search starts.
            ScriptedSocket *socket = net.sockets.first();
            emit socket->datagram({answer("http://203.0.113.7:8200/i.xml"), QHostAddress("203.0.113.7")});
            // The loopback location is refused, yet its sender is a host of the scanned network,
            // so .50 is still expected among the up and the probed hosts.
            emit socket->datagram({answer("http://127.0.0.1:9/j.xml"), QHostAddress("192.168.7.50")});
            emit socket->datagram({answer("http://192.168.7.51:8200/k.xml"), QHostAddress("192.168.7.51")});
            co_return QList<SsdpDevice> {
                device("http://192.168.7.40:8200/a.xml", "192.168.7.40"),
                device("http://192.168.7.41:8200/b.xml", "192.168.7.40"), // another host of the network
                device("http://10.9.0.5:8200/c.xml", "10.9.0.5"),         // its own address elsewhere
                device("http://10.9.0.6:8200/d.xml", "10.9.0.5"),
                device("http://127.0.0.1:8200/e.xml", "192.168.7.40"),
                device("http://203.0.113.9:8200/f.xml", "203.0.113.9"),
                device("http://nas.example:8200/g.xml", "192.168.7.40"),
                device("http://[::1]:8200/h.xml", "::1"),
                device("http://0.0.0.0:8200/l.xml", "192.168.7.40"),
            };
        };
        // Built directly instead of through settings.scan(), so that the followed locations can be
        // read after the run.
        _Scan scan(settings);
        const LanScanResult result = QCoro::waitFor(scan.go());
        QStringList followed = scan._locations.values();
        followed.sort();
        QCOMPARE(followed, (QStringList {"http://10.9.0.5:8200/c.xml", "http://192.168.7.40:8200/a.xml",
                                         "http://192.168.7.41:8200/b.xml", "http://192.168.7.51:8200/k.xml"}));
        QCOMPARE(result.upHosts,
                 (QStringList {"10.9.0.5", "192.168.7.40", "192.168.7.41", "192.168.7.50", "192.168.7.51"}));
        // A QSet has no fixed order, so the hosts are sorted before they are compared.
        QStringList probed = net.serviceProbed.values();
        probed.sort();
        QCOMPARE(probed, (QStringList {"192.168.7.40", "192.168.7.41", "192.168.7.50", "192.168.7.51"}));
    }

    void searchesAreTheSevenLineMSearch()
    {
        const QList<QByteArray> both = _Scan::_searches(QStringLiteral("192.168.7.2"));
        QCOMPARE(both.size(), 2);
        QVERIFY(both.at(0).contains("ST: urn:schemas-upnp-org:service:ContentDirectory:1\r\n"));
        QVERIFY(both.at(1).contains("ST: urn:schemas-upnp-org:device:MediaServer:1\r\n"));
        QVERIFY(both.at(0).contains("HOST: 192.168.7.2:1900\r\n"));
        QVERIFY(both.at(0).contains("MX: 1\r\n"));
        const QList<QByteArray> one = _Scan::_searches(QStringLiteral("192.168.7.2"), true);
        // With the flag set, only the MediaServer search is left, byte for byte the second of the
        // pair.
        QCOMPARE(one, QList<QByteArray> {both.at(1)});
    }
};

ZELVO_TEST_GUILESS_MAIN(LanScannerTest)
#include "tst_lanscanner.moc"

} // namespace tst_lanscanner
