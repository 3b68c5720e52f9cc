// A saved home server: its JSON form read and written (key order included),
// and the copies, the outside view and the small derived answers.
#include "data/jsonfile.h"
#include "data/servers/mediaconnection.h"
#include "support/testmain.h"

#include <QTest>

// Its own namespace: the files of a test folder compile together.
namespace tst_mediaconnection {

using namespace zelvo;

namespace {

// JSON written with ' for " so that the tables stay readable.
QByteArray json(const char *text)
{
    // The swap hits each single quote, so {'id':'a'} becomes {"id":"a"} and a table value cannot
    // hold an apostrophe. A backslash before the quote stays, so \' ends up as \", an escaped
    // quote inside a JSON string.
    return QByteArray(text).replace('\'', '"');
}

// Keeps two kinds of failure apart. Text that is not a JSON object is a mistake in the test's own
// table and aborts the run, while none comes back only when fromJson refuses a well-formed object.
// The rows that expect a refusal depend on this.
std::optional<MediaConnection> read(const QByteArray &text)
{
    const std::optional<QCborValue> value = JsonFile::decode(text);
    if (!value || !value->isMap())
        qFatal("test JSON does not parse: %s", text.constData());
    return MediaConnection::fromJson(value->toMap());
}

// Fills the fields directly instead of going through fromJson, so the url is not checked here.
// That lets the tests hold endpoints the reader would have dropped, such as an http address.
MediaConnection webdavWithOutside(const QString &url)
{
    MediaConnection c;
    c.id = QStringLiteral("w1");
    c.name = QStringLiteral("Ev");
    c.type = MediaSourceType::webdav;
    c.host = QStringLiteral("192.168.1.5");
    c.port = 80;
    // The reference differs from anything on the inside connection, which has none, so a view that
    // carries it must have taken it from the endpoint.
    c.outside = RemoteEndpoint{url, QStringLiteral("far"), QStringLiteral("server_secret_w1_out")};
    c.reach = MediaReach::both;
    return c;
}

} // namespace

// Qt Test calls a function ending in _data first and then runs its partner once per row. The tests
// share no fields; each builds its own connections, so they can run alone or in another order.
class MediaConnectionTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Each stored object is read, then written again: "written" is the
    // text the store would save (empty when the read must fail).
    void readsAndWritesTheWireForm_data()
    {
        // The column names and types must match the QFETCH lines of the partner function, which
        // look the values up by name.
        QTest::addColumn<QByteArray>("stored");
        QTest::addColumn<QByteArray>("written");

        // The stored keys run backwards and the written ones start with id, so the order has to
        // come from the writer and not from the text that was read.
        QTest::newRow("signed-in SMB, keys given out of order")
            << json("{'secretRef':'server_secret_s1','username':'ali','share':'media','port':445,"
                    "'host':'nas','type':'smb','name':'NAS','id':'s1'}")
            << json("{'id':'s1','name':'NAS','type':'smb','host':'nas','port':445,'share':'media',"
                    "'username':'ali','secretRef':'server_secret_s1'}");
        // The keys inside "outside" are shuffled as well: secretRef, username, url must come back
        // as url, username, secretRef. The compiler joins the two halves of the split address into
        // one literal.
        QTest::newRow("every key, in order")
            << json("{'id':'w','name':'Ev','type':'webdav','host':'h','port':8080,'basePath':'/dav',"
                    "'share':'s','username':'u','domain':'WG','secure':true,'secretRef':'server_secret_w',"
                    "'descUrl':'d','udn':'uuid:1','outside':{'secretRef':'server_secret_w_out',"
                    "'username':'far','url':'https:/" "/ev.example:8443/dav'},'reach':'both'}")
            << json("{'id':'w','name':'Ev','type':'webdav','host':'h','port':8080,'basePath':'/dav',"
                    "'share':'s','username':'u','domain':'WG','secure':true,'secretRef':'server_secret_w',"
                    "'descUrl':'d','udn':'uuid:1','outside':{'url':'https:/" "/ev.example:8443/dav',"
                    "'username':'far','secretRef':'server_secret_w_out'},'reach':'both'}");
        // A missing name is written as empty text instead of being left out, and the port follows
        // from the type, which therefore has to be known before the default is chosen.
        QTest::newRow("ftp without port reads 21")
            << json("{'id':'f','type':'ftp','host':'h'}")
            << json("{'id':'f','name':'','type':'ftp','host':'h','port':21}");
        QTest::newRow("no type reads dlna and 8200")
            << json("{'id':'d'}")
            << json("{'id':'d','name':'','type':'dlna','host':'','port':8200}");
        // The unknown type falls back to dlna first, and the null port then takes the default of
        // that type, 8200. A null name reads as empty text, whereas a missing id reads as the word
        // null.
        QTest::newRow("unknown type, null name and port")
            << json("{'id':'d','name':null,'type':'nfs','port':null}")
            << json("{'id':'d','name':'','type':'dlna','host':'','port':8200}");
        // The list turns into its own JSON text, [1,"a"], which is escaped again when written as a
        // string. The port is cut, not rounded: 21.9 gives 21, and being present it keeps the dlna
        // default of 8200 away.
        QTest::newRow("id, name, host and secretRef take any value as text")
            << json("{'id':42,'name':true,'host':[1,'a'],'port':21.9,'secretRef':7.5}")
            << json("{'id':'42','name':'true','type':'dlna','host':'[1,\\'a\\']','port':21,'secretRef':'7.5'}");
        // The read does not fail without an id; it yields the four letters null as text. Two such
        // objects would therefore share one id.
        QTest::newRow("missing id reads null")
            << json("{'name':'x'}")
            << json("{'id':'null','name':'x','type':'dlna','host':'','port':8200}");
        // The text 'true' is not the boolean, so secure stays false, and false is not written. An
        // empty reference means no password and leaves no key behind.
        QTest::newRow("secure only when literally true; empty secretRef not written")
            << json("{'id':'a','type':'webdav','port':80,'secure':'true','secretRef':''}")
            << json("{'id':'a','name':'','type':'webdav','host':'','port':80}");
        // Null counts the same as a missing key for these fields. A value of another wrong type
        // does not: the rows at the end fail the whole object for it.
        QTest::newRow("null optional texts read as none")
            << json("{'id':'a','port':1,'basePath':null,'share':null,'username':null,'domain':null,"
                    "'descUrl':null,'udn':null,'outside':null,'reach':null}")
            << json("{'id':'a','name':'','type':'dlna','host':'','port':1}");
        QTest::newRow("reach outside without an endpoint reads inside")
            << json("{'id':'a','port':1,'reach':'outside'}")
            << json("{'id':'a','name':'','type':'dlna','host':'','port':1}");
        // An http address drops the endpoint but not the server: the object still reads, and reach
        // falls from both to inside because there is nothing outside left to reach.
        QTest::newRow("http outside is no endpoint, reach forced inside")
            << json("{'id':'a','port':1,'outside':{'url':'http:/" "/far.example/'},'reach':'both'}")
            << json("{'id':'a','name':'','type':'dlna','host':'','port':1}");
        QTest::newRow("outside that is not an object is no endpoint")
            << json("{'id':'a','port':1,'outside':'https:/" "/far.example/'}")
            << json("{'id':'a','name':'','type':'dlna','host':'','port':1}");
        // The username 5 would fail the read if the url were usable, as a later row shows. Here
        // the unusable url settles the matter, so the endpoint is dropped and the object survives.
        QTest::newRow("outside url that is no text")
            << json("{'id':'a','port':1,'outside':{'url':5,'username':5}}")
            << json("{'id':'a','name':'','type':'dlna','host':'','port':1}");
        // Inside is the default reach, so it is left out on writing even though an endpoint is
        // present. The null username and the missing reference are left out too.
        QTest::newRow("outside with null user and no secretRef; reach inside not written")
            << json("{'id':'a','port':1,'outside':{'url':'https:/" "/far.example','username':null},"
                    "'reach':'inside'}")
            << json("{'id':'a','name':'','type':'dlna','host':'','port':1,"
                    "'outside':{'url':'https:/" "/far.example'}}");
        // A reach that is text but unknown falls back to inside and keeps the endpoint. A reach
        // that is not text, like the 2 in the last row, fails the read.
        QTest::newRow("unknown reach reads inside")
            << json("{'id':'a','port':1,'outside':{'url':'https:/" "/far.example'},'reach':'far'}")
            << json("{'id':'a','name':'','type':'dlna','host':'','port':1,"
                    "'outside':{'url':'https:/" "/far.example'}}");
        QTest::newRow("viaOutside is never read") << json("{'id':'a','port':1,'viaOutside':true}")
                                                  << json("{'id':'a','name':'','type':'dlna','host':'','port':1}");

        // Wrong types that fail the read of the whole object.
        QTest::newRow("type not text") << json("{'id':'a','type':1}") << QByteArray();
        // Numbers are accepted as text for the id, but text is not accepted as a number for the
        // port. The empty second column is the sign that the read must give none.
        QTest::newRow("port not a number") << json("{'id':'a','port':'80'}") << QByteArray();
        // This row and the five after it break one optional text each, with everything else valid,
        // so a failing row names the field whose type check is missing.
        QTest::newRow("basePath 5") << json("{'id':'a','port':1,'basePath':5}") << QByteArray();
        QTest::newRow("share true") << json("{'id':'a','port':1,'share':true}") << QByteArray();
        QTest::newRow("username object") << json("{'id':'a','port':1,'username':{}}") << QByteArray();
        QTest::newRow("domain list") << json("{'id':'a','port':1,'domain':[]}") << QByteArray();
        QTest::newRow("descUrl number") << json("{'id':'a','port':1,'descUrl':1}") << QByteArray();
        QTest::newRow("udn number") << json("{'id':'a','port':1,'udn':1}") << QByteArray();
        // With a usable url the endpoint's username is checked strictly, and its wrong type fails
        // the whole connection, not just the endpoint.
        QTest::newRow("outside user not text")
            << json("{'id':'a','port':1,'outside':{'url':'https:/" "/far.example','username':5}}") << QByteArray();
        QTest::newRow("reach not text")
            << json("{'id':'a','port':1,'outside':{'url':'https:/" "/far.example'},'reach':2}") << QByteArray();
    }
    void readsAndWritesTheWireForm()
    {
        QFETCH(QByteArray, stored);
        QFETCH(QByteArray, written);
        const std::optional<MediaConnection> c = read(stored);
        // An empty expectation can only mean a refusal, since a connection that was read always
        // writes at least its braces.
        if (written.isEmpty()) {
            QVERIFY(!c);
            return;
        }
        // QVERIFY leaves the function when it fails, so the lines below may dereference the
        // optional.
        QVERIFY(c);
        QVERIFY(!c->viaOutside);
        // The comparison is on bytes, so key order, spacing and left-out defaults all count.
        QCOMPARE(c->toJsonText(), written);
        // What was written reads back as the same value.
        QCOMPARE(read(written), c);
    }

