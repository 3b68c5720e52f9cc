// The address rules, the challenge reading and the offer's ranking: pure
// functions, so tables.
#include "features/remoteaccess/addressrules.h"
#include "features/remoteaccess/davprobe.h"
#include "features/remoteaccess/remoteaccessdetector.h"
#include "features/remoteaccess/remotenet.h"
#include "homenet/scan/interfaceskip.h"
#include "support/testmain.h"

#include <QTest>

namespace tst_addressrules {

using namespace zelvo;

// Qt Test runs a slot once for each row that the slot with the same name plus "_data" adds, so a
// new case is normally just a new row. The slots share no state and can run in any order.
class AddressRulesTest : public QObject {
    Q_OBJECT

private slots:
    void kinds_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("kind");
        // Most rows sit on either side of a range's edge: 172.16 to 172.31 is private while 172.15
        // and 172.32 are public, and 100.64 to 100.127 is cgnat while 100.63 and 100.128 are
        // public. The malformed texts must give "invalid" rather than a guess, but spaces around
        // an address are accepted.
        const QList<std::pair<const char *, const char *>> rows {
            {"172.15.0.1", "public"},     {"172.32.0.1", "public"},       {"172.16.0.1", "private"},
            {"172.31.255.255", "private"}, {"10.1.2.3", "private"},        {"192.168.0.9", "private"},
            {"100.63.0.1", "public"},     {"100.64.0.1", "cgnat"},        {"100.127.0.1", "cgnat"},
            {"100.128.0.1", "public"},    {"198.18.0.1", "reserved"},     {"198.19.0.1", "reserved"},
            {"198.20.0.1", "public"},     {"192.0.0.8", "reserved"},      {"192.0.1.1", "public"},
            {"255.255.255.255", "reserved"}, {"224.0.0.1", "reserved"},   {"0.1.2.3", "reserved"},
            {"198.51.100.11", "reserved"}, {"203.0.113.5", "reserved"},   {"192.0.2.1", "reserved"},
            {"127.0.0.1", "loopback"},    {"169.254.3.4", "linkLocal"},   {"1.2.3", "invalid"},
            {"256.1.1.1", "invalid"},     {"1..2.3", "invalid"},          {"a.b.c.d", "invalid"},
            {"1.2.3.4.5", "invalid"},     {" 10.0.0.1 ", "private"},      {"8.8.8.8", "public"},
        };
        for (const auto &[text, kind] : rows)
            QTest::newRow(text) << QString::fromLatin1(text) << QString::fromLatin1(kind);
    }

    void kinds()
    {
        QFETCH(QString, text);
        QFETCH(QString, kind);
        QCOMPARE(ipv4KindName(ipv4Kind(text)), kind);
    }

    // The enumerator is spelled private_ because private is a C++ keyword; the printed form must
    // come out without the underscore.
    void printedNames()
    {
        QCOMPARE(printedName(Ipv4Kind::cgnat), QStringLiteral("Ipv4Kind.cgnat"));
        QCOMPARE(printedName(Ipv4Kind::private_), QStringLiteral("Ipv4Kind.private"));
        QCOMPARE(printedName(DavProbeKind::needsSignIn), QStringLiteral("DavProbeKind.needsSignIn"));
        QCOMPARE(printedName(RemoteSource::portMapping), QStringLiteral("RemoteSource.portMapping"));
    }

