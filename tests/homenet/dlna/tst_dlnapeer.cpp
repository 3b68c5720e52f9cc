// The DLNA client against scripted peers on 127.0.0.1, for what minidlna
// does not do on demand: chunked bodies, pages without a charset, oversized
// descriptions, a page that ignores the requested count, a server that stops
// sending, and the paging rules; hostile servers with endless, crowded or
// trickling listings.
#include "core/http/httpserver.h"
#include "homenet/dlna/dlnaclient.h"
#include "homenet/net/listinglimits.h"
#include "support/homenet/awaited.h"
#include "support/homenet/endlesswriter.h"
#include "support/procstatus.h"
#include "support/stallprobe.h"
#include "support/testmain.h"

#include <QElapsedTimer>
#include <QPointer>
#include <QTimer>
#include <QTest>
#include <QUdpSocket>
#include <stdexcept>

namespace tst_dlnapeer {

using namespace zelvo;
using zelvo::test::awaited;

// One Browse answer: `count` items numbered from `first`, with the two
// counters written only when given.
QByteArray browsePage(int first, int count, std::optional<int> returned, std::optional<int> total,
                      const QString &title = {})
{
    // Item numbers double as ids and sizes, so a listing can be checked entry by entry: first 200
    // and count 50 give ids 64$200 to 64$249. A count of 0 leaves an empty DIDL-Lite element.
    QString didl = QStringLiteral("<DIDL-Lite xmlns:dc=\"http://purl.org/dc/elements/1.1/\">");
    for (int i = first; i < first + count; ++i) {
        // The first arg() fills all three %1 places with the number and the second fills %2. A
        // given title is escaped here and again with the whole DIDL below, so its & travels as
        // &amp;amp;.
        didl += QStringLiteral("<item id=\"64$%1\" parentID=\"64\"><dc:title>%2</dc:title><upnp:class>object.item."
                               "videoItem</upnp:class><res size=\"%1\" protocolInfo=\"http-get:*:video/mp4:*\">"
                               "http://127.0.0.1:1/MediaItems/%1.mp4</res></item>")
                    .arg(i)
                    .arg(title.isEmpty() ? QStringLiteral("v%1").arg(i) : DlnaClient::_esc(title));
    }
    didl += QStringLiteral("</DIDL-Lite>");
    // Result carries the DIDL as text, not as nested elements, hence the second escaping. The
    // client has to undo one layer to reach the items and another to read a title.
    QString body = QStringLiteral("<?xml version=\"1.0\" encoding=\"utf-8\"?><s:Envelope><s:Body><u:BrowseResponse>"
                                  "<Result>%1</Result>")
                       .arg(DlnaClient::_esc(didl));
    // An absent optional leaves the element out altogether, while 0 is written as 0. The paging
    // rules treat these differently for NumberReturned.
    if (returned)
        body += QStringLiteral("<NumberReturned>%1</NumberReturned>").arg(*returned);
    if (total)
        body += QStringLiteral("<TotalMatches>%1</TotalMatches>").arg(*total);
    body += QStringLiteral("</u:BrowseResponse></s:Body></s:Envelope>");
    return body.toUtf8();
}

// Builds a valid device description of exactly `size` bytes. A size below the natural length, such
// as 0, gives the plain text uncut.
QByteArray description(qsizetype size)
{
    QByteArray xml = "<?xml version=\"1.0\"?><root><device><friendlyName>Peer</friendlyName><UDN>uuid:peer</UDN>"
                     "<serviceList><service><serviceType>urn:schemas-upnp-org:service:ContentDirectory:1</serviceType>"
                     "<controlURL>/ctl</controlURL></service></serviceList></device></root>";
    // The blanks go after the closing root tag, so the length changes but the content read from it
    // does not. That leaves the size as the sole reason a padded description can be refused.
    if (size > xml.size())
        xml += QByteArray(size - xml.size(), ' ');
    return xml;
}

// A Browse answer whose Result holds `didl` (escaped here) and then
// `padding` blanks.
QByteArray rawPage(const QString &didl, int returned, int total, qsizetype padding = 0)
{
    QByteArray body = "<?xml version=\"1.0\" encoding=\"utf-8\"?><s:Envelope><s:Body><u:BrowseResponse><Result>"
        + DlnaClient::_esc(didl).toUtf8();
    // Blanks inside Result raise the byte count of a page without adding entries, so the byte
    // limit can be reached while the entry limit stays far off.
    body += QByteArray(padding, ' ');
    body += QStringLiteral("</Result><NumberReturned>%1</NumberReturned><TotalMatches>%2</TotalMatches>"
                           "</u:BrowseResponse></s:Body></s:Envelope>")
                .arg(returned)
                .arg(total)
                .toUtf8();
    return body;
}

// How a browse ended: "entries" with a listing, else the sentence of the
// limit it failed at (the tests run in English).
QString endOf(QCoro::Task<QList<DlnaItem>> browsing)
{
    // The task is run to its end and its outcome kept, so a failure arrives as a stored exception
    // instead of leaving this function. The entries themselves are dropped; an empty listing also
    // counts as "entries".
    const zelvo::test::Settled<QList<DlnaItem>> settled = zelvo::test::run(std::move(browsing));
    if (!settled.error)
        return QStringLiteral("entries");
    // A stored exception can be examined only by throwing it again. Handlers are tried in order,
    // so a LimitError gives its own message and other standard exceptions their what() text.
    try {
        std::rethrow_exception(settled.error);
    } catch (const listing::LimitError &error) {
        return error.message();
    } catch (const std::exception &error) {
        return QString::fromUtf8(error.what());
    }
}

// Reads the paging offset out of a Browse body; the body must hold a StartingIndex element. A
// caller that also serves descriptions checks the path first.
int startOf(const HttpRequest &request)
{
    const QByteArray &body = request.body;
    // 15 is the length of "<StartingIndex>", so `at` points at the first digit. For
    // <StartingIndex>200</StartingIndex> the text up to the next '<' is 200.
    const qsizetype at = body.indexOf("<StartingIndex>") + 15;
    return body.mid(at, body.indexOf('<', at) - at).toInt();
}

// Each test that talks to the server first sets _answer, then runs a client against it and checks
// the outcome together with _requests. _answer is not reset between tests and often captures a
// test's locals by reference, so a new test must set its own before the first request.
class DlnaPeerTest : public QObject {
    Q_OBJECT

