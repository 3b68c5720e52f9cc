// The value types and pure helpers of the IPTV sources: account
// information and its file, the server address of an account, the HLS test,
// reading a sign-in answer's account fields, chunked UTF-8 decoding and the
// source factory.
#include "data/profile.h"
#include "data/sources/accountinfo.h"
#include "data/sources/iptvsource.h"
#include "data/sources/m3usource.h"
#include "data/sources/sourcefactory.h"
#include "data/sources/utf8chunks.h"
#include "data/sources/xtreamapi.h"
#include "support/testmain.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QTest>

// Its own namespace: the files of a test folder compile together.
namespace tst_sourcetypes {

using namespace zelvo;

using OptionalList = std::optional<QStringList>;
using OptionalNumber = std::optional<qint64>;

namespace {

// Malformed text, or a top level other than an object, gives an empty object.
QJsonObject object(const char *json)
{
    return QJsonDocument::fromJson(json).object();
}

// A JSON document holds an object or an array at its top, so a bare value such as 5 is parsed as
// [5] and taken out again.
QJsonValue value(const char *json)
{
    return QJsonDocument::fromJson(QByteArray("[") + json + "]").array().at(0);
}

} // namespace

// The class has no members: each test builds its own values, so the tests do not depend on their
// order. The slots ending in _data fill the table for their namesake.
class TestSourceTypes : public QObject {
    Q_OBJECT

private slots:
    void profileBase_data();
    void profileBase();
    void isHlsUrl_data();
    void isHlsUrl();

    void accountFileRoundTrip();
    void accountFileReading_data();
    void accountFileReading();

    void parseAccountExpiry_data();
    void parseAccountExpiry();
    void parseAccountFields_data();
    void parseAccountFields();
    void parseOutputFormats_data();
    void parseOutputFormats();

    void utf8ChunksMatchWholeDecoding_data();
    void utf8ChunksMatchWholeDecoding();

