// The read-only UPnP gateway client against our own HTTP server on
// 127.0.0.1: descriptions, the SOAP exchange, the mapping table and gateway
// discovery's order, with the LAN's bodies bounded and the control address
// held to the described device.
#include "core/http/httpserver.h"
#include "features/remoteaccess/igdclient.h"
#include "scriptednet.h"
#include "support/homenet/awaited.h"
#include "support/testmain.h"

#include <QNetworkAccessManager>
#include <QRegularExpression>
#include <QTest>

namespace tst_igd {

using namespace zelvo;
using zelvo::test::awaited;
using ms = std::chrono::milliseconds;

const QString kWan = QStringLiteral("urn:schemas-upnp-org:service:WANIPConnection:1");

// One service element as routers list it. The values go in unescaped, so they must not contain
// markup characters.
QString service(const QString &type, const QString &control)
{
    return QStringLiteral("<service><serviceType>%1</serviceType><controlURL>%2</controlURL></service>").arg(type, control);
}

// One HTTP server answers all tests, steered by the fields below: _pages for GET requests and
// _tableSize for the mapping table. They keep their values between tests, so each test sets what
// it needs.
class IgdTest : public QObject {
    Q_OBJECT

    HttpServer _server;
    QNetworkAccessManager _client;
    // Method and path of each request in order of arrival. Tests clear it before they check what
    // was sent.
    QByteArrayList _requests;
    QHash<QString, QByteArray> _pages;
    int _tableSize = 0;
    // The last SOAP body with its SOAPAction and Content-Type headers, joined by newlines so that
    // one comparison covers all three.
    QByteArray _lastBody;

    QString url(const QString &path) const { return QStringLiteral("http://127.0.0.1:%1%2").arg(_server.port()).arg(path); }
    // A ready service entry, so that the SOAP tests need no description first. It is valid only
    // once the server listens, as the port is part of both addresses.
    IgdService ctl() const
    {
        IgdService s;
        s.location = url("/desc.xml");
        s.controlUrl = url("/ctl");
        s.serviceType = kWan;
        return s;
    }

private slots:
    void initTestCase()
    {
        _server.setHandler([this](const HttpRequest &request, HttpResponder *responder) {
            _requests.append(request.method + ' ' + request.rawPath);
            if (request.method == "GET") {
                if (!_pages.contains(request.path))
                    return responder->respond(404);
                // The Server header stands in when no SSDP server text is known;
                // describeBoundsTheBody() checks this.
                return responder->respond(200, {{"Server", "Box/2"}}, _pages.value(request.path));
            }
            _lastBody = request.body + "\n" + request.header("SOAPAction") + "\n" + request.header("Content-Type");
            const QRegularExpression index(QStringLiteral("<NewPortMappingIndex>(\\d+)<"));
            const QRegularExpressionMatch m = index.match(QString::fromUtf8(request.body));
            // A request without an index is taken as the address query. The spaces around the
            // address test that the client trims it.
            if (!m.hasMatch())
                return responder->respond(200, {}, "<r><NewExternalIPAddress> 8.20.30.40 </NewExternalIPAddress></r>");
            const int i = m.captured(1).toInt();
            if (i >= _tableSize)
                return responder->respond(500);
            // Entry 1 has no internal port and is skipped; 2 is disabled.
            const QString internal = i == 1 ? QString() : QStringLiteral("5006");
            // Entries other than 2 leave the element out altogether, and the client must then take
            // the mapping as enabled.
            const QString enabled = i == 2 ? QStringLiteral("<NewEnabled>0</NewEnabled>") : QString();
            responder->respond(200, {},
                               QStringLiteral("<r><NewExternalPort>%1</NewExternalPort><NewInternalPort>%2</NewInternalPort>"
                                              "<NewProtocol>tcp</NewProtocol><NewInternalClient>10.0.0.%3</NewInternalClient>%4</r>")
                                   .arg(40000 + i).arg(internal).arg(i).arg(enabled)
                                   .toUtf8());
        });
        QVERIFY(_server.listen());
    }