    // Looks at the fields themselves. The round trip above would not notice two fields swapped in
    // both reading and writing, because the two mistakes would cancel out.
    void readFieldsHoldTheirValues()
    {
        const auto c = read(json("{'id':'w','type':'webdav','host':'h','port':8080.7,'basePath':'/dav',"
                                 "'outside':{'url':'https:/" "/far.example/x','username':'far'},'reach':'outside'}"));
        QVERIFY(c);
        QCOMPARE(c->type, MediaSourceType::webdav);
        // 8080.7 is cut to 8080.
        QCOMPARE(c->port, 8080);
        QCOMPARE(c->basePath, QStringLiteral("/dav"));
        // A missing optional text is none, not an empty text; the endpoint's missing reference
        // further down is an empty text instead, because that field is not optional.
        QVERIFY(!c->share);
        QCOMPARE(c->reach, MediaReach::outside);
        QVERIFY(c->outside);
        QCOMPARE(c->outside->url, QStringLiteral("https://far.example/x"));
        QCOMPARE(c->outside->username, QStringLiteral("far"));
        QCOMPARE(c->outside->secretRef, QString());
    }

    // The writer has to keep its own rules and cannot rely on the reader having tidied the values,
    // so the fields are set by hand here.
    void writesNoReachWithoutEndpointAndNeverSecureFalse()
    {
        MediaConnection c;
        c.id = QStringLiteral("a");
        c.port = 1;
        c.reach = MediaReach::both; // not reachable from the constructors, but must not leak out
        c.secure = false;
        // This flag describes a view that exists in memory only, so it must not reach the stored
        // text.
        c.viaOutside = true;
        QCOMPARE(c.toJsonText(), json("{'id':'a','name':'','type':'dlna','host':'','port':1}"));
    }