    HttpServer *_server = nullptr;
    // Requests in order of arrival, the one being answered included. An _answer function can
    // therefore take size() - 1 as the index of the current request.
    QList<HttpRequest> _requests;
    std::function<void(const HttpRequest &, HttpResponder *)> _answer;
    // A QPointer owns nothing and turns null once its responder is deleted, so clearing this list
    // deletes no responder.
    QList<QPointer<HttpResponder>> _held; // stalled answers, kept open

    // Reads the port from the running server, so it may be called only between init() and
    // cleanup().
    QString url(const QString &path) const { return QStringLiteral("http://127.0.0.1:%1%2").arg(_server->port()).arg(path); }

    // Uses a new client for each call, so no settings carry over between listings. It returns when
    // the whole listing has ended, which keeps locals captured by _answer alive for as long as
    // they are needed.
    QList<DlnaItem> browse(int pageTimeoutMs = 12000)
    {
        DlnaClient client;
        client.setPageTimeoutMs(pageTimeoutMs);
        QList<DlnaItem> items = awaited(client.browse(url(QStringLiteral("/ctl")), QStringLiteral("64")));
        client.close();
        return items;
    }

    // An empty result stands for a description that was refused, failed or came too late; the
    // tests tell these apart by what the server was told to do.
    std::optional<DlnaServer> describe(std::chrono::milliseconds timeout = std::chrono::seconds(8))
    {
        DlnaClient client;
        return awaited(client.describe(url(QStringLiteral("/rootDesc.xml")), timeout));
    }

