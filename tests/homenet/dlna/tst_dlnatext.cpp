// The DLNA client's pure parts: the text rules, SSDP and device
// descriptions.
#include "homenet/dlna/dlnaclient.h"
#include "support/testmain.h"

#include <QTest>

namespace tst_dlnatext {

using namespace zelvo;

class DlnaTextTest : public QObject {
    Q_OBJECT

private slots:
    void mSearchLines()
    {
        // Whole requests are compared byte by byte, so the header order, the CRLF line ends and
        // the closing blank line are all fixed. This call shows the defaults: the multicast
        // address and MX 2.
        QCOMPARE(DlnaClient::mSearch(QStringLiteral("ssdp:all")),
                 QByteArray("M-SEARCH * HTTP/1.1\r\nHOST: 239.255.255.250:1900\r\nMAN: \"ssdp:discover\"\r\nMX: 2\r\n"
                            "ST: ssdp:all\r\nUSER-AGENT: Zelvo Player/1.0 UPnP/1.0\r\n\r\n"));
        QCOMPARE(DlnaClient::mSearch(QStringLiteral("urn:x"), QStringLiteral("192.168.1.5:1900"), 1),
                 QByteArray("M-SEARCH * HTTP/1.1\r\nHOST: 192.168.1.5:1900\r\nMAN: \"ssdp:discover\"\r\nMX: 1\r\n"
                            "ST: urn:x\r\nUSER-AGENT: Zelvo Player/1.0 UPnP/1.0\r\n\r\n"));
    }

    void parseSsdp_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("location"); // empty: none
        QTest::addColumn<QString>("usn");      // "-": none
        QTest::addColumn<QString>("udn");
        QTest::addColumn<QString>("server");
        // The udn is the part of the USN before "::", here uuid:abc.
        QTest::newRow("answer") << QStringLiteral("HTTP/1.1 200 OK\r\nLOCATION: http://h:8200/rootDesc.xml\r\n"
                                                  "USN: uuid:abc::urn:schemas-upnp-org:device:MediaServer:1\r\n"
                                                  "SERVER: Linux DLNADOC/1.50\r\n\r\n")
                                << "http://h:8200/rootDesc.xml" << "uuid:abc::urn:schemas-upnp-org:device:MediaServer:1"
                                << "uuid:abc" << "Linux DLNADOC/1.50";
        // Header names match in any case, values are trimmed, and a bare LF ends a line. A USN
        // without "::" is the udn as a whole.
        QTest::newRow("lower case, blanks, LF") << QStringLiteral("NOTIFY * HTTP/1.1\nlocation :   http://a/d.xml  \nusn:uuid:x\n")
                                                << "http://a/d.xml" << "uuid:x" << "uuid:x" << "-";
        // A lone CR ends a line as well, and of two LOCATION headers the second replaces the
        // first.
        QTest::newRow("lone CR, later wins") << QStringLiteral("LOCATION: http://a/1\rLocation: http://a/2\r")
                                             << "http://a/2" << "-" << "-" << "-";
        // With the colon in first place there is no header name, so the line is ignored and no
        // location is found.
        QTest::newRow("colon first skipped") << QStringLiteral(":LOCATION: http://x\r\n") << "" << "-" << "-" << "-";
        // The value is empty after trimming and counts as no location. Without a location there is
        // no device, even though a USN is given.
        QTest::newRow("empty location") << QStringLiteral("LOCATION:   \r\nUSN: uuid:x\r\n") << "" << "-" << "-" << "-";
        QTest::newRow("no location") << QStringLiteral("HTTP/1.1 200 OK\r\nST: upnp:rootdevice\r\n") << "" << "-" << "-"
                                     << "-";
    }

    void parseSsdp()
    {
        QFETCH(QString, text);
        QFETCH(QString, location);
        QFETCH(QString, usn);
        QFETCH(QString, udn);
        QFETCH(QString, server);
        const std::optional<SsdpDevice> device = DlnaClient::parseSsdp(text);
        // An empty location column means that no device is expected, so the row's other columns
        // are then not looked at.
        QCOMPARE(device.has_value(), !location.isEmpty());
        if (!device)
            return;
        QCOMPARE(device->location, location);
        QCOMPARE(device->usn.value_or(QStringLiteral("-")), usn);
        QCOMPARE(device->udn().value_or(QStringLiteral("-")), udn);
        QCOMPARE(device->server.value_or(QStringLiteral("-")), server);
    }