    // The view is a connection of the same kind whose address and sign-in come from the endpoint,
    // while id, name and type stay those of the saved server.
    void outsideViewUsesTheEndpoint()
    {
        const MediaConnection plain = webdavWithOutside(QStringLiteral("https://ev.example:443"));
        const std::optional<MediaConnection> view = plain.outsideView();
        QVERIFY(view);
        QCOMPARE(view->id, QStringLiteral("w1"));
        QCOMPARE(view->name, QStringLiteral("Ev"));
        QCOMPARE(view->type, MediaSourceType::webdav);
        QCOMPARE(view->host, QStringLiteral("ev.example"));
        QCOMPARE(view->port, 443);
        // The address has no path at all, and the view turns that into the root instead of an
        // empty text.
        QCOMPARE(view->basePath, QStringLiteral("/"));
        QCOMPARE(view->username, QStringLiteral("far"));
        QCOMPARE(view->secretRef, QStringLiteral("server_secret_w1_out"));
        QVERIFY(view->secure);
        QVERIFY(view->viaOutside);
        // The view has no endpoint and reaches inside only, so asking it for its own outside view
        // gives none, as the last check of this test shows for any connection without an endpoint.
        QCOMPARE(view->reach, MediaReach::inside);
        QVERIFY(!view->outside && !view->share && !view->domain && !view->descUrl && !view->udn);

        const auto withPath = webdavWithOutside(QStringLiteral("https://ev.example:8443/my%20dav/")).outsideView();
        QVERIFY(withPath);
        QCOMPARE(withPath->port, 8443);
        // The path is percent-decoded, %20 to a space, and keeps its closing slash.
        QCOMPARE(withPath->basePath, QStringLiteral("/my dav/"));
        const auto noPort = webdavWithOutside(QStringLiteral("https://ev.example/dav")).outsideView();
        QVERIFY(noPort);
        // The missing port comes from https, not from the type: the default for webdav is 80.
        QCOMPARE(noPort->port, 443);

        // An address that is not https, one without a host, and a missing endpoint each give no
        // view, so callers must test the result before using it.
        QVERIFY(!webdavWithOutside(QStringLiteral("http://ev.example/")).outsideView());
        QVERIFY(!webdavWithOutside(QStringLiteral("https://")).outsideView());
        MediaConnection none = plain;
        none.outside.reset();
        QVERIFY(!none.outsideView());
    }