    // Static, so that lambdas without a captured `this` can use it. The headers are built once, on
    // first use, and shared by reference.
    static const HttpHeaders &xmlHeaders()
    {
        static const HttpHeaders headers{{"Content-Type", "text/xml; charset=\"utf-8\""}};
        return headers;
    }

private slots:
    // Qt Test runs this before each test function and again before each data row, so every row
    // gets its own server and an empty request list.
    void init()
    {
        _requests.clear();
        _held.clear();
        _server = new HttpServer(this);
        // The request is recorded before it is answered. With the order reversed, paging() and
        // listingLimits() would compute index -1 for the first request.
        _server->setHandler([this](const HttpRequest &request, HttpResponder *responder) {
            _requests.append(request);
            _answer(request, responder);
        });
        QVERIFY(_server->listen());
    }

    // Qt Test also calls this after a failed check, so the server of one row does not stay around
    // for the next.
    void cleanup()
    {
        _server->close();
        delete _server;
        _server = nullptr;
    }

    // Pages as a server sends them: (items, NumberReturned, TotalMatches)
    // with -1 for an element left out.
    void paging_data()
    {
        QTest::addColumn<QList<QList<int>>>("pages");
        QTest::addColumn<int>("entries");
        QTest::addColumn<QList<int>>("starts"); // the StartingIndex of each request
        // 200 + 200 + 50 reaches the total of 450, so no fourth request may follow.
        QTest::newRow("total reached") << QList<QList<int>>{{200, 200, 450}, {200, 200, 450}, {50, 50, 450}} << 450
                                       << QList<int>{0, 200, 400};
        QTest::newRow("returned 0 ends despite the total") << QList<QList<int>>{{200, 200, 900}, {0, 0, 900}} << 200
                                                           << QList<int>{0, 200};
        // A missing total and a total of 0 both mean unknown. The short page of 30 is therefore
        // not taken as the end, and a third request at 230 has to find nothing.
        QTest::newRow("no total: until a page returns nothing")
            << QList<QList<int>>{{200, 200, -1}, {30, 30, 0}, {0, 0, 0}} << 230 << QList<int>{0, 200, 230};
        // Without NumberReturned the next start comes from the entries parsed: 120 from the first
        // page, then 120 + 30 meets the total of 150.
        QTest::newRow("no NumberReturned: the entries read") << QList<QList<int>>{{120, -1, 150}, {30, -1, 150}} << 150
                                                             << QList<int>{0, 120};
        // The server sends more than was asked for. The listing is cut at 2000 entries and no
        // second page is requested.
        QTest::newRow("ignores the count: 2500 in one page") << QList<QList<int>>{{2500, 2500, 2500}} << 2000
                                                             << QList<int>{0};
        // A negative first number is an HTTP status to answer with, here 500. The 200 entries read
        // before the failure are kept, and in the next row a failure at once gives an empty
        // listing, not an error.
        QTest::newRow("a failing page ends it") << QList<QList<int>>{{200, 200, -1}, {-500}} << 200 << QList<int>{0, 200};
        QTest::newRow("failing at once") << QList<QList<int>>{{-503}} << 0 << QList<int>{0};
        // Eleven pages are on offer but ten of 200 reach 2000, so a client that went on would show
        // an eleventh start.
        QTest::newRow("stops at 2000") << QList<QList<int>>(11, QList<int>{200, 200, 5000}) << 2000
                                       << QList<int>{0, 200, 400, 600, 800, 1000, 1200, 1400, 1600, 1800};
    }