    void blocks_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QStringList>("blocks");
        // Depth goes 1, 2, 1, 0 over the first four tags, and the block ends where it returns to
        // 0. The inner item is thus part of the outer block and not a block of its own.
        QTest::newRow("nested: outermost only")
            << QStringLiteral("<a><item id=\"1\"><item id=\"2\"></item></item><item/></a>") << "item"
            << QStringList{QStringLiteral("<item id=\"1\"><item id=\"2\"></item></item>"), QStringLiteral("<item/>")};
        QTest::newRow("self-closing at depth 0") << QStringLiteral("<x/><item a=\"1\"/><item>b</item>") << "item"
                                                 << QStringList{QStringLiteral("<item a=\"1\"/>"),
                                                                QStringLiteral("<item>b</item>")};
        // A closing tag at depth 0 must be ignored. If it took the depth to -1, the following item
        // would never be seen as outermost.
        QTest::newRow("stray closing tag") << QStringLiteral("</item><item>a</item>") << "item"
                                           << QStringList{QStringLiteral("<item>a</item>")};
        // serviceList begins with the searched name but is a different element. Tags match in any
        // case, and the block keeps the spelling of the source.
        QTest::newRow("word boundary, case") << QStringLiteral("<serviceList><SERVICE>s</Service></serviceList>")
                                             << "service" << QStringList{QStringLiteral("<SERVICE>s</Service>")};
        QTest::newRow("prefix is part of the name") << QStringLiteral("<d:item>x</d:item>") << "item" << QStringList{};
        // Two tags open and one closes, so the depth never returns to 0 and nothing is reported,
        // not even the complete inner item.
        QTest::newRow("left open") << QStringLiteral("<item>a<item>b</item>") << "item" << QStringList{};
        // The cut-off tag at the end is dropped without losing the complete block before it.
        QTest::newRow("no closing bracket") << QStringLiteral("<item>a</item><item") << "item"
                                            << QStringList{QStringLiteral("<item>a</item>")};
    }

    void blocks()
    {
        QFETCH(QString, text);
        QFETCH(QString, name);
        QFETCH(QStringList, blocks);
        QCOMPARE(DlnaClient::_blocks(text, name), blocks);
    }

    void tagText_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("result"); // "<none>": none
        QTest::newRow("prefix: title finds nothing") << QStringLiteral("<dc:title>A</dc:title>") << "title" << "<none>";
        // &amp;amp; becomes &amp; and no further, since decoding twice would alter a title that
        // really contains an entity. The closing tag may differ in case.
        QTest::newRow("decoded once") << QStringLiteral("<dc:title a=\"1\">Tom &amp;amp; Jerry</DC:TITLE>") << "dc:title"
                                      << "Tom &amp; Jerry";
        QTest::newRow("untrimmed") << QStringLiteral("<x> a </x>") << "x" << " a ";
        // A self-closing tag is taken as an opening one, so the text runs from behind <x/> to the
        // first </x> and includes the markup between.
        QTest::newRow("self-closing runs on") << QStringLiteral("<x/><y>1</y><x>2</x>") << "x" << "<y>1</y><x>2";
        // A blank inside the closing tag keeps it from matching, and an element without an end has
        // no text.
        QTest::newRow("no closing tag") << QStringLiteral("<x>a</x >") << "x" << "<none>";
        QTest::newRow("boundary") << QStringLiteral("<xy>1</xy><x>2</x>") << "x" << "2";
    }

    void tagText()
    {
        QFETCH(QString, text);
        QFETCH(QString, name);
        QFETCH(QString, result);
        QCOMPARE(DlnaClient::_tagText(text, name).value_or(QStringLiteral("<none>")), result);
    }

    void unescape_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("result");
        QTest::newRow("named") << "&lt;a&gt; &quot;b&quot; &apos;c&apos;" << "<a> \"b\" 'c'";
        // &amp; has to be replaced last. Done first, it would turn &amp;lt; into &lt; and the next
        // step would make that a bare <.
        QTest::newRow("amp last") << "&amp;lt; &amp;amp;" << "&lt; &amp;";
        // Hex digits are decoded after a small x, while a reference with a capital X is left as it
        // stands.
        QTest::newRow("hex both cases") << "&#x41;&#x00e7;&#X41;" << QStringLiteral("A\u00e7&#X41;");
        QTest::newRow("decimal") << "&#351;&#305;" << QStringLiteral("\u015f\u0131");
        // This code point needs two UTF-16 units in a QString, so converting it to a single QChar
        // would not do.
        QTest::newRow("beyond BMP") << "&#x1F600;" << QString::fromUcs4(U"\U0001F600");
        QTest::newRow("no entity") << "a;b#c" << "a;b#c";
    }

    void unescape()
    {
        QFETCH(QString, text);
        QFETCH(QString, result);
        QCOMPARE(DlnaClient::_unescape(text), result);
    }

    void unescapeBeyondUnicode()
    {
        // The first two are the same value, 0x110000, in decimal and hex, one past the end of
        // Unicode. The third is too long for an integer type, so an overflow must also end as an
        // error and not as some other character.
        for (const QString &text : {QStringLiteral("&#1114112;"), QStringLiteral("&#x110000;"),
                                    QStringLiteral("&#99999999999999999999999;")}) {
            try {
                DlnaClient::_unescape(text);
                QFAIL(qPrintable(text + QStringLiteral(" was accepted")));
            } catch (const DlnaException &error) {
                QCOMPARE(error.code(), QStringLiteral("reference"));
            }
        }
        // 1114111 is 0x10FFFF, the highest code point, and is still accepted, which fixes the
        // limit from the other side.
        QCOMPARE(DlnaClient::_unescape(QStringLiteral("&#1114111;")), QString::fromUcs4(U"\U0010FFFF"));
    }

    void esc()
    {
        // An & that already starts an entity is escaped again, so that _unescape gives back the
        // same text. Quotes stay as they are, which makes the result fit for element text but not
        // for attribute values.
        QCOMPARE(DlnaClient::_esc(QStringLiteral("a&amp;<b>\"'")), QStringLiteral("a&amp;amp;&lt;b&gt;\"'"));
    }

    void attrs()
    {
        // Pairs are collected over the whole text, across both tags. The six pairs leave four
        // names, because id and single each occur twice.
        const DlnaClient::Attrs attrs = DlnaClient::_attrs(
            QStringLiteral("<item id=\"1\" dlna:x-y.z = \"a&amp;b\" Id='9' single='s'><res id=\"2\" single=\"d\"/>"));
        QCOMPARE(attrs.value(QStringLiteral("id")), QStringLiteral("2")); // the last pair counts
        QCOMPARE(attrs.value(QStringLiteral("dlna:x-y.z")), QStringLiteral("a&b"));
        QCOMPARE(attrs.value(QStringLiteral("Id")), QStringLiteral("9")); // names keep their case
        QCOMPARE(attrs.value(QStringLiteral("single")), QStringLiteral("d")); // double quotes first
        QCOMPARE(attrs.size(), 4);
    }

    void description_data()
    {
        QTest::addColumn<QString>("xml");
        QTest::addColumn<QString>("name"); // "<none>": no server
        QTest::addColumn<QString>("udn");
        QTest::addColumn<QString>("control");
        const QString cd = QStringLiteral("<serviceType>urn:schemas-upnp-org:service:ContentDirectory:1</serviceType>");
        // The first friendlyName wins over that of the inner device, and the ConnectionManager
        // service is passed over despite coming first. The trimmed ctl/cd replaces rootDesc.xml in
        // the description's address, giving /dev/ctl/cd.
        QTest::newRow("relative to its own URL")
            << QStringLiteral("<root><device><friendlyName> NAS </friendlyName><UDN> uuid:1 </UDN><serviceList>"
                              "<service><serviceType>urn:schemas-upnp-org:service:ConnectionManager:1</serviceType>"
                              "<controlURL>/cm</controlURL></service><service>%1<controlURL> ctl/cd </controlURL>"
                              "</service></serviceList><device><friendlyName>inner</friendlyName></device></device></root>")
                   .arg(cd)
            << "NAS" << "uuid:1" << "http://10.0.0.2:8200/dev/ctl/cd";
        // URLBase takes the place of the description's own address for resolving. With no
        // friendlyName the name falls back to DLNA, and a missing UDN gives an empty one.
        QTest::newRow("URLBase") << QStringLiteral("<root><URLBase>http://10.0.0.9:5000/base/</URLBase><service>%1"
                                                   "<controlURL>cd/control</controlURL></service></root>")
                                        .arg(cd)
                                 << "DLNA" << "" << "http://10.0.0.9:5000/base/cd/control";
        // A URLBase of blanks counts as absent, so the description's address is used again. A
        // friendlyName that is present but empty stays empty and does not become DLNA.
        QTest::newRow("blank URLBase") << QStringLiteral("<root><URLBase>  </URLBase><friendlyName></friendlyName>"
                                                         "<service>%1<controlURL>/c</controlURL></service></root>")
                                              .arg(cd)
                                       << "" << "" << "http://10.0.0.2:8200/c";
        // The first content service decides: the second has a usable controlURL, but it is not
        // tried.
        QTest::newRow("first content service lacks controlURL")
            << QStringLiteral("<root><service>%1</service><service>%1<controlURL>/c</controlURL></service></root>").arg(cd)
            << "<none>" << "" << "";
        QTest::newRow("blank controlURL") << QStringLiteral("<root><service>%1<controlURL> </controlURL></service></root>")
                                                 .arg(cd)
                                          << "<none>" << "" << "";
        QTest::newRow("no content service") << QStringLiteral("<root><service><controlURL>/c</controlURL></service></root>")
                                            << "<none>" << "" << "";
    }

    void description()
    {
        QFETCH(QString, xml);
        QFETCH(QString, name);
        QFETCH(QString, udn);
        QFETCH(QString, control);
        const std::optional<DlnaServer> server =
            DlnaClient::parseDeviceDescription(xml, QUrl(QStringLiteral("http://10.0.0.2:8200/dev/rootDesc.xml")));
        QCOMPARE(server.has_value(), name != QLatin1String("<none>"));
        if (!server)
            return;
        QCOMPARE(server->name, name);
        QCOMPARE(server->udn, udn);
        QCOMPARE(server->controlUrl, control);
    }
};

ZELVO_TEST_GUILESS_MAIN(DlnaTextTest)
#include "tst_dlnatext.moc"

} // namespace tst_dlnatext