    void displayShowsHostPortAndPath_data()
    {
        QTest::addColumn<QString>("url");
        QTest::addColumn<QString>("shown");
        // The port is hidden because 443 is the usual one for https, and the missing path shows as
        // a slash.
        QTest::newRow("usual https port, no path") << "https://ev.example:443" << "ev.example/";
        QTest::newRow("other port and a path") << "https://ev.example:8443/dav" << "ev.example:8443/dav";
        QTest::newRow("no port") << "https://ev.example/a/b/" << "ev.example/a/b/";
        QTest::newRow("http usual port") << "http://ev.example:80/x" << "ev.example/x";
        // Which port is hidden depends on the scheme: 443 is hidden for https but shown for http,
        // where 80 is the usual one.
        QTest::newRow("443 is not usual for http") << "http://ev.example:443/" << "ev.example:443/";
        // The space makes the host invalid, so the text is shown exactly as it was entered.
        QTest::newRow("does not parse") << "https://ev example:x" << "https://ev example:x";
    }
    void displayShowsHostPortAndPath()
    {
        QFETCH(QString, url);
        QFETCH(QString, shown);
        // The extra parentheses keep the commas inside the braces from splitting the macro's
        // arguments.
        QCOMPARE((RemoteEndpoint{url, std::nullopt, QString()}.display()), shown);
    }

    void secureUrls_data()
    {
        QTest::addColumn<QString>("url");
        QTest::addColumn<bool>("secure");
        QTest::newRow("https") << "https://h/x" << true;
        QTest::newRow("upper-case scheme") << "HTTPS://h" << true;
        QTest::newRow("http") << "http://h/" << false;
        // Three slashes leave the host empty, so the https scheme alone is not enough.
        QTest::newRow("no host") << "https:///x" << false;
        QTest::newRow("not a URL") << "https://h h" << false;
        QTest::newRow("empty") << "" << false;
    }
    void secureUrls()
    {
        QFETCH(QString, url);
        QFETCH(bool, secure);
        QCOMPARE(RemoteEndpoint::isSecureUrl(url), secure);
        QCOMPARE((RemoteEndpoint{url, std::nullopt, QString()}.secure()), secure);
    }

