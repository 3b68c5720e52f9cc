// Reading DIDL-Lite: resources, lengths, titles, captions.
#include "homenet/dlna/dlnaclient.h"
#include "support/testmain.h"

#include <QTest>

namespace tst_dlnadidl {

using namespace zelvo;
using namespace std::chrono_literals;

// Checks the static readers of DlnaClient against literal text, with no server or network: the
// resource to play, links, lengths, titles, captions, a whole Browse answer, the Browse request
// and the decoding of a page. Most checks are tables: a _data slot fills the rows, and the slot it
// is named after runs once per row and fetches the columns by name. Absence is written as an empty
// string or -1, and an empty optional is folded into the same mark before comparing. This helper
// builds the res elements that the resource, caption and whole-answer checks share.
QString res(const QString &info, const QString &url, const QString &more = {})
{
    // One arg call fills all three places in a single pass, so a percent escape in a link is not
    // taken for a placeholder. The extra attributes go in raw and bring their own leading space,
    // and nothing is escaped, so a caller writes &amp; itself.
    return QStringLiteral("<res protocolInfo=\"%1\"%3>%2</res>").arg(info, url, more);
}

// The two differ only in the third colon-separated field, the content type, so that field alone
// tells a video from a subtitle in these tests.
const QString kVideo = QStringLiteral("http-get:*:video/mp4:*");
const QString kSrt = QStringLiteral("http-get:*:text/srt:*");

// A row streams its values in the order of the columns and with their exact types, hence the
// qint64 around plain numbers. A new column needs a value in every row of its table.
class DlnaDidlTest : public QObject {
    Q_OBJECT

private slots:
    void firstRes_data()
    {
        QTest::addColumn<QString>("item");
        QTest::addColumn<QString>("url"); // empty: none
        QTest::addColumn<qint64>("size"); // -1: none
        // The subtitle has the biggest size, 9000, but does not compete; among the videos 1400
        // beats 700, so the later one wins.
        QTest::newRow("largest, subtitle between")
            << res(kVideo, "http://h/a", " size=\"700\"") + res(kSrt, "http://h/s.srt", " size=\"9000\"")
                   + res(kVideo, "http://h/b", " size=\"1400\"")
            << "http://h/b" << qint64(1400);
        // Only a strictly larger size replaces the choice, so the server's order settles a tie.
        QTest::newRow("equal sizes: the first") << res(kVideo, "http://h/a", " size=\"5\"") + res(kVideo, "http://h/b", " size=\"5\"")
                                                << "http://h/a" << qint64(5);
        // No size and the unreadable "x" both rank as 0, so the first wins the tie. The size
        // handed back is still none, not 0.
        QTest::newRow("missing size counts 0") << res(kVideo, "http://h/a") + res(kVideo, "http://h/b", " size=\"x\"")
                                               << "http://h/a" << qint64(-1);
        // The rtsp link loses in spite of its size of 99. The winner's link comes back trimmed and
        // with &amp; decoded.
        QTest::newRow("only http") << res(kVideo, "rtsp://h/a", " size=\"99\"") + res(kVideo, " http://h/b?x=1&amp;y=2 ")
                                   << "http://h/b?x=1&y=2" << qint64(-1);
        QTest::newRow("nothing usable") << res(kVideo, "") + res(kSrt, "http://h/s.srt") << "" << qint64(-1);
        // Links are parsed, not judged by their first letters: only http or
        // https with a host are played.
        QTest::newRow("http prefix without a host or scheme")
            << res(kVideo, "http:/etc/passwd", " size=\"9\"") + res(kVideo, "httpx://h/a", " size=\"8\"")
                   + res(kVideo, "http:///a", " size=\"7\"") + res(kVideo, "https://h/c", " size=\"1\"")
            << "https://h/c" << qint64(1);
    }