    void paging()
    {
        QFETCH(QList<QList<int>>, pages);
        QFETCH(int, entries);
        QFETCH(QList<int>, starts);
        // Number of the next item to send. It advances by the items actually sent, not by the
        // counters, so ids run on without gaps even where a row's counters are missing.
        int first = 0;
        _answer = [&](const HttpRequest &, HttpResponder *responder) {
            // A request beyond the scripted pages gets an empty page with NumberReturned 0, which
            // ends the listing. The extra request then shows up in the comparison of starts
            // instead of hanging the test.
            const QList<int> page = pages.value(_requests.size() - 1, QList<int>{0, 0, -1});
            // Must come before the counters are read, since a failing row holds a single number
            // and has no page[1].
            if (page[0] < 0) {
                responder->respond(-page[0]);
                return;
            }
            const auto given = [](int n) { return n < 0 ? std::nullopt : std::optional(n); };
            responder->respond(200, xmlHeaders(), browsePage(first, page[0], given(page[1]), given(page[2])));
            first += page[0];
        };
        const QList<DlnaItem> items = browse();
        QCOMPARE(items.size(), entries);
        // Checking each id in turn finds pages that were skipped, repeated or joined in the wrong
        // order, which the size alone would miss.
        for (int i = 0; i < items.size(); ++i)
            QCOMPARE(items[i].id, QStringLiteral("64$%1").arg(i));
        QList<int> sent;
        for (const HttpRequest &request : _requests)
            sent.append(startOf(request));
        QCOMPARE(sent, starts);
    }

    void requestForm()
    {
        _answer = [](const HttpRequest &, HttpResponder *responder) {
            responder->respond(200, xmlHeaders(), browsePage(0, 1, 1, 1));
        };
        DlnaClient client;
        // The object id holds markup characters on purpose: put into the SOAP body unescaped, they
        // would break its XML.
        const QList<DlnaItem> items = awaited(client.browse(url(QStringLiteral("/ctl")), QStringLiteral("a&b<c>")));
        QCOMPARE(items.size(), 1);
        QCOMPARE(_requests.size(), 1);
        const HttpRequest &request = _requests[0];
        QCOMPARE(request.method, QByteArray("POST"));
        QCOMPARE(request.path, QStringLiteral("/ctl"));
        QCOMPARE(request.header("Content-Type"), QByteArray("text/xml; charset=\"utf-8\""));
        QCOMPARE(request.header("SOAPACTION"), QByteArray("\"urn:schemas-upnp-org:service:ContentDirectory:1#Browse\""));
        // This ties the body sent to _browseBody with start 0. The check after it looks at the
        // escaped text directly, so a fault inside _browseBody itself would not go unnoticed.
        QCOMPARE(request.body, DlnaClient::_browseBody(QStringLiteral("a&b<c>"), 0));
        QVERIFY(request.body.contains("<ObjectID>a&amp;b&lt;c&gt;</ObjectID>"));
    }

    void chunkedBodies()
    {
        _answer = [](const HttpRequest &request, HttpResponder *responder) {
            const QByteArray body = request.path == QLatin1String("/rootDesc.xml") ? description(0) : browsePage(0, 3, 3, 3);
            // No length is passed, unlike in serverStopsSending(), so the client cannot know the
            // size beforehand. The pieces of 100 bytes cut through tags and entities, and parsing
            // works only on the joined body.
            responder->begin(200, xmlHeaders());
            for (qsizetype at = 0; at < body.size(); at += 100)
                responder->write(body.mid(at, 100));
            responder->finish();
        };
        QCOMPARE(browse().size(), 3);
        const std::optional<DlnaServer> server = describe();
        QVERIFY(server);
        QCOMPARE(server->name, QStringLiteral("Peer"));
        QCOMPARE(server->udn, QStringLiteral("uuid:peer"));
        // The description holds just "/ctl"; the full address comes from resolving it against the
        // URL the description was fetched from.
        QCOMPARE(server->controlUrl, url(QStringLiteral("/ctl")));
    }

    void pageWithoutCharset()
    {
        // Letters outside ASCII take two bytes each in UTF-8 and would come out as two wrong
        // characters if read as Latin-1. The & also has to survive both layers of escaping.
        const QString turkish = QStringLiteral("Çalışma Günü & İş");
        _answer = [&](const HttpRequest &, HttpResponder *responder) {
            responder->respond(200, {{"Content-Type", "text/xml"}}, browsePage(0, 1, 1, 1, turkish));
        };
        const QList<DlnaItem> items = browse();
        QCOMPARE(items.size(), 1);
        QCOMPARE(items[0].title, turkish);
    }