    // The argument is a set of optional fields: one that is not given keeps the old value. Values
    // are set on many fields first, so that a field forgotten in the copy shows up in the
    // comparison.
    void copyWithKeepsWhatIsNotGiven()
    {
        MediaConnection c = webdavWithOutside(QStringLiteral("https://ev.example/"));
        c.basePath = QStringLiteral("/old");
        c.username = QStringLiteral("u");
        c.secretRef = QStringLiteral("server_secret_w1");
        c.domain = QStringLiteral("WG");

        const MediaConnection same = c.copyWith({});
        QCOMPARE(same, c);

        // Designated initialisers must follow the order in which the fields are declared.
        const MediaConnection changed = c.copyWith({.host = QStringLiteral("nas"), .port = 81,
                                                    .basePath = QStringLiteral("/new"), .secure = true});
        QCOMPARE(changed.host, QStringLiteral("nas"));
        QCOMPARE(changed.port, 81);
        QCOMPARE(changed.basePath, QStringLiteral("/new"));
        QVERIFY(changed.secure);
        QCOMPARE(changed.username, QStringLiteral("u"));
        QCOMPARE(changed.secretRef, QStringLiteral("server_secret_w1"));
        QCOMPARE(changed.domain, QStringLiteral("WG"));
        QCOMPARE(changed.outside, c.outside);
        QCOMPARE(changed.reach, MediaReach::both);

        // The empty text is a value: it clears the password reference.
        const MediaConnection cleared = c.copyWith({.secretRef = QString()});
        QVERIFY(!cleared.hasPassword());
        // The source of the copy keeps its reference; the change lives in the copy alone.
        QVERIFY(c.hasPassword());
        QCOMPARE(cleared.toJson().contains(QStringLiteral("secretRef")), false);
    }

    void withReachSetsEndpointAndReach()
    {
        const MediaConnection c = webdavWithOutside(QStringLiteral("https://ev.example/"));
        // Starts from a view, where viaOutside is true, to show that withReach turns the result
        // back into an ordinary connection with the flag cleared.
        MediaConnection view = *c.outsideView();
        const RemoteEndpoint other{QStringLiteral("https://b.example/"), std::nullopt, QString()};
        const MediaConnection outside = view.withReach(MediaReach::outside, other);
        QCOMPARE(outside.reach, MediaReach::outside);
        QCOMPARE(outside.outside, other);
        QVERIFY(!outside.viaOutside);
        const MediaConnection dropped = c.withReach(MediaReach::both, std::nullopt);
        // Both was asked for, but without an endpoint the reach becomes inside, the same rule the
        // reader follows.
        QCOMPARE(dropped.reach, MediaReach::inside);
        QVERIFY(!dropped.outside);
        QCOMPARE(other.withSecret(QStringLiteral("k")).secretRef, QStringLiteral("k"));
    }

    void streamsDirectly_data()
    {
        QTest::addColumn<int>("type");
        QTest::addColumn<QString>("username"); // "-": none
        QTest::addColumn<bool>("direct");
        // A username makes no difference for dlna, but for webdav and ftp a non-empty one rules
        // direct streaming out.
        QTest::newRow("dlna") << int(MediaSourceType::dlna) << "u" << true;
        QTest::newRow("webdav open") << int(MediaSourceType::webdav) << "-" << true;
        QTest::newRow("webdav empty user") << int(MediaSourceType::webdav) << "" << true;
        QTest::newRow("webdav signed in") << int(MediaSourceType::webdav) << "u" << false;
        QTest::newRow("ftp anonymous") << int(MediaSourceType::ftp) << "-" << true;
        QTest::newRow("ftp signed in") << int(MediaSourceType::ftp) << "u" << false;
        // Even without a sign-in smb is never direct, so the answer cannot be reduced to whether
        // there is a username.
        QTest::newRow("smb guest") << int(MediaSourceType::smb) << "-" << false;
    }
    void streamsDirectly()
    {
        QFETCH(int, type);
        QFETCH(QString, username);
        QFETCH(bool, direct);
        MediaConnection c;
        c.type = MediaSourceType(type);
        // The dash leaves the optional unset, while the row with "" stores an empty text; both
        // have to count as not signed in.
        if (username != QLatin1String("-"))
            c.username = username;
        QCOMPARE(c.streamsDirectly(), direct);
    }

    void enumNamesAndPorts()
    {
        QCOMPARE(printedName(MediaSourceType::webdav), QStringLiteral("MediaSourceType.webdav"));
        QCOMPARE(printedName(MediaReach::both), QStringLiteral("MediaReach.both"));
        // These numbers are also what the reader fills in for a missing port, so a change here
        // changes how stored servers without a port are read.
        QCOMPARE(defaultPort(MediaSourceType::dlna), 8200);
        QCOMPARE(defaultPort(MediaSourceType::webdav), 80);
        QCOMPARE(defaultPort(MediaSourceType::smb), 445);
        QCOMPARE(defaultPort(MediaSourceType::ftp), 21);
    }
};

// Nothing in this class awaits a task or needs an event loop, so no application object is asked
// for.
ZELVO_TEST_APPLESS_MAIN(MediaConnectionTest)

#include "tst_mediaconnection.moc"
} // namespace tst_mediaconnection