    void firstRes()
    {
        QFETCH(QString, item);
        QFETCH(QString, url);
        QFETCH(qint64, size);
        const std::optional<DlnaClient::_Res> chosen = DlnaClient::_firstRes(QStringLiteral("<item>") + item + "</item>");
        QCOMPARE(chosen.has_value(), !url.isEmpty());
        // With nothing chosen there is no link or size to compare; the line above has already
        // failed a row that expected one.
        if (!chosen)
            return;
        QCOMPARE(chosen->url, url);
        QCOMPARE(chosen->size.value_or(-1), size);
    }

    // The rule every DLNA link passes before it is played, fetched or shown
    // (resources, captions, artwork in the browser and the player's queue).
    void isWebLink_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("web");
        QTest::newRow("http") << "http://10.0.0.2:8200/MediaItems/1.mkv" << true;
        // The scheme is matched without regard to case.
        QTest::newRow("https, scheme in capitals") << "HTTPS://nas/a.jpg" << true;
        QTest::newRow("no host") << "http:/etc/passwd" << false;
        QTest::newRow("empty host") << "http:///a" << false;
        QTest::newRow("another scheme with an http prefix") << "httpx://nas/a" << false;
        QTest::newRow("file") << "file:///etc/passwd" << false;
        QTest::newRow("relative") << "subs/1.srt" << false;
        QTest::newRow("empty") << "" << false;
    }

    void isWebLink()
    {
        QFETCH(QString, text);
        QFETCH(bool, web);
        QCOMPARE(DlnaClient::isWebLink(text), web);
    }