    void undecodablePages_data()
    {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("code");
        QByteArray broken = browsePage(0, 1, 1, 1);
        // "v0" occurs only in the title, so the rest of the page stays intact. The byte 0xFF
        // cannot occur in valid UTF-8.
        broken.replace("v0", "v\xFF");
        QTest::newRow("malformed UTF-8") << broken << "decode";
        QByteArray reference = browsePage(0, 1, 1, 1);
        // Undoing the escaping of Result turns this into &#1114112;, and the error arises when the
        // title is decoded. 1114112 is 0x110000, one past the last code point.
        reference.replace("v0", "&amp;#1114112;");
        QTest::newRow("reference beyond U+10FFFF") << reference << "reference";
    }

    void undecodablePages()
    {
        QFETCH(QByteArray, body);
        QFETCH(QString, code);
        _answer = [&](const HttpRequest &, HttpResponder *responder) { responder->respond(200, xmlHeaders(), body); };
        DlnaClient client;
        // A page that arrives but cannot be decoded makes the browse throw, whereas an HTTP error
        // status in paging() merely ends the listing. The code tells which step gave up.
        const QString thrown = zelvo::test::errorCode<DlnaException>(
            [&] { awaited(client.browse(url(QStringLiteral("/ctl")), QStringLiteral("64"))); });
        QCOMPARE(thrown, code);
    }

    void descriptionSizes_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<qsizetype>("size");
        QTest::addColumn<bool>("read");
        QTest::newRow("exactly the cap") << 200 << qsizetype(DlnaClient::kMaxDescriptionBytes) << true;
        QTest::newRow("one byte over") << 200 << qsizetype(DlnaClient::kMaxDescriptionBytes + 1) << false;
        // Size 0 still gives a complete, valid description, so the status alone must cause the
        // refusal.
        QTest::newRow("404") << 404 << qsizetype(0) << false;
    }

    void descriptionSizes()
    {
        QFETCH(int, status);
        QFETCH(qsizetype, size);
        QFETCH(bool, read);
        _answer = [&](const HttpRequest &, HttpResponder *responder) {
            responder->respond(status, xmlHeaders(), description(size));
        };
        QCOMPARE(describe().has_value(), read);
    }

    void serverStopsSending()
    {
        // The second page and the description begin, then nothing more comes.
        _answer = [this](const HttpRequest &request, HttpResponder *responder) {
            // The path is tested first because a description request has no StartingIndex to read.
            // The total of 0 in this first page means unknown and makes the client ask for a
            // second one.
            if (request.path == QLatin1String("/ctl") && startOf(request) == 0) {
                responder->respond(200, xmlHeaders(), browsePage(0, 200, 200, 0));
                return;
            }
            const QByteArray body = request.path == QLatin1String("/ctl") ? browsePage(200, 200, 200, 0) : description(0);
            // The full length is announced but half is sent, so the client keeps waiting for the
            // rest until its own timeout ends the wait.
            responder->begin(200, xmlHeaders(), body.size());
            responder->write(body.left(body.size() / 2));
            _held.append(responder);
        };
        QElapsedTimer clock;
        clock.start();
        // The stalled second page costs only itself: the 200 entries of the first page are still
        // returned.
        QCOMPARE(browse(600).size(), 200);
        // The lower bound leaves a tenth of the 600 ms for timer tolerance. The upper one lies
        // well under the defaults of 12 and 8 seconds, so passing shows that the given timeout was
        // used.
        QVERIFY2(clock.elapsed() >= 540 && clock.elapsed() < 3000, qPrintable(QString::number(clock.elapsed())));
        clock.restart();
        QVERIFY(!describe(std::chrono::milliseconds(600)));
        QVERIFY2(clock.elapsed() >= 540 && clock.elapsed() < 3000, qPrintable(QString::number(clock.elapsed())));
    }

    // Hostile servers: a page that never ends, one with more entries than
    // a listing may hold, and pages that pass the byte limit only together.
    // Each listing fails whole as too large, and memory stays bounded while
    // the endless page streams.
    void listingLimits_data()
    {
        QTest::addColumn<QString>("server");
        QTest::addColumn<int>("requests");
        QTest::newRow("endless page") << "endless" << 1;
        QTest::newRow("too many entries in a page") << "crowded" << 1;
        QTest::newRow("bytes over two pages") << "fat pages" << 2;
    }