    void descriptions_data()
    {
        QTest::addColumn<QString>("xml");
        QTest::addColumn<QString>("control");
        QTest::addColumn<QString>("model");
        // "ctl/ip" replaces the last part of /root/desc.xml, which gives /root/ctl/ip.
        QTest::newRow("relative to the location") << "<root>" + service(kWan, "ctl/ip") + "</root>"
                                                  << "http://10.0.0.1:5000/root/ctl/ip" << "<none>";
        // URLBase takes the place of the location as base. Its port 49000 differs from the
        // location's 5000 and is accepted, as the host is the same.
        QTest::newRow("relative to URLBase")
            << "<root><URLBase> http://10.0.0.1:49000/ </URLBase>" + service(kWan, "/upnp/ctl") + "</root>"
            << "http://10.0.0.1:49000/upnp/ctl" << "<none>";
        // The first service has only a space as its control URL and is passed over. Of the
        // remaining two the earlier one wins, though it is PPP and not IP.
        QTest::newRow("first with a control URL, PPP")
            << "<root><modelName> Box 7 </modelName>" + service(kWan, " ")
                   + service("urn:schemas-upnp-org:service:WANPPPConnection:1", "/ppp") + service(kWan, "/ip") + "</root>"
            << "http://10.0.0.1:5000/ppp" << "Box 7";
        // Tag names match in any case and with a namespace prefix. The root element is never
        // closed, and the service must be found all the same.
        QTest::newRow("prefixed, any case")
            << "<ROOT><SERVICE><s:ServiceType>" + kWan + "</s:ServiceType><s:CONTROLURL>/c</s:CONTROLURL></SERVICE>"
            << "http://10.0.0.1:5000/c" << "<none>";
        QTest::newRow("WAN words keep their case")
            << "<root>" + service("urn:schemas-upnp-org:service:wanipconnection:1", "/c") + "</root>" << "<none>"
            << "<none>";
        // An absolute control URL on another host would send the SOAP calls to a device that did
        // not give the description.
        QTest::newRow("another host is refused") << "<root>" + service(kWan, "http://10.0.0.99/ctl") + "</root>"
                                                 << "<none>" << "<none>";
    }

    void descriptions()
    {
        QFETCH(QString, xml);
        QFETCH(QString, control);
        QFETCH(QString, model);
        // The SSDP server text is passed in and must come out unchanged in the service.
        const auto s = IgdClient::parseDescription(xml, QStringLiteral("http://10.0.0.1:5000/root/desc.xml"),
                                                   QStringLiteral("SSDP/1"));
        QCOMPARE(s ? s->controlUrl : QStringLiteral("<none>"), control);
        if (s) {
            QCOMPARE(s->modelName.value_or(QStringLiteral("<none>")), model);
            QCOMPARE(s->server, QStringLiteral("SSDP/1"));
        }
    }

    void describeBoundsTheBody()
    {
        IgdClient igd(&_client);
        _pages.insert("/desc.xml", ("<root>" + service(kWan, "/ctl") + "</root>").toUtf8());
        const auto s = awaited(igd.describe(url("/desc.xml"), std::nullopt, ms(2000)));
        QVERIFY(s);
        QCOMPARE(s->server, QStringLiteral("Box/2")); // the reply's header without an SSDP one
        // The valid service stands at the very start, so only the 300 KiB of padding can be the
        // reason for refusing this page.
        _pages.insert("/big.xml", "<root>" + service(kWan, "/ctl").toUtf8() + QByteArray(300 * 1024, ' ') + "</root>");
        QCOMPARE(awaited(igd.describe(url("/big.xml"), std::nullopt, ms(2000))), std::nullopt);
        // No page is stored under this path, so the server answers 404.
        QCOMPARE(awaited(igd.describe(url("/missing.xml"), std::nullopt, ms(2000))), std::nullopt);
    }