    void sourceFor();
};

void TestSourceTypes::profileBase_data()
{
    QTest::addColumn<QString>("url");
    QTest::addColumn<QString>("base");
    QTest::newRow("blanks, capital scheme, trailing slash") << "  HTTPS://Host:8080/ " << "https://Host:8080";
    QTest::newRow("pasted playlist link") << "host:8080/get.php?username=u&password=p&type=m3u_plus"
                                          << "http://host:8080";
    QTest::newRow("pasted API link") << "tv.host:8080/player_api.php?username=u" << "http://tv.host:8080";
    QTest::newRow("path kept") << "https://h/path/" << "https://h/path";
    QTest::newRow("API link under a path") << "http://h/sub/player_api.php" << "http://h/sub";
    QTest::newRow("other scheme is no scheme") << "rtmp://h" << "http://rtmp://h";
    QTest::newRow("mixed-case http") << "HtTp://h" << "http://h";
    QTest::newRow("pattern is case-sensitive") << "http://h/Player_Api.php" << "http://h/Player_Api.php";
    QTest::newRow("every trailing slash") << "http://h///" << "http://h";
}

void TestSourceTypes::profileBase()
{
    QFETCH(QString, url);
    QFETCH(QString, base);
    QCOMPARE(Profile(QStringLiteral("p"), QStringLiteral("n"), url).base(), base);
}

// What counts is how the path ends, whatever the case, once query and fragment are set aside. The
// name in a folder or in a query value is not enough.
void TestSourceTypes::isHlsUrl_data()
{
    QTest::addColumn<QString>("url");
    QTest::addColumn<bool>("hls");
    QTest::newRow("capital m3u8 before a query") << "http://a/b/index.M3U8?x=1" << true;
    QTest::newRow("m3u before a fragment") << "http://a/list.m3u#x" << true;
    QTest::newRow("ts") << "http://a/b/1.ts" << false;
    QTest::newRow("m3u8 only as a folder") << "http://a/m3u8/1.ts" << false;
    QTest::newRow("m3u8 only in the query") << "http://a/1.ts?f=.m3u8" << false;
}

void TestSourceTypes::isHlsUrl()
{
    QFETCH(QString, url);
    QFETCH(bool, hls);
    // Qualified because inside the class the slot of the same name hides the function under test.
    QCOMPARE(zelvo::isHlsUrl(url), hls);
}

// Writes an account to JSON and reads it back, first with all fields set and then with the
// optional ones unknown.
void TestSourceTypes::accountFileRoundTrip()
{
    // Midnight in local time, so the milliseconds depend on the machine's time zone. The expected
    // JSON is therefore built from this value and not spelled out.
    const QDateTime expiry(QDate(2026, 1, 2), QTime(0, 0));
    const AccountInfo full(QStringLiteral("Active"), expiry, 2, 1, true,
                           QStringList{QStringLiteral("m3u8"), QStringLiteral("ts")});
    const QJsonObject json = full.toJson();
    QCOMPARE(json.value(u"exp").toInteger(), expiry.toMSecsSinceEpoch());
    QCOMPARE(json, object(R"({"status":"Active","exp":)" + QByteArray::number(expiry.toMSecsSinceEpoch())
                          + R"(,"max":2,"active":1,"trial":true,"fmt":["m3u8","ts"]})"));
    const std::optional<AccountInfo> back = AccountInfo::fromJson(json);
    QVERIFY(back);
    QCOMPARE(*back, full);
    QCOMPARE(back->expiry()->toLocalTime(), expiry);

    // Unknown expiry and formats: null and no "fmt" key, both ways.
    const QJsonObject sparse = object(R"({"status":"","exp":null,"max":null,"active":null,"trial":false})");
    const std::optional<AccountInfo> read = AccountInfo::fromJson(sparse);
    QVERIFY(read);
    QVERIFY(!read->expiry() && !read->outputFormats() && !read->maxConnections());
    QCOMPARE(read->toJson(), sparse);
}

// A missing or null field is merely unknown, but a wrong kind in status, exp, max, active or trial
// makes the whole record unreadable. Only fmt is lenient: if it is not a list it is ignored. The
// columns after readable are used only for rows where that is true.
void TestSourceTypes::accountFileReading_data()
{
    QTest::addColumn<QByteArray>("json");
    QTest::addColumn<bool>("readable");
    QTest::addColumn<QString>("status");
    QTest::addColumn<bool>("trial");
    QTest::addColumn<OptionalList>("formats");
    QTest::newRow("empty object") << QByteArray("{}") << true << "" << false << OptionalList();
    QTest::newRow("nulls") << QByteArray(R"({"status":null,"trial":null,"max":null})") << true << ""
                           << false << OptionalList();
    QTest::newRow("fmt not a list is ignored") << QByteArray(R"({"status":"x","fmt":"ts"})") << true << "x"
                                               << false << OptionalList();
    // Elements are taken over as text without further clean-up: capitals stay and null becomes the
    // word "null". XtreamApi::parseOutputFormats() treats a server's answer differently, with
    // lower case and no nulls.
    QTest::newRow("fmt elements in text form") << QByteArray(R"({"trial":true,"fmt":["TS",1,null]})") << true
                                               << "" << true << OptionalList(QStringList{"TS", "1", "null"});
    QTest::newRow("status a number") << QByteArray(R"({"status":5})") << false << "" << false << OptionalList();
    QTest::newRow("exp a string") << QByteArray(R"({"exp":"123"})") << false << "" << false << OptionalList();
    QTest::newRow("exp a real") << QByteArray(R"({"exp":1.5})") << false << "" << false << OptionalList();
    QTest::newRow("max a string") << QByteArray(R"({"max":"1"})") << false << "" << false << OptionalList();
    QTest::newRow("active a boolean") << QByteArray(R"({"active":true})") << false << "" << false
                                      << OptionalList();
    QTest::newRow("trial a string") << QByteArray(R"({"trial":"true"})") << false << "" << false
                                    << OptionalList();
    QTest::newRow("not an object") << QByteArray("[1]") << false << "" << false << OptionalList();
}

void TestSourceTypes::accountFileReading()
{
    QFETCH(QByteArray, json);
    QFETCH(bool, readable);
    const QJsonDocument document = QJsonDocument::fromJson(json);
    // An array is passed on as an array. Calling object() on it would give an empty object, which
    // is readable, and the last row would then test nothing of its own.
    const std::optional<AccountInfo> info =
        AccountInfo::fromJson(document.isObject() ? QJsonValue(document.object()) : QJsonValue(document.array()));
    QCOMPARE(bool(info), readable);
    // An unreadable record has no fields to compare, so the row ends once the result itself has
    // been checked.
    if (!info)
        return;
    QTEST(info->status(), "status");
    QTEST(info->trial(), "trial");
    QTEST(info->outputFormats(), "formats");
}

// Servers send the time in seconds, as digits in a string or as a number. Zero in either form
// means no expiry, as do null, a word and a number with a fraction.
void TestSourceTypes::parseAccountExpiry_data()
{
    QTest::addColumn<QByteArray>("exp");
    QTest::addColumn<OptionalNumber>("seconds");
    QTest::newRow("digits") << QByteArray(R"("1767312000")") << OptionalNumber(1767312000);
    QTest::newRow("number") << QByteArray("1767312000") << OptionalNumber(1767312000);
    QTest::newRow("string 0") << QByteArray(R"("0")") << OptionalNumber();
    QTest::newRow("number 0") << QByteArray("0") << OptionalNumber();
    QTest::newRow("null") << QByteArray("null") << OptionalNumber();
    QTest::newRow("word") << QByteArray(R"("never")") << OptionalNumber();
    QTest::newRow("real") << QByteArray("1767312000.5") << OptionalNumber();
}

void TestSourceTypes::parseAccountExpiry()
{
    QFETCH(QByteArray, exp);
    QFETCH(OptionalNumber, seconds);
    // The column holds raw JSON, quotes included, so it can be pasted in as the value whether it
    // is a string or a number.
    const AccountInfo info = XtreamApi::parseAccount(object(R"({"exp_date":)" + exp + "}"));
    // Presence is compared first, so the branch below can dereference the expiry.
    QCOMPARE(bool(info.expiry()), bool(seconds));
    if (seconds) {
        QCOMPARE(info.expiry()->toSecsSinceEpoch(), *seconds);
        // Checked on its own because the seconds would be equal for a UTC time too.
        QCOMPARE(info.expiry()->timeSpec(), Qt::LocalTime);
    }
}

// Unlike the account file, a sign-in answer is read leniently. Counts may be text or numbers, and
// one that does not parse is left unset, while 0 remains a real 0. A trial is 1 as text or number,
// but not the word "true". A numeric status becomes text, so 5 gives "5".
void TestSourceTypes::parseAccountFields_data()
{
    QTest::addColumn<QByteArray>("userInfo");
    QTest::addColumn<QString>("status");
    QTest::addColumn<bool>("trial");
    QTest::addColumn<OptionalNumber>("max");
    QTest::addColumn<OptionalNumber>("active");
    QTest::newRow("only a status") << QByteArray(R"({"status":"Active"})") << "Active" << false
                                   << OptionalNumber() << OptionalNumber();
    QTest::newRow("trial as text, counts as text") << QByteArray(R"({"is_trial":"1","max_connections":"2","active_cons":0})")
                                                   << "" << true << OptionalNumber(2) << OptionalNumber(0);
    QTest::newRow("trial as number, status null") << QByteArray(R"({"is_trial":1,"status":null,"max_connections":"x"})")
                                                  << "" << true << OptionalNumber() << OptionalNumber();
    QTest::newRow("trial 0, status a number") << QByteArray(R"({"is_trial":0,"status":5})") << "5" << false
                                              << OptionalNumber() << OptionalNumber();
    QTest::newRow("trial the word true") << QByteArray(R"({"is_trial":"true","active_cons":null})") << ""
                                         << false << OptionalNumber() << OptionalNumber();
}

void TestSourceTypes::parseAccountFields()
{
    QFETCH(QByteArray, userInfo);
    const AccountInfo info = XtreamApi::parseAccount(object(userInfo));
    QTEST(info.status(), "status");
    QTEST(info.trial(), "trial");
    QTEST(info.maxConnections(), "max");
    QTEST(info.activeConnections(), "active");
}

// Both forms are trimmed, lower-cased and freed of empty entries: "m3u8, TS,,rtmp" gives three
// formats.
void TestSourceTypes::parseOutputFormats_data()
{
    QTest::addColumn<QByteArray>("json");
    QTest::addColumn<OptionalList>("formats");
    QTest::newRow("comma string") << QByteArray(R"("m3u8, TS,,rtmp")")
                                  << OptionalList(QStringList{"m3u8", "ts", "rtmp"});
    QTest::newRow("list with null and blanks") << QByteArray(R"(["M3U8", null, " ts "])")
                                               << OptionalList(QStringList{"m3u8", "ts"});
    // An empty list is kept apart from no value: here the server did answer with a list, whereas a
    // number or null gives nothing usable.
    QTest::newRow("empty list stays a list") << QByteArray("[]") << OptionalList(QStringList());
    QTest::newRow("number") << QByteArray("5") << OptionalList();
    QTest::newRow("null") << QByteArray("null") << OptionalList();
}

void TestSourceTypes::parseOutputFormats()
{
    QFETCH(QByteArray, json);
    QTEST(XtreamApi::parseOutputFormats(value(json)), "formats");
}

// The bodies contain sequences of several bytes, so some cuts fall inside a character and the
// decoder has to hold bytes back until the next chunk.
void TestSourceTypes::utf8ChunksMatchWholeDecoding_data()
{
    QTest::addColumn<QByteArray>("body");
    QTest::newRow("valid text") << QByteArray("a\xC3\xBC\xE2\x82\xAC\xF0\x9F\x98\x80z");
    QTest::newRow("byte-order mark kept") << QByteArray("\xEF\xBB\xBF[1]");
    QTest::newRow("malformed bytes") << QByteArray("x\xFF\xC3(\xED\xA0\x80y\x80");
    // The text stops within a sequence. No later chunk completes it, so finish() has to account
    // for the bytes left over.
    QTest::newRow("unfinished at the end") << QByteArray("ok\xF0\x9F\x98");
}

void TestSourceTypes::utf8ChunksMatchWholeDecoding()
{
    QFETCH(QByteArray, body);
    // The expectation comes from decoding the body in one go. The test thus demands equal results
    // for any cut, without fixing what malformed bytes turn into.
    const QString whole = Utf8Chunks::decodeAll(body);
    // Guards against both ways returning nothing, which would make the comparisons below pass.
    QVERIFY(!whole.isEmpty());
    // Every single cut, and one byte at a time.
    for (qsizetype cut = 0; cut <= body.size(); ++cut) {
        // A new decoder for each cut, since it carries bytes over between calls. The cuts at 0 and
        // at the full size also hand it an empty chunk.
        Utf8Chunks chunks;
        QString text = chunks.decode(body.left(cut));
        text += chunks.decode(body.mid(cut));
        text += chunks.finish();
        QCOMPARE(text, whole);
    }
    Utf8Chunks bytewise;
    QString text;
    for (char byte : body)
        text += bytewise.decode(QByteArray(1, byte));
    // finish() comes after the last byte; without it, bytes still held back would be missing from
    // the text.
    text += bytewise.finish();
    QCOMPARE(text, whole);
}

// The kind of profile decides the class that is created. The first profile names no kind and
// yields the Xtream source; the second asks for a playlist.
void TestSourceTypes::sourceFor()
{
    const Profile xtream(QStringLiteral("p1"), QStringLiteral("TV"), QStringLiteral("h:8080"),
                         QStringLiteral("u"), QStringLiteral("p"));
    const std::unique_ptr<IptvSource> source = zelvo::sourceFor(xtream);
    // Points into source, which keeps ownership, so it is valid only as long as source lives.
    auto *api = dynamic_cast<XtreamApi *>(source.get());
    QVERIFY(api);
    QCOMPARE(api->profile(), xtream);
    // An account without special settings has no extra headers for its own live address.
    QVERIFY(!api->headersFor(api->liveUrl(1)));

    // The two empty arguments are the user name and password, which a plain playlist address does
    // not need.
    const Profile m3u(QStringLiteral("p2"), QStringLiteral("List"), QStringLiteral("http://h/list.m3u"), {}, {},
                      ProfileKind::m3u);
    const std::unique_ptr<IptvSource> playlist = zelvo::sourceFor(m3u);
    QVERIFY(dynamic_cast<zelvo::M3uSource *>(playlist.get()));
}

ZELVO_TEST_GUILESS_MAIN(TestSourceTypes)

#include "tst_sourcetypes.moc"
} // namespace tst_sourcetypes