    void listingLimits()
    {
        QFETCH(QString, server);
        QFETCH(int, requests);
        // One page of this padding stays below the byte limit, while two exceed it by about 2 KiB.
        // The sum over the pages must therefore be counted, not just each body.
        const qsizetype half = listing::maxBodyBytes / 2 + 1024;
        _answer = [&](const HttpRequest &, HttpResponder *responder) {
            if (server == QLatin1String("endless")) {
                zelvo::test::answerEndlessly(
                    responder, xmlHeaders(),
                    "<?xml version=\"1.0\"?><s:Envelope><s:Body><u:BrowseResponse><Result>&lt;DIDL-Lite&gt;");
            } else if (server == QLatin1String("crowded")) {
                QString didl = QStringLiteral("<DIDL-Lite>");
                // The <= makes maxEntries + 1 items, the smallest number that is too many.
                for (qsizetype i = 0; i <= listing::maxEntries; ++i)
                    didl += QStringLiteral("<item id=\"%1\"/>").arg(i);
                didl += QStringLiteral("</DIDL-Lite>");
                const int n = int(listing::maxEntries + 1);
                responder->respond(200, xmlHeaders(), rawPage(didl, n, n));
            } else {
                // Page n holds the single entry n out of a claimed 10, so after the first page the
                // client has reason to ask for another.
                const int first = int(_requests.size()) - 1;
                responder->respond(200, xmlHeaders(),
                                   rawPage(QStringLiteral("<DIDL-Lite><item id=\"%1\"/></DIDL-Lite>").arg(first), 1, 10,
                                           half));
            }
        };
        // Clears the peak left by earlier tests and rows, so the value read below belongs to this
        // browse.
        zelvo::test::resetPeakResident();
        DlnaClient client;
        // Passing a limit discards the whole listing, also the entries of pages already read,
        // unlike a failing or stalled page, which keeps them.
        QCOMPARE(endOf(client.browse(url(QStringLiteral("/ctl")), QStringLiteral("64"))),
                 QStringLiteral("This folder's listing is too large."));
        client.close();
        QCOMPARE(_requests.size(), requests);
        // The endless page is what could grow without end; the other fakes
        // build their whole pages in this process first.
        if (server == QLatin1String("endless")) {
            const qint64 peakKb = zelvo::test::peakResidentKb();
            QVERIFY2(peakKb > 0 && peakKb < 300 * 1024, qPrintable(QStringLiteral("peak %1 kB").arg(peakKb)));
        }
    }

    // A server that gives one entry a page, slowly, and one whose next page
    // never comes: the listing's own deadline ends both as not answered in
    // time, long before the pages would have ended it.
    void listingDeadline_data()
    {
        QTest::addColumn<bool>("stall");
        QTest::newRow("one entry a page") << false;
        QTest::newRow("a page that never comes") << true;
    }

    void listingDeadline()
    {
        QFETCH(bool, stall);
        _answer = [&](const HttpRequest &request, HttpResponder *responder) {
            const int first = startOf(request);
            // The first page is still answered, so the deadline has to strike in the middle of a
            // listing that already has an entry.
            if (stall && first > 0) {
                _held.append(responder);
                return;
            }
            const QPointer<HttpResponder> held(responder);
            // With the responder as context the timer is dropped if the responder is deleted
            // first. At 100 ms a page, about ten pages fit into the 1000 ms deadline, far from the
            // 5000 claimed.
            QTimer::singleShot(100, responder, [held, first] {
                if (held)
                    held->respond(200, xmlHeaders(), browsePage(first, 1, 1, 5000));
            });
        };
        DlnaClient client;
        client.setListingTimeoutMs(1000);
        QElapsedTimer clock;
        clock.start();
        // Entries gathered before the deadline are not returned. This differs from a page timeout,
        // which ends the listing but keeps what was read.
        QCOMPARE(endOf(client.browse(url(QStringLiteral("/ctl")), QStringLiteral("64"))),
                 QStringLiteral("The server didn't respond in time."));
        QVERIFY2(clock.elapsed() >= 900 && clock.elapsed() < 4000, qPrintable(QString::number(clock.elapsed())));
        client.close();
    }