    void parseDuration_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<qint64>("ms"); // -1: none
        // 3600000 + 2 * 60000 + 3500 = 3723500 ms.
        QTest::newRow("point") << "1:02:03.5" << qint64(3723500);
        QTest::newRow("comma") << "1:02:03,5" << qint64(3723500);
        // 0.0005 s is half a millisecond, which goes up to 1 rather than down to 0.
        QTest::newRow("rounded half away") << "0:00:00.0005" << qint64(1);
        QTest::newRow("two parts") << "02:03" << qint64(-1);
        QTest::newRow("empty") << "" << qint64(-1);
        // A part that is not a number counts as 0, so three of them give a length of zero, while a
        // wrong number of parts gives none.
        QTest::newRow("not numbers read as 0") << "x:y:z" << qint64(0);
        // Absurd parts give none rather than a wrapped or negative length.
        QTest::newRow("hours past 64 bits of ms") << "3000000000000:0:0" << qint64(-1);
        // Here the hours alone overflow, before any multiplication. They must not pass for an
        // unreadable part, which would count as 0.
        QTest::newRow("hours past 64 bits") << "99999999999999999999:0:0" << qint64(-1);
        // 3e14 minutes * 60000 is 1.8e19 ms, above the 64-bit limit of about 9.2e18, though the
        // minutes themselves fit.
        QTest::newRow("minutes past 64 bits of ms") << "0:300000000000000:0" << qint64(-1);
        QTest::newRow("huge seconds") << "0:0:1e300" << qint64(-1);
        QTest::newRow("negative part") << "-1:00:00" << qint64(-1);
        // The limit is inclusive: 100000 hours is accepted and one second more gives none. The
        // product, 3.6e11, does not fit in 32 bits, so the first factor is widened before
        // multiplying.
        QTest::newRow("the longest length") << "100000:00:00" << qint64(100000) * 3600000;
        QTest::newRow("longer") << "100000:00:01" << qint64(-1);
    }

    void parseDuration()
    {
        QFETCH(QString, text);
        QFETCH(qint64, ms);
        const auto length = DlnaClient::_parseDuration(text);
        QCOMPARE(length ? qint64(length->count()) : qint64(-1), ms);
    }

    void itemTitle_data()
    {
        QTest::addColumn<QString>("item");
        QTest::addColumn<QString>("url"); // empty: none
        QTest::addColumn<QString>("title");
        QTest::newRow("dc:title") << "<dc:title> Kış Masalı </dc:title>" << "http://h/1.mp4" << QStringLiteral("Kış Masalı");
        QTest::newRow("plain title") << "<title>T</title>" << "" << "T";
        // A blank title falls back to the link's file name, percent-decoded. Only the last
        // extension goes, so ".part" stays.
        QTest::newRow("file name with letters") << "<dc:title> </dc:title>" << "http://h/v/My%20Film.part.mkv"
                                                << "My Film.part";
        // A file name without letters says little, so the date is used instead. The title shows
        // UTC: 23:30 at +02:00 becomes 21:30, whatever the zone of the machine.
        QTest::newRow("digits and a date with a zone") << "<dc:date>2024-03-05T23:30:00+02:00</dc:date>"
                                                       << "http://h/20240305_2330.mp4"
                                                       << QStringLiteral("Video \u00B7 2024-03-05 21:30");
        // Without a zone the time is kept as written, with the seconds dropped.
        QTest::newRow("date and time without a zone") << "<dc:date>2024-03-05T07:08:09</dc:date>" << "http://h/1.mp4"
                                                      << QStringLiteral("Video \u00B7 2024-03-05 07:08");
        QTest::newRow("date only") << "<dc:date> 2023-12-31 </dc:date>" << "http://h/1_2.mp4"
                                   << QStringLiteral("Video \u00B7 2023-12-31 00:00");
        // When the date cannot be read either, the digits of the file name follow the word Video.
        QTest::newRow("no readable date") << "<dc:date>yesterday</dc:date>" << "http://h/123.mp4" << "Video 123";
        QTest::newRow("no url") << "" << "" << "Video";
        // A leading dot does not start an extension; cutting there would leave an empty title.
        QTest::newRow("dot first") << "" << "http://h/.hidden" << ".hidden";
    }

    void itemTitle()
    {
        QFETCH(QString, item);
        QFETCH(QString, url);
        QFETCH(QString, title);
        QCOMPARE(DlnaClient::_itemTitle(item, url.isEmpty() ? std::nullopt : std::optional(url)), title);
    }

    void isCaptionRes_data()
    {
        QTest::addColumn<QString>("info");
        QTest::addColumn<bool>("caption");
        QTest::newRow("srt") << "http-get:*:text/srt:*" << true;
        QTest::newRow("smi upper") << "http-get:*:SMI/CAPTION:*" << true;
        QTest::newRow("bass") << "http-get:*:audio/bass:*" << false; // "ass" must stand alone
        // The hyphen ends a word, so this "ass" stands alone where the one in "bass" does not.
        QTest::newRow("x-ass") << "http-get:*:text/x-ass:*" << true;
        QTest::newRow("ass") << "http-get:*:text/ass:*" << true;
        QTest::newRow("vtt") << "http-get:*:text/vtt:*" << true;
        QTest::newRow("video") << "http-get:*:video/mp4:*" << false;
        // The type is looked for in the third field; with only two fields there is none, even
        // though the text names srt.
        QTest::newRow("two parts") << "http-get:text/srt" << false;
    }

    void isCaptionRes()
    {
        QFETCH(QString, info);
        QFETCH(bool, caption);
        QCOMPARE(DlnaClient::_isCaptionRes({{QStringLiteral("protocolInfo"), info}}), caption);
    }

    void captionUrls()
    {
        const QString item = res(kVideo, "http://h/MediaItems/1.mkv") + res(kSrt, "http://h/c/1.srt")
            + QStringLiteral("<sec:CaptionInfoEx sec:type=\"srt\"> http://h/c/1.srt </sec:CaptionInfoEx>"
                             "<SEC:CAPTIONINFO>http://h/c/2.srt?a=1&amp;b=2</SEC:CAPTIONINFO>"
                             "<pv:subtitleFileUri>subs/3.srt</pv:subtitleFileUri>"
                             "<sec:CaptionInfo>http:subs/4.srt</sec:CaptionInfo>");
        // Five captions are named and two come out. The second repeats the first once trimmed, the
        // relative link and the one without a host are no web links, and the tag in capitals still
        // counts. The video's own MediaItems link adds no guessed caption.
        QCOMPARE(DlnaClient::captionUrlsOf(item),
                 (QStringList{QStringLiteral("http://h/c/1.srt"), QStringLiteral("http://h/c/2.srt?a=1&b=2")}));
    }

    void miniDlnaCaptionUrl_data()
    {
        QTest::addColumn<QString>("url");
        QTest::addColumn<QString>("caption"); // empty: none
        // The number and port are kept, the folder and extension are replaced, and the query is
        // dropped.
        QTest::newRow("other port") << "http://10.0.0.2:8200/MediaItems/22.mkv?x=1" << "http://10.0.0.2:8200/Captions/22.srt";
        // Port 80 is the default for http, so the caption link leaves it out.
        QTest::newRow("default port") << "http://nas:80/MediaItems/7.mp4" << "http://nas/Captions/7.srt";
        QTest::newRow("no extension") << "http://nas:8200/MediaItems/7" << "";
        QTest::newRow("not a number") << "http://nas:8200/MediaItems/a7.mp4" << "";
        QTest::newRow("no scheme") << "/MediaItems/7.mp4" << "";
    }

    void miniDlnaCaptionUrl()
    {
        QFETCH(QString, url);
        QFETCH(QString, caption);
        QCOMPARE(DlnaClient::miniDlnaCaptionUrl(url).value_or(QString()), caption);
    }

    void parseDidl()
    {
        const QString didl = QStringLiteral(
            "<DIDL-Lite><item id=\"i1\" parentID=\"0\"><dc:title>Film</dc:title><upnp:class> object.item.videoItem "
            "</upnp:class><upnp:albumArtURI>http://h/art.jpg</upnp:albumArtURI>%1</item>"
            "<container id=\"c1\" childCount=\"3\"><dc:title> Folder </dc:title><upnp:class>object.container</upnp:class>"
            "</container><item><title>bare</title></item><container id=\"c2\"/></DIDL-Lite>")
                                 .arg(res(kVideo, "http://h/1.mp4", " size=\"10\" duration=\"0:01:00.000\"")
                                      + res(kSrt, "http://h/1.srt"));
        const QList<DlnaItem> items = DlnaClient::parseDidl(didl);
        // Containers come first, then items, each group in document order: i1, c1, the bare item,
        // c2 is read as c1, c2, i1, bare.
        QCOMPARE(items.size(), 4);
        QCOMPARE(items[0].id, QStringLiteral("c1"));
        QVERIFY(items[0].isContainer);
        QCOMPARE(items[0].title, QStringLiteral("Folder"));
        QCOMPARE(items[0].upnpClass, QStringLiteral("object.container"));
        QCOMPARE(items[1].id, QStringLiteral("c2"));
        // A self-closing container without a title is still listed, with an empty title.
        QCOMPARE(items[1].title, QString());
        QVERIFY(!items[1].url);
        const DlnaItem &film = items[2];
        QVERIFY(!film.isContainer);
        QCOMPARE(film.id, QStringLiteral("i1"));
        QCOMPARE(film.title, QStringLiteral("Film"));
        QCOMPARE(film.url, QStringLiteral("http://h/1.mp4"));
        QCOMPARE(film.size, qint64(10));
        QCOMPARE(film.duration, std::optional(std::chrono::milliseconds(60s)));
        QCOMPARE(film.upnpClass, QStringLiteral("object.item.videoItem"));
        QCOMPARE(film.artUrl, QStringLiteral("http://h/art.jpg"));
        QCOMPARE(film.captionUrls, QStringList{QStringLiteral("http://h/1.srt")});
        // An item without an id or a resource is also kept, so a caller has to expect empty ids
        // and missing links.
        QCOMPARE(items[3].id, QString());
        QCOMPARE(items[3].title, QStringLiteral("bare"));
        QVERIFY(!items[3].url && !items[3].size && !items[3].duration);
    }

    void browseBody()
    {
        // The id must arrive as text: "$1" stays as it is, while &, < and > become entities. The
        // 400 is an offset in entries, not a page number; with 200 asked for at a time it starts
        // the third page. The body is compared byte for byte, so even a changed space fails.
        QCOMPARE(DlnaClient::_browseBody(QStringLiteral("64$1&<x>"), 400),
                 QByteArray("<?xml version=\"1.0\" encoding=\"utf-8\"?><s:Envelope "
                            "xmlns:s=\"http://schemas.xmlsoap.org/soap/envelope/\" "
                            "s:encodingStyle=\"http://schemas.xmlsoap.org/soap/encoding/\"><s:Body><u:Browse "
                            "xmlns:u=\"urn:schemas-upnp-org:service:ContentDirectory:1\"><ObjectID>64$1&amp;&lt;x&gt;"
                            "</ObjectID><BrowseFlag>BrowseDirectChildren</BrowseFlag><Filter>*</Filter><StartingIndex>"
                            "400</StartingIndex><RequestedCount>200</RequestedCount><SortCriteria></SortCriteria>"
                            "</u:Browse></s:Body></s:Envelope>"));
    }

    void decodePage_data()
    {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QByteArray>("contentType");
        QTest::addColumn<QString>("text"); // "<decode>": throws
        const QByteArray utf8 = QStringLiteral("<?xml version=\"1.0\"?><t>Günü</t>").toUtf8();
        // 0xFC is ü in ISO-8859-1, but on its own it is invalid UTF-8, so these bytes show which
        // encoding was used.
        const QByteArray latin1Decl = QByteArray("<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><t>G") + char(0xFC)
            + "n" + char(0xFC) + "</t>";
        QTest::newRow("charset named") << utf8 << QByteArray("text/xml; charset=\"utf-8\"")
                                       << QStringLiteral("<?xml version=\"1.0\"?><t>Günü</t>");
        QTest::newRow("no charset: UTF-8") << utf8 << QByteArray("text/xml")
                                           << QStringLiteral("<?xml version=\"1.0\"?><t>Günü</t>");
        QTest::newRow("no charset: the declaration's") << latin1Decl << QByteArray("text/xml")
                                                       << QStringLiteral("<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><t>Günü</t>");
        // An unknown charset counts as none given, and the declaration decides.
        QTest::newRow("unknown charset: the declaration's")
            << latin1Decl << QByteArray("text/xml; charset=x-unknown")
            << QStringLiteral("<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><t>Günü</t>");
        // A known charset in the header beats the declaration. Bytes that do not fit it are
        // refused, not tried again as ISO-8859-1.
        QTest::newRow("invalid UTF-8") << latin1Decl << QByteArray("text/xml; charset=utf-8") << "<decode>";
        // With neither source the page is taken as UTF-8, and is held to it just as strictly.
        QTest::newRow("invalid, no charset or declaration") << (QByteArray("<t>") + char(0xFC) + "</t>") << QByteArray()
                                                            << "<decode>";
    }

    void decodePage()
    {
        QFETCH(QByteArray, body);
        QFETCH(QByteArray, contentType);
        QFETCH(QString, text);
        // Both outcomes are compared with the same column: a row expecting a refusal fails if text
        // comes back, and a row expecting text fails on the exception's bracketed code.
        try {
            QCOMPARE(DlnaClient::_decodePage(body, contentType), text);
        } catch (const DlnaException &error) {
            QCOMPARE(QStringLiteral("<") + error.code() + QLatin1Char('>'), text);
        }
    }
};

ZELVO_TEST_GUILESS_MAIN(DlnaDidlTest)
#include "tst_dlnadidl.moc"

} // namespace tst_dlnadidl