    void soap()
    {
        IgdClient igd(&_client);
        _requests.clear();
        // An action that would change the router must throw before anything is sent, which the
        // empty request list confirms.
        QVERIFY_THROWS_EXCEPTION(std::invalid_argument,
                                 awaited(igd.get(ctl(), QStringLiteral("AddPortMapping"), ms(1000))));
        QVERIFY(_requests.isEmpty());
        QCOMPARE(awaited(igd.externalIp(ctl(), ms(2000))), QStringLiteral("8.20.30.40"));
        // The exact text on the wire. The SOAPAction value keeps its quotes, and the service type
        // appears both there and as the namespace of the action.
        QCOMPARE(_lastBody,
                 "<?xml version=\"1.0\"?><s:Envelope xmlns:s=\"http://schemas.xmlsoap.org/soap/envelope/\" "
                 "s:encodingStyle=\"http://schemas.xmlsoap.org/soap/encoding/\"><s:Body><u:GetExternalIPAddress "
                 "xmlns:u=\"urn:schemas-upnp-org:service:WANIPConnection:1\"></u:GetExternalIPAddress></s:Body>"
                 "</s:Envelope>\n\"urn:schemas-upnp-org:service:WANIPConnection:1#GetExternalIPAddress\"\n"
                 "text/xml; charset=\"utf-8\"");
        // When a name comes twice the later value wins, so NewA is "2". The prefixed NewC is not
        // taken as a value.
        const auto values = IgdClient::parseSoapResponse(
            QStringLiteral("<NewA> a &amp;lt; b &gt; </NewA><NewB>&quot;&apos;</NewB><NewA>2</NewA><x:NewC>no</x:NewC>"));
        QCOMPARE(values.value("NewA"), QStringLiteral("2"));
        QCOMPARE(values.value("NewB"), QStringLiteral("\"'"));
        QVERIFY(!values.contains("NewC"));
        // Checked apart from the list above, where the second NewA hides the decoded text.
        QCOMPARE(IgdClient::parseSoapResponse(QStringLiteral("<NewD>a &amp;lt; b</NewD>")).value("NewD"),
                 QStringLiteral("a &lt; b"));
    }

    void mappingTable()
    {
        IgdClient igd(&_client);
        // Indexes 0 to 4 are answered and 5 gets the error that ends the listing.
        _tableSize = 5;
        QList<IgdPortMapping> got = awaited(igd.mappings(ctl(), QDeadlineTimer(5000)));
        QCOMPARE(got.size(), 4); // entry 1 skipped, the listing went on
        QCOMPARE(got[0].externalPort, 40000);
        // The server sends "tcp"; the client returns the protocol in upper case.
        QCOMPARE(got[0].protocol, QStringLiteral("TCP"));
        QVERIFY(got[0].enabled);
        // The second result is table entry 2, since entry 1 was dropped. A disabled mapping is
        // still listed, and the caller has to look at its flag.
        QCOMPARE(got[1].externalPort, 40002);
        QVERIFY(!got[1].enabled);
        // More entries than the client will ask for, so its own cap ends the listing and not the
        // server's error.
        _tableSize = 40;
        QCOMPARE(awaited(igd.mappings(ctl(), QDeadlineTimer(8000))).size(), 31); // 32 asked, one skipped
        _requests.clear();
        // A deadline that has already passed gives an empty list without a single request.
        QCOMPARE(awaited(igd.mappings(ctl(), QDeadlineTimer(0))).size(), 0);
        QVERIFY(_requests.isEmpty());
    }

    void discoveryDescribesGuessesFirstAndAtMostThree()
    {
        _pages.insert("/desc.xml", ("<root>" + service(kWan, "/ctl") + "</root>").toUtf8());
        auto net = std::make_shared<zelvo::test::ScriptedNet>();
        const auto device = [this](const QString &host, const QString &path) {
            return SsdpDevice {QStringLiteral("http://%1:%2%3").arg(host).arg(_server.port()).arg(path), std::nullopt,
                               QStringLiteral("S ") + path};
        };
        // Three others first in arrival order; the guess's answer is asked first.
        net->ssdp = {device("localhost", "/a.xml"), device("localhost", "/b.xml"), device("localhost", "/c.xml"),
                     device("127.0.0.1", "/desc.xml")};
        _requests.clear();
        auto found = awaited(_findIgd(&_client, net.get(), {"127.0.0.1"}, ms(900)));
        QVERIFY(found);
        QCOMPARE(found->first, QStringLiteral("S /desc.xml"));
        // One request is enough: the guess gave a usable service, so the others were not
        // described.
        QCOMPARE(_requests, QByteArrayList {"GET /desc.xml"});

        // Without the guess, only the first three are described.
        net->ssdp = {device("localhost", "/a.xml"), device("localhost", "/b.xml"), device("localhost", "/c.xml"),
                     device("localhost", "/desc.xml")};
        _requests.clear();
        QCOMPARE(awaited(_findIgd(&_client, net.get(), {"127.0.0.1"}, ms(900))), std::nullopt);
        QCOMPARE(_requests, (QByteArrayList {"GET /a.xml", "GET /b.xml", "GET /c.xml"}));
    }
};

ZELVO_TEST_GUILESS_MAIN(IgdTest)
#include "tst_igd.moc"

} // namespace tst_igd