    // Reading a large page (thousands of entries, megabytes of text) leaves
    // the event loop turning.
    void pagesAreReadOffTheEventLoop()
    {
        QString didl = QStringLiteral("<DIDL-Lite>");
        // 4000 characters in each of 2000 titles make about 8 MB of text, enough for parsing on
        // the event loop to be noticed.
        const QString longTitle(4000, QLatin1Char('t'));
        for (int i = 0; i < DlnaClient::kMaxEntries; ++i) {
            didl += QStringLiteral("<item id=\"64$%1\"><dc:title>%2</dc:title><res size=\"%1\" protocolInfo=\"http-get:*:"
                                   "video/mp4:*\">http://127.0.0.1:1/MediaItems/%1.mp4</res></item>")
                        .arg(i)
                        .arg(longTitle);
        }
        didl += QStringLiteral("</DIDL-Lite>");
        const QByteArray page = rawPage(didl, DlnaClient::kMaxEntries, DlnaClient::kMaxEntries);
        _answer = [&](const HttpRequest &, HttpResponder *responder) { responder->respond(200, xmlHeaders(), page); };
        // Started after the page is built, so that the cost of building it is not measured as a
        // stall.
        zelvo::test::StallProbe probe;
        const QList<DlnaItem> items = browse();
        probe.stop();
        QCOMPARE(items.size(), DlnaClient::kMaxEntries);
        QCOMPARE(items.last().id, QStringLiteral("64$1999"));
        QVERIFY2(probe.worstMs() < 100, qPrintable(QStringLiteral("late by %1 ms").arg(probe.worstMs())));
    }

    void discoverWithoutASocket()
    {
        // A search that cannot bind yields nothing and sends nothing.
        struct Restore {
            // The factory is a static member shared by all clients. Restoring it in a destructor
            // also covers the early return of a failed check, which would otherwise leave later
            // tests with the fake.
            DlnaClient::SocketFactory saved = DlnaClient::bindSearchSocket;
            ~Restore() { DlnaClient::bindSearchSocket = saved; }
        } restore;
        int binds = 0;
        // The first call gives no socket and the second throws, so both ways of failing to bind
        // are covered by the two searches below.
        DlnaClient::bindSearchSocket = [&binds]() -> std::unique_ptr<QUdpSocket> {
            if (++binds == 2)
                throw std::runtime_error("no socket");
            return nullptr;
        };
        DlnaClient client;
        QElapsedTimer clock;
        clock.start();
        QVERIFY(awaited(client.discover(std::chrono::milliseconds(2000))).isEmpty());
        QVERIFY(awaited(client.discover(std::chrono::milliseconds(2000))).isEmpty());
        // Two searches that waited out their time would take 4000 ms. Staying under 1000 shows
        // that each gives up at once.
        QVERIFY(clock.elapsed() < 1000);
        QCOMPARE(binds, 2);
    }

    void describeRefusesOtherSchemes()
    {
        // The server would answer with a valid description, so an empty result can come only from
        // the address being refused. The empty request list confirms that nothing was sent.
        _answer = [](const HttpRequest &, HttpResponder *responder) { responder->respond(200, xmlHeaders(), description(0)); };
        DlnaClient client;
        QVERIFY(!awaited(client.describe(QStringLiteral("file:///etc/passwd"))));
        QVERIFY(!awaited(client.describe(QStringLiteral("not a url"))));
        QVERIFY(_requests.isEmpty());
    }
};

// The moc include that follows is needed because a class with Q_OBJECT is defined in a .cpp file;
// without it the meta-object code would be missing at link time.
ZELVO_TEST_GUILESS_MAIN(DlnaPeerTest)
#include "tst_dlnapeer.moc"

} // namespace tst_dlnapeer