    void publicNames_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("isPublic");
        QTest::newRow("plain") << "nas.example.net" << true;
        QTest::newRow("capitals, one dot") << "NAS.Example.NET." << true;
        // One trailing dot is the DNS root and is accepted, but a second one leaves an empty label
        // and makes the name unusable. normalizeName strips any run of dots, as tested further
        // down, so this check must see the text before such stripping.
        QTest::newRow("two trailing dots") << "nas.example.net.." << false;
        QTest::newRow("single label") << "nas" << false;
        QTest::newRow("local") << "nas.local" << false;
        QTest::newRow("lan") << "nas.lan" << false;
        QTest::newRow("home.arpa") << "nas.home.arpa" << false;
        QTest::newRow("fritz.box") << "fritz.box" << false;
        QTest::newRow("digit top") << "nas.123" << false;
        QTest::newRow("one-letter top") << "nas.x" << false;
        // The top label may hold digits and hyphens in its encoded "xn--" form, although an
        // all-digit top such as "123" is refused.
        QTest::newRow("idn top") << "nas.xn--p1ai" << true;
        QTest::newRow("leading hyphen") << "-nas.example.net" << false;
        QTest::newRow("trailing hyphen") << "nas-.example.net" << false;
        QTest::newRow("underscore first") << "_nas.example.net" << true;
        // DNS allows at most 63 characters in a label, so this row and the next one stand on
        // either side of the limit.
        QTest::newRow("64-char label") << QString(64, QLatin1Char('a')) + QStringLiteral(".net") << false;
        QTest::newRow("63-char label") << QString(63, QLatin1Char('a')) + QStringLiteral(".net") << true;
        QTest::newRow("ipv4") << "8.8.8.8" << false;
        QTest::newRow("ipv6") << "2001:db8::1" << false;
        QTest::newRow("empty") << "" << false;
        // Five times 61 characters plus "net" makes 308, over the DNS limit for a whole name. Each
        // label has only 60 characters, so the total length is the sole reason for the refusal.
        QTest::newRow("too long") << (QString(60, QLatin1Char('a')) + QLatin1Char('.')).repeated(5) + QStringLiteral("net")
                                  << false;
        // This name is well formed and has an ordinary top label, so only the list of router setup
        // names can refuse it. The next two rows show that the list ignores case and does not
        // cover a user's own name under a similar domain.
        QTest::newRow("router login") << "routerlogin.net" << false;
        QTest::newRow("keenetic") << "My.Keenetic.Net" << false;
        QTest::newRow("keenetic dyn name") << "mynas.keenetic.pro" << true;
    }

    void publicNames()
    {
        QFETCH(QString, name);
        QFETCH(bool, isPublic);
        QCOMPARE(isPublicName(name), isPublic);
    }

    void routerNamesAreSixteenAndNeverPublic()
    {
        // The fixed count makes a change to the list show up here, and it also keeps the loop
        // below from passing on an empty list.
        QCOMPARE(routerSetupNames().size(), 16);
        for (const QString &name : routerSetupNames())
            QVERIFY2(!isPublicName(name), qPrintable(name));
    }

    void literalsAndNormalizing()
    {
        QVERIFY(isIpLiteral(QStringLiteral(" 10.0.0.1 ")));
        QVERIFY(isIpLiteral(QStringLiteral("fe80::1")));
        QVERIFY(!isIpLiteral(QStringLiteral("nas.example.net")));
        QCOMPARE(normalizeName(QStringLiteral("  NAS.Example.Net... ")), QStringLiteral("nas.example.net"));
    }

    void authSchemes_data()
    {
        QTest::addColumn<QString>("header");
        QTest::addColumn<QStringList>("schemes");
        QTest::newRow("basic") << "Basic realm=\"NAS\"" << QStringList {"basic"};
        // The comma and the word Basic inside the quoted nonce must not start a new challenge;
        // only the Basic after qop does. The expected lists are alphabetical, not in header order,
        // because the test sorts what it gets.
        QTest::newRow("digest then basic, comma in quotes")
            << "Digest realm=\"x\", nonce=\"a,b Basic c\", qop=\"auth\", Basic realm=\"y\""
            << QStringList {"basic", "digest"};
        // Without the C++ escapes the header reads Digest realm="a\"b, Basic q", Bearer. The
        // backslashed quote does not close the string, so Basic stays part of the realm and only
        // Digest and Bearer are schemes.
        QTest::newRow("escaped quote") << "Digest realm=\"a\\\"b, Basic q\", Bearer" << QStringList {"bearer", "digest"};
        QTest::newRow("bare scheme") << "Negotiate" << QStringList {"negotiate"};
        // A name followed by "=" is a parameter, so a header holding only parameters gives an
        // empty set.
        QTest::newRow("params only") << "realm=\"x\"" << QStringList {};
    }

    void authSchemes()
    {
        QFETCH(QString, header);
        QFETCH(QStringList, schemes);
        QStringList got = parseAuthSchemes(header).values();
        // The parsed schemes come back in no promised order, so they are sorted to make the
        // comparison stable.
        got.sort();
        QCOMPARE(got, schemes);
    }

    void classify_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("challenge");
        QTest::addColumn<QString>("text");
        QTest::newRow("207") << 207 << "" << "207 (open WebDAV)";
        QTest::newRow("basic") << 401 << "Basic realm=\"NAS\"" << "401 Basic realm=\"NAS\" (sign-in needed)";
        // Basic is reported although Digest comes first, while the realm is the first one in the
        // header, "x" and not "y". The comma within the nonce must not upset either choice.
        QTest::newRow("digest, basic: first realm")
            << 401 << "Digest realm=\"x\", nonce=\"1,2\", Basic realm=\"y\"" << "401 Basic realm=\"x\" (sign-in needed)";
        QTest::newRow("digest only") << 401 << "Digest realm=\"d\"" << "401 Digest realm=\"d\" (sign-in needed)";
        // A 401 counts as WebDAV only when Basic or Digest is offered; this row and the next two
        // cover other schemes and a missing challenge.
        QTest::newRow("bearer") << 401 << "Bearer" << "401 (not WebDAV)";
        QTest::newRow("ntlm") << 401 << "NTLM" << "401 (not WebDAV)";
        QTest::newRow("no challenge") << 401 << "" << "401 (not WebDAV)";
        QTest::newRow("301") << 301 << "" << "301 (not WebDAV)";
        QTest::newRow("200") << 200 << "" << "200 (not WebDAV)";
    }

    void classify()
    {
        QFETCH(int, status);
        QFETCH(QString, challenge);
        QFETCH(QString, text);
        QHash<QString, QString> headers;
        // An empty challenge column stands for a reply without the header, not for one with an
        // empty value. The key is in lower case.
        if (!challenge.isEmpty())
            headers.insert(QStringLiteral("www-authenticate"), challenge);
        QCOMPARE(classifyDavProbe(QStringLiteral("https://h/"), status, headers).toString(), text);
    }

    void offerRanking()
    {
        // Builds a probe result whose status agrees with its kind, 207 for open and 401 otherwise.
        // Leaving out the scheme keeps the field's default.
        const auto probe = [](const QString &uri, DavProbeKind kind, const char *scheme = nullptr) {
            DavProbeResult r;
            r.uri = uri;
            r.kind = kind;
            r.status = kind == DavProbeKind::open ? 207 : 401;
            if (scheme)
                r.scheme = QString::fromLatin1(scheme);
            return r;
        };
        RemoteAccessReport report;
        // The probes below are listed in the opposite order to these candidates, so the expected
        // winner cannot come from simply taking the first probe. The address without a port
        // belongs to the candidate on 443.
        report.candidates = {RemoteCandidate {"a.example.net", 443, {RemoteSource::ptr}},
                             RemoteCandidate {"b.example.net", 5006, {RemoteSource::tls}}};
        // "/" on the first candidate (score 2) beats "/webdav/" on the second (10).
        report.probes = {probe("https://b.example.net:5006/webdav/", DavProbeKind::open),
                         probe("https://a.example.net/", DavProbeKind::open)};
        QCOMPARE(report.offer(), (RemoteOffer {"https://a.example.net/", false}));

        // Digest alone is never offered; Basic is, with a sign-in.
        report.probes = {probe("https://a.example.net/webdav/", DavProbeKind::needsSignIn, "Digest"),
                         probe("https://b.example.net:5006/dav/", DavProbeKind::needsSignIn, "Basic")};
        QCOMPARE(report.offer(), (RemoteOffer {"https://b.example.net:5006/dav/", true}));
        // Neither probe qualifies: the first has Digest only, and the second is open but uses
        // plain http. The result is no offer at all, not a weaker one.
        report.probes = {probe("https://a.example.net/webdav/", DavProbeKind::needsSignIn, "Digest"),
                         probe("http://a.example.net/dav/", DavProbeKind::open)};
        QCOMPARE(report.offer(), std::nullopt);
    }

    void candidateText()
    {
        // Port 443 is left out of the text and several sources are joined with "+"; the mapped
        // candidate below shows that another port is kept.
        const RemoteCandidate both {"nas.example.net", 443, {RemoteSource::ptr, RemoteSource::tls}};
        QCOMPARE(both.toString(), QStringLiteral("nas.example.net (ptr+tls)"));
        const RemoteCandidate mapped {"203.0.114.7", 8443, {RemoteSource::portMapping}};
        QCOMPARE(mapped.toString(), QStringLiteral("203.0.114.7:8443 (portMapping)"));
        QCOMPARE(displayRemoteUrl(QStringLiteral("https://nas.example.net:443/webdav/")),
                 QStringLiteral("nas.example.net/webdav/"));
        // The scheme is dropped, a port other than 443 stays, and an empty path is shown as "/".
        QCOMPARE(displayRemoteUrl(QStringLiteral("https://nas.example.net:5006")), QStringLiteral("nas.example.net:5006/"));
    }

    void certNames()
    {
        // Names are put in lower case and lose the trailing dot before duplicates are removed, so
        // the first and fifth entries become one. A "*" in any position rules a name out, as does
        // a non-public name such as nas.local. The order of first appearance is kept.
        QCOMPARE(RemoteAccessDetector::usableCertNames(
                     {"NAS.example.net.", "*.example.net", "a*b.example.net", "nas.local", "nas.example.net", "x.example.org"}),
                 (QStringList {"nas.example.net", "x.example.org"}));
    }

    void interfaceSkipping_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("skipped");
        QTest::newRow("eth0") << "eth0" << false;
        QTest::newRow("lan0") << "lan0" << false;
        QTest::newRow("wlan0") << "wlan0" << false;
        QTest::newRow("ethernet") << "vethernet (wsl)" << true; // "wsl" anywhere
        // Matching ignores case, yet this name must pass even though it begins with "veth", while
        // veth1234 must not. A plain prefix test on "veth" would therefore break this row; the row
        // above is skipped for its "wsl" alone.
        QTest::newRow("vEthernet plain") << "vEthernet" << false;
        QTest::newRow("veth1234") << "veth1234" << true;
        QTest::newRow("lo") << "lo" << true;
        QTest::newRow("lo0") << "lo0" << true;
        QTest::newRow("docker0") << "docker0" << true;
        QTest::newRow("WG0") << "WG0" << true;
        QTest::newRow("vpn anywhere") << "my-VPN-link" << true;
        QTest::newRow("hyper-v switch") << "Default Switch" << true;
    }

    void interfaceSkipping()
    {
        QFETCH(QString, name);
        QFETCH(bool, skipped);
        QCOMPARE(LanInterfaceSkip::skips(name), skipped);
    }

    void privateAddressesOfInterfaces()
    {
        // Two filters apply. The tunnel and VirtualBox interfaces are dropped whole, even though
        // their addresses are private; on the others the IPv6, public and 100.64.x.x addresses are
        // dropped one by one. What remains keeps the interface order.
        const QStringList got = IoRemoteNet::_privateAddresses({
            {"eth0", {"192.168.1.20", "2001:db8::5", "8.8.8.8"}},
            {"tun0", {"10.8.0.2"}},
            {"VirtualBox Host-Only", {"192.168.56.1"}},
            {"wlan0", {"10.0.0.7", "100.64.1.1"}},
        });
        QCOMPARE(got, (QStringList {"192.168.1.20", "10.0.0.7"}));
    }
};

ZELVO_TEST_APPLESS_MAIN(AddressRulesTest)
#include "tst_addressrules.moc"

} // namespace tst_addressrules
