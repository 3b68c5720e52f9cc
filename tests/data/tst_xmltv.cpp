// The XMLTV guide: times, the streaming scanner (window, titles,
// references, matching by id and display name, chunking), gzip detection,
// the index file and its short guide, and fetches against the loopback
// provider with their failures and limits.
#include "core/errors.h"
#include "core/privatefile.h"
#include "data/epg/gunzipstream.h"
#include "data/epg/xmltvfetch.h"
#include "data/epg/xmltvguide.h"
#include "data/epg/xmltvindexfile.h"
#include "data/epg/xmltvscanner.h"
#include "data/epg/xmltvworker.h"
#include "data/quality.h"
#include "data/sources/utf8chunks.h"
#include "support/fakeprovider.h"
#include "support/procstatus.h"
#include "support/settle.h"
#include "support/testenv.h"
#include "support/testmain.h"

#include <QCoroTask>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QTest>
#include <zlib.h>

// Its own namespace: the files of a test folder compile together.
namespace tst_xmltv {

using namespace zelvo;
using namespace zelvo::test;

namespace {

// Expected times below are mostly seconds from this instant, which is also where the scanners'
// window starts.
constexpr qint64 kJan1 = 1704067200; // 2024-01-01 00:00 UTC

// Gives the message of a stored exception, which is read by throwing it again. A null pointer
// gives an empty string, and something not derived from std::exception would pass through to the
// caller.
QString errorText(const std::exception_ptr &error)
{
    try {
        if (error)
            std::rethrow_exception(error);
    } catch (const std::exception &e) {
        return QString::fromUtf8(e.what());
    }
    return {};
}

QByteArray gzip(const QByteArray &data)
{
    z_stream z{};
    // Adding 16 to the window bits makes zlib write a gzip header and trailer instead of its own
    // format. The tests need the gzip signature at the front of the data.
    deflateInit2(&z, Z_DEFAULT_COMPRESSION, Z_DEFLATED, 16 + MAX_WBITS, 8, Z_DEFAULT_STRATEGY);
    // deflateBound is the most the stream can take, so one deflate call with Z_FINISH completes it
    // without a loop for more output. The array is cut to the real size afterwards.
    QByteArray out(int(deflateBound(&z, uLong(data.size()))), Qt::Uninitialized);
    z.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(data.data()));
    z.avail_in = uInt(data.size());
    z.next_out = reinterpret_cast<Bytef *>(out.data());
    z.avail_out = uInt(out.size());
    deflate(&z, Z_FINISH);
    out.resize(qsizetype(z.total_out));
    deflateEnd(&z);
    return out;
}

QByteArray readFixture(const QString &name)
{
    QFile file(fixturesDir() + QStringLiteral("/xmltv/") + name);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

QByteArray readFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

// Channel id to "start-stop title" lines, and the alias map, as one text.
QString describe(const XmltvScanner &scanner)
{
    // Times are written relative to kJan1, so a start before the window shows as a negative
    // number. Alias lines come after the programmes, which lets one comparison cover both results
    // of a scan.
    QStringList lines;
    for (auto it = scanner.programmes().cbegin(); it != scanner.programmes().cend(); ++it) {
        for (const XmltvProgramme &p : it.value())
            lines.append(QStringLiteral("%1 %2-%3 %4").arg(it.key()).arg(p.start - kJan1).arg(p.stop - kJan1).arg(p.title));
    }
    for (auto it = scanner.alias().cbegin(); it != scanner.alias().cend(); ++it)
        lines.append(QStringLiteral("alias %1=%2").arg(it.key(), it.value()));
    return lines.join(u'\n');
}

// Scans xml in one piece with a window of two days from kJan1. An id selects a channel directly, a
// name key selects it through a display name. The results are read after close, as in the tests
// that feed a scanner themselves.
XmltvScanner scanWhole(const QString &xml, QSet<QString> ids, QSet<QString> names = {},
                       qsizetype maxText = XmltvScanner::defaultMaxText)
{
    XmltvScanner scanner(kJan1, std::move(ids), std::move(names), kJan1 + 2 * 86400, maxText);
    scanner.add(xml);
    scanner.close();
    return scanner;
}

// An empty stop leaves the attribute out, which is how the tests ask for the assumed length. The
// title goes in as raw XML, so markup characters in it are not escaped.
QString programme(const QString &channel, const QString &start, const QString &stop, const QString &title)
{
    QString tag = QStringLiteral("<programme channel=\"%1\" start=\"%2\"").arg(channel, start);
    if (!stop.isEmpty())
        tag += QStringLiteral(" stop=\"%1\"").arg(stop);
    return tag + QStringLiteral("><title>%1</title></programme>").arg(title);
}

} // namespace

class TestXmltv : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void times_data();
    void times();
    void window();
    void titles_data();
    void titles();
    void attributes_data();
    void attributes();
    void matching();
    void limits();
    void displayNamesAreBounded();
    void chunkSizesGiveOneIndex();
    void gunzip();
    void indexFileAndShortGuide();
    void readSkipsDamagedEntries();

    void fetch_data();
    void fetch();
    void fetchFailuresKeepTheIndex_data();
    void fetchFailuresKeepTheIndex();
    void workerCancels();

private:
    QString indexPath() const { return _dir->filePath(QStringLiteral("epg_index.json")); }
    std::unique_ptr<FakeProvider> _provider;
    std::unique_ptr<QTemporaryDir> _dir;
};

// Runs before each row, so faults set on the provider, its list of requests and files left by one
// row do not reach the next. Port 0 lets the system choose a free port.
void TestXmltv::init()
{
    _provider = std::make_unique<FakeProvider>(fixturesDir() + QStringLiteral("/provider"));
    QVERIFY(_provider->listen(0));
    _dir = std::make_unique<QTemporaryDir>();
    QVERIFY(_dir->isValid());
}

void TestXmltv::cleanup()
{
    _provider.reset();
    _dir.reset();
}

void TestXmltv::times_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<qint64>("expected"); // seconds after 2024-01-01 00:00 UTC; -1: none
    // An offset is subtracted to get UTC: 12:00 at +0300 is 09:00, and 12:00 at -01:30 is 13:30.
    QTest::newRow("offset +0300") << "20240101120000 +0300" << qint64(9 * 3600);
    QTest::newRow("offset -01:30") << "20240101120000 -01:30" << qint64(13 * 3600 + 1800);
    QTest::newRow("no seconds, no zone") << "202401011205" << qint64(12 * 3600 + 300);
    QTest::newRow("blanks and trailing text") << "  20240101120030Z whatever" << qint64(12 * 3600 + 30);
    QTest::newRow("half an offset is none") << "20240101120000 +03" << qint64(12 * 3600);
    // Month 13 of 2023 is January 2024, the instant the column counts from, hence 0.
    QTest::newRow("month 13 carries over") << "20231301000000" << qint64(0);
    QTest::newRow("too short") << "2024010112" << qint64(-1);
    QTest::newRow("not digits") << "2024-01-01 12:00" << qint64(-1);
}

void TestXmltv::times()
{
    QFETCH(QString, text);
    QFETCH(qint64, expected);
    const std::optional<qint64> parsed = parseXmltvTime(text);
    if (expected < 0)
        QVERIFY(!parsed);
    else
        QCOMPARE(parsed, std::optional<qint64>(kJan1 + expected));
}

// A programme is kept if it stops after the window start and starts before the window end. A stop
// at exactly 00:00 is out; a stop at 00:01 is in and keeps its early start of -1800. Without a
// stop 30 minutes are assumed, so a start of 32400 ends at 34200. The output is ordered by start,
// not by position in the XML.
void TestXmltv::window()
{
    // Window: from 01-01 00:00 to 01-03 00:00 UTC.
    const QString xml = programme("a", "20231231230000", "20240101000000", "ends at the window start")
        + programme("a", "20231231233000", "20240101000100", "ends just inside")
        + programme("a", "20240103000000", "20240103010000", "starts at the window end")
        + programme("a", "20240102235900", "", "starts just before the end")
        + programme("a", "20240101120000 +0300", "", "no stop");
    QCOMPARE(describe(scanWhole(xml, {"a"})),
             QStringLiteral("a -1800-60 ends just inside\n"
                            "a 32400-34200 no stop\n"
                            "a 172740-174540 starts just before the end"));
}

void TestXmltv::titles_data()
{
    QTest::addColumn<QString>("titles"); // the programme's inner text
    QTest::addColumn<QString>("expected"); // empty: not kept
    QTest::newRow("CDATA keeps references") << "<title><![CDATA[a &lt; b & c]]></title>" << "a &lt; b & c";
    QTest::newRow("references") << "<title>R&amp;B &#39;x&#39; &#x263A;</title>" << "R&B 'x' \u263A";
    QTest::newRow("named HTML entity stays") << "<title>a&nbsp;b</title>" << "a&nbsp;b";
    // Code 0 and 0x110000, one past the last Unicode code point, name no usable character, so the
    // reference vanishes and the text around it closes up.
    QTest::newRow("out of range removed") << "<title>a&#0;b&#x110000;c</title>" << "abc";
    QTest::newRow("markup dropped, text kept") << "<title>Big <b>Show</b></title>" << "Big Show";
    QTest::newRow("first title wins") << "<title>One</title><title>Two</title>" << "One";
    QTest::newRow("empty title") << "<title>  </title>" << "";
    // The first title element decides even if it is empty, so the programme is dropped instead of
    // taking the second title.
    QTest::newRow("empty first title") << "<title></title><title>Two</title>" << "";
    QTest::newRow("self-closing title") << "<title/>" << "";
    QTest::newRow("trimmed") << "<title>\n  Late News \n</title>" << "Late News";
}

void TestXmltv::titles()
{
    QFETCH(QString, titles);
    QFETCH(QString, expected);
    const QString xml = QStringLiteral("<programme channel=\"a\" start=\"20240101100000\">%1</programme>").arg(titles);
    const XmltvScanner scanner = scanWhole(xml, {"a"});
    if (expected.isEmpty()) {
        QVERIFY(scanner.programmes().isEmpty());
    } else {
        QCOMPARE(scanner.programmes().value("a").size(), 1);
        QCOMPARE(scanner.programmes().value("a").first().title, expected);
    }
}

void TestXmltv::attributes_data()
{
    QTest::addColumn<QString>("attrs"); // of a programme starting 2024-01-01 10:00
    QTest::addColumn<bool>("kept");     // whether its channel reads as "a"
    QTest::newRow("single quotes, blanks") << "channel = 'a' start='20240101100000'" << true;
    // Ids are compared trimmed and in lower case, so " A " matches a, and attribute names are
    // found in either case.
    QTest::newRow("upper-case names") << "CHANNEL=\" A \" START=\"20240101100000\"" << true;
    QTest::newRow("unquoted value not read") << "channel=a start=\"20240101100000\"" << false;
    QTest::newRow("later one replaces") << "channel=\"x\" channel=\"a\" start=\"20240101100000\"" << true;
    // An attribute name must match as a whole. This programme has no channel attribute, only one
    // whose name ends in the same letters, and is not kept.
    QTest::newRow("longer name") << "xchannel=\"a\" start=\"20240101100000\"" << false;
    QTest::newRow("dashed name") << "data-channel=\"x\" channel=\"a\" start=\"20240101100000\"" << true;
    QTest::newRow("reference in value") << "channel=\"&#97;\" start=\"20240101100000\"" << true;
    QTest::newRow("unclosed quote") << "start=\"20240101100000\" channel=\"a" << false;
}

void TestXmltv::attributes()
{
    QFETCH(QString, attrs);
    QFETCH(bool, kept);
    const QString xml = QStringLiteral("<programme %1><title>T</title></programme>").arg(attrs);
    QCOMPARE(scanWhole(xml, {"a"}).programmes().value("a").size(), kept ? 1 : 0);
}

void TestXmltv::matching()
{
    // Sport Arena HD and Sport Arena both match this key, since the quality mark does not count,
    // so both channels are taken and the alias points to the first. A match by name takes effect
    // from the channel element on, which is why the programme before it is lost. Of two programmes
    // with the same start the first stays.
    const QString key = guideNameKey(u"Sport Arena HD");
    QVERIFY(!key.isEmpty());
    const QString xml =
        // Comes before its channel element: not taken.
        programme("by.name", "20240101050000", "20240101060000", "too early")
        + QStringLiteral("<channel id=\" By.Name \"><display-name>Sport Arena HD</display-name></channel>")
        + QStringLiteral("<channel id=\"second\"><display-name>Sport Arena</display-name></channel>")
        + QStringLiteral("<channel id=\"no.match\"><display-name>Other</display-name></channel>")
        + programme("by.name", "20240101060000", "20240101070000", "by name")
        + programme("second", "20240101060000", "20240101070000", "second by name")
        + programme("no.match", "20240101060000", "20240101070000", "not wanted")
        // A wanted id needs no channel element.
        + programme("by.id", "20240101060000", "20240101070000", "by id")
        + programme("by.id", "20240101060000", "20240101063000", "same start");
    const XmltvScanner scanner = scanWhole(xml, {"by.id"}, {key});
    QCOMPARE(describe(scanner), QStringLiteral("by.id 21600-25200 by id\n"
                                               "by.name 21600-25200 by name\n"
                                               "second 21600-25200 second by name\n"
                                               "alias %1=by.name").arg(key));
}

void TestXmltv::limits()
{
    // A title over the limit is cut there.
    XmltvScanner cut = scanWhole(programme("a", "20240101100000", "", QString(40, u'x')), {"a"}, {}, 16);
    QCOMPARE(cut.programmes().value("a").first().title, QString(16, u'x'));

    // Unfinished markup past the carry limit is dropped and the scan goes on.
    XmltvScanner scanner(kJan1, {"a"}, {}, kJan1 + 86400);
    scanner.add(u"<!-- never closed ");
    const QString filler(64 * 1024, u'-');
    for (int i = 0; i < 20; ++i)
        scanner.add(filler);
    scanner.add(QStringLiteral("> ") + programme("a", "20240101100000", "", "after"));
    scanner.close();
    QCOMPARE(scanner.programmes().value("a").size(), 1);
}

// A hostile guide gives one channel an endless run of display names: the
// scanner keeps only what can match, not every name it read. The wanted
// name still matches after the flood.
void TestXmltv::displayNamesAreBounded()
{
    const QString key = guideNameKey(u"Sport Arena HD");
    XmltvScanner scanner(kJan1, {}, {key}, kJan1 + 86400);
    scanner.add(u"<channel id=\"flood\">");
    const QString name = QStringLiteral("<display-name>%1</display-name>").arg(QString(2000, u'n'));
    // Measured after the name is built, so the growth is mainly what the scanner keeps. Resident
    // memory is a rough measure, which is why the bound of 8 MB leaves room above zero and still
    // lies well below 32 MB.
    const qint64 before = test::residentKb() * 1024;
    QVERIFY(before > 0);
    // 8,000 names of 2,000 characters: 32 MB if they were all kept.
    for (int i = 0; i < 8'000; ++i)
        scanner.add(name);
    const qint64 grown = test::residentKb() * 1024 - before;
    QVERIFY2(grown < 8 * 1024 * 1024, qPrintable(QStringLiteral("grew by %1 kB").arg(grown >> 10)));
    // The channel is still open here, so a match at its last name selects it for the programme
    // that follows. Without a stop that one runs from 36000 to 37800.
    scanner.add(QStringLiteral("<display-name>Sport Arena HD</display-name></channel>")
                + programme("flood", "20240101100000", "", "kept"));
    scanner.close();
    QCOMPARE(describe(scanner), QStringLiteral("flood 36000-37800 kept\nalias %1=flood").arg(key));
}

// The result of one whole scan is the reference. Feeding the same bytes in pieces of 1 to 64 cuts
// through tags, references and multi-byte characters, and neither the programmes nor the written
// index may change.
void TestXmltv::chunkSizesGiveOneIndex()
{
    const QByteArray bytes = readFixture(QStringLiteral("chunks.xml"));
    QVERIFY(!bytes.isEmpty());
    const QSet<QString> ids{"news.one"};
    const QSet<QString> names{guideNameKey(u"Spor İki")};
    const XmltvScanner whole = scanWhole(QString::fromUtf8(bytes), ids, names);
    const QString expected = describe(whole);
    QCOMPARE(expected, QStringLiteral("news.one 21600-25200 Sabah Haberleri — Güneş ☀\n"
                                      "news.one 25200-27000 Tom & Jerry <3 &lt;\n"
                                      "sport.two 28800-32400 Maç ⚽ 'Canlı' özet\n"
                                      "sport.two 32400-36000 Gece 🌙 yayını\n"
                                      "alias %1=sport.two").arg(*names.begin()));
    writeXmltvIndex(whole, indexPath(), 7, QStringLiteral("http://h/g.xml"));
    const QJsonObject wholeIndex = QJsonDocument::fromJson(readFile(indexPath())).object();

    for (int size = 1; size <= 64; ++size) {
        XmltvScanner scanner(kJan1, ids, names, kJan1 + 2 * 86400);
        // Holds back the bytes of a character cut by a piece until the rest arrives, so the
        // scanner gets whole characters. finish comes before close, or what is still held would
        // not reach the scanner in time.
        Utf8Chunks decoder;
        for (qsizetype at = 0; at < bytes.size(); at += size)
            scanner.add(decoder.decode(bytes.mid(at, size)));
        scanner.add(decoder.finish());
        scanner.close();
        QCOMPARE(describe(scanner), expected);
        writeXmltvIndex(scanner, indexPath(), 7, QStringLiteral("http://h/g.xml"));
        QJsonObject index = QJsonDocument::fromJson(readFile(indexPath())).object();
        // The at field is the time of writing and may differ between the two files, so it is taken
        // over before comparing.
        index.insert(QStringLiteral("at"), wholeIndex.value(QStringLiteral("at")));
        QCOMPARE(index, wholeIndex);
    }
}

void TestXmltv::gunzip()
{
    const QByteArray xml = readFixture(QStringLiteral("chunks.xml"));
    const QByteArray packed = gzip(xml);
    // Feeds the input to a GunzipStream in pieces and returns what comes out. The last piece may
    // be shorter, hence the min. An exception from push or finish goes on to the caller, which the
    // failing cases below rely on.
    const auto through = [](const QByteArray &in, bool nameSaysGzip, int piece) {
        QByteArray out;
        GunzipStream stream(nameSaysGzip, [&out](QByteArrayView bytes) { out.append(bytes); });
        for (qsizetype at = 0; at < in.size(); at += piece)
            stream.push(QByteArrayView(in).sliced(at, std::min<qsizetype>(piece, in.size() - at)));
        stream.finish();
        return out;
    };
    // The signature decides, whatever the name says.
    QCOMPARE(through(packed, false, 4096), xml);
    QCOMPARE(through(xml, true, 4096), xml);
    // Pieces start at 2 because the gzip signature is two bytes long and a shorter first piece
    // cannot show it. The sizes 2, 9, 16 and so on up to 58 let the border between the two members
    // fall at different places in a piece.
    for (int piece = 2; piece <= 64; piece += 7)
        QCOMPARE(through(packed + packed, false, piece), xml + xml); // two members
    // A first piece of one byte leaves it to the name.
    QCOMPARE(through(xml, false, 1), xml);
    // Half a stream has no proper end, and that has to be an error: otherwise a broken download
    // would pass as a short guide.
    QVERIFY_THROWS_EXCEPTION(std::runtime_error, through(packed.left(packed.size() / 2), false, 4096));
    // Without a file name the gzip header takes ten bytes, so positions 20 and 21 hit compressed
    // data and not the signature.
    QByteArray broken = packed;
    broken[20] = char(broken[20] ^ 0x55);
    broken[21] = char(broken[21] ^ 0x55);
    QVERIFY_THROWS_EXCEPTION(std::runtime_error, through(broken, false, 4096));
}

void TestXmltv::indexFileAndShortGuide()
{
    const qint64 nine = kJan1 + 9 * 3600;
    const QString xml = QStringLiteral("<channel id=\"c1\"><display-name>Kanal Bir</display-name></channel>")
        + programme("c1", "20240101090000", "20240101100000", "Nine")
        + programme("c1", "20240101110000", "20240101120000", "Eleven")
        + programme("c1", "20240101100000", "20240101110000", "Ten \"quoted\" \\ ☺");
    const QString key = guideNameKey(u"Kanal Bir");
    const XmltvScanner scanner = scanWhole(xml, {}, {key});
    QCOMPARE(writeXmltvIndex(scanner, indexPath(), -42, QStringLiteral("http://h/g.xml")), qint64(3));
    QVERIFY(!QFile::exists(indexPath() + QStringLiteral(".tmp")));
    // The mask removes the owner bits, which Qt reports beside the user bits, and leaves those for
    // user, group and others. The file must be readable and writable for the user alone.
    QCOMPARE(QFile::permissions(indexPath()) & 0x0777, QFile::ReadUser | QFile::WriteUser);
    const QByteArray text = readFile(indexPath());
    QVERIFY2(text.startsWith("{\"v\":1,\"at\":"), text.constData());
    QVERIFY(text.contains("\"src\":\"http://h/g.xml\",\"key\":-42,\"ch\":{\"c1\":[[" + QByteArray::number(nine)));

    const std::optional<XmltvGuide> guide = XmltvGuide::read(indexPath());
    QVERIFY(guide);
    QCOMPARE(guide->src(), std::optional<QString>("http://h/g.xml"));
    QCOMPARE(guide->key(), std::optional<qint64>(-42));
    QVERIFY(qAbs(guide->at().secsTo(QDateTime::currentDateTime())) < 60);

    // At 10:15 with limit 2: the programme on air and the next; an unknown
    // id falls back to the alias of the name key.
    const QDateTime quarterPastTen = QDateTime::fromSecsSinceEpoch(kJan1 + 10 * 3600 + 900);
    // Ten runs from 10:00 to 11:00 and is on air at 10:15, so it comes first and Eleven second;
    // Nine is over. Titles come as Base64 of their UTF-8 text and timestamps as strings of
    // seconds.
    const QList<QJsonObject> entries = guide->shortEpg(QStringLiteral("missing"), 2, key, quarterPastTen);
    QCOMPARE(entries.size(), 2);
    QCOMPARE(entries.at(0).value("title").toString(), QString::fromLatin1(QStringLiteral("Ten \"quoted\" \\ ☺").toUtf8().toBase64()));
    QCOMPARE(entries.at(0).value("start_timestamp").toString(), QString::number(nine + 3600));
    QCOMPARE(entries.at(1).value("stop_timestamp").toString(), QString::number(nine + 3 * 3600));
    QCOMPARE(guide->shortEpg(QStringLiteral("c1"), 24, {}, quarterPastTen).size(), 2);
    QVERIFY(guide->shortEpg(std::nullopt, 2, QStringLiteral("nope"), quarterPastTen).isEmpty());
    // 12:00 is the stop of the last programme, and a programme is over at its stop, so nothing is
    // left.
    QVERIFY(guide->shortEpg(QStringLiteral("c1"), 2, {}, QDateTime::fromSecsSinceEpoch(nine + 3 * 3600)).isEmpty());

    // The second index replaces the first through the program's one
    // replace: where the platform refuses it, the write fails and the
    // first index stays whole.
    const QByteArray first = readFile(indexPath());
    const QString path = indexPath();
    // The hook stays in force until it is replaced, so it has to be taken out before the last
    // write, which would fail otherwise. It refuses the index path alone.
    setReplaceFailureForTest([path](const QString &target) { return target == path; });
    QVERIFY_THROWS_EXCEPTION(std::runtime_error, writeXmltvIndex(scanner, path, 7, QStringLiteral("http://h/g.xml")));
    setReplaceFailureForTest(nullptr);
    QCOMPARE(readFile(path), first);
    QCOMPARE(QDir(_dir->path()).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("epg_index.json")});
    QCOMPARE(writeXmltvIndex(scanner, path, 7, QStringLiteral("http://h/g.xml")), qint64(3));
    QCOMPARE(XmltvGuide::read(path)->key(), std::optional<qint64>(7));
}

void TestXmltv::readSkipsDamagedEntries()
{
    const auto write = [this](const QByteArray &text) {
        QFile file(indexPath());
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(text);
    };
    // In b, [1,2,"ok"] is kept and [3,4,5,6] is read with 5 as its title and the 6 ignored.
    // Entries that are too short, have a start given as text or with a fraction, or are no array
    // are skipped. Channel a is not a list and is left out, while the empty c stays. A src or key
    // of the wrong type reads as absent, and an unreadable time falls back to the epoch.
    write(R"({"v":1,"at":"x","src":5,"key":1.5,"ch":{"a":"text","b":[[1,2],[1,2,"ok"],["1",2,"s"],[3,4,5,6],[5.5,6,"r"],7],"c":[]},"alias":{"k":"b","n":3}})");
    const std::optional<XmltvGuide> guide = XmltvGuide::read(indexPath());
    QVERIFY(guide);
    QCOMPARE(guide->at().toMSecsSinceEpoch(), qint64(0));
    QVERIFY(!guide->src());
    QVERIFY(!guide->key());
    QVERIFY(!guide->programmes().contains("a"));
    const QList<XmltvProgramme> expected{{1, 2, "ok"}, {3, 4, "5"}};
    QCOMPARE(guide->programmes().value("b"), expected);
    QVERIFY(guide->programmes().contains("c"));
    QCOMPARE(guide->alias().value("n"), QStringLiteral("3"));

    // Damage to single entries is survived, but text that is not JSON, JSON that is not an object
    // and a missing file give no guide at all.
    write("not json");
    QVERIFY(!XmltvGuide::read(indexPath()));
    write("[1,2]");
    QVERIFY(!XmltvGuide::read(indexPath()));
    QVERIFY(!XmltvGuide::read(_dir->filePath("missing.json")));
}

// The rows differ in how the guide is packed on its way and in the name it is asked for. The same
// index must come out of all four.
void TestXmltv::fetch_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<int>("mode");
    QTest::newRow("plain") << "/guide.xml" << int(FakeProvider::GuideGzip::Off);
    QTest::newRow("gzip under .xml") << "/guide.xml" << int(FakeProvider::GuideGzip::Body);
    QTest::newRow("content encoding") << "/guide.xml" << int(FakeProvider::GuideGzip::ContentEncoding);
    QTest::newRow(".gz") << "/guide.xml.gz" << int(FakeProvider::GuideGzip::Off);
}

void TestXmltv::fetch()
{
    QFETCH(QString, path);
    QFETCH(int, mode);
    _provider->setGuideGzip(FakeProvider::GuideGzip(mode));
    const QString url = _provider->baseUrl() + path;
    const QString key = guideNameKey(u"TR: TRT 1 HD");
    const Settled<qint64> result = run(fetchXmltv({"bbc1.uk"}, 99, {key}, indexPath(), url, "Guide Agent/2"));
    QVERIFY2(!result.error, qPrintable(errorText(result.error)));
    // Three programmes of bbc1.uk, wanted by id, and two of trt1.tr, found through the name key.
    QCOMPARE(*result.value, qint64(5));

    const std::optional<XmltvGuide> guide = XmltvGuide::read(indexPath());
    QVERIFY(guide);
    QCOMPARE(guide->src(), std::optional<QString>(url));
    QCOMPARE(guide->key(), std::optional<qint64>(99));
    QCOMPARE(guide->alias().value(key), QStringLiteral("trt1.tr"));
    QStringList titles;
    for (const QString channel : {"bbc1.uk", "trt1.tr"}) {
        for (const XmltvProgramme &p : guide->programmes().value(channel))
            titles.append(p.title);
    }
    QCOMPARE(titles, QStringList({"Evening News", "Tom & Jerry", "Late Film: R&B Nights", "Ana Haber Bülteni",
                                  "Gönül Dağı"}));
    const HttpRequest request = _provider->requests().last();
    QCOMPARE(request.header("user-agent"), QByteArray("Guide Agent/2"));
    // With these headers a server could answer 304 without a body. Their absence means that the
    // fetch asks for the whole guide.
    QVERIFY(!request.hasHeader("if-none-match") && !request.hasHeader("if-modified-since"));
}

void TestXmltv::fetchFailuresKeepTheIndex_data()
{
    QTest::addColumn<QString>("fault");
    QTest::addColumn<QString>("error");
    QTest::newRow("status") << "status" << "XMLTV HTTP 500";
    QTest::newRow("too large") << "size" << "too large";
    QTest::newRow("too long") << "duration" << "took too long";
    QTest::newRow("stalled") << "stall" << "stopped sending";
    QTest::newRow("scheme") << "scheme" << "Unsupported scheme";
}

void TestXmltv::fetchFailuresKeepTheIndex()
{
    QFETCH(QString, fault);
    QFETCH(QString, error);
    {
        QFile old(indexPath());
        QVERIFY(old.open(QIODevice::WriteOnly));
        old.write("old index");
    }
    XmltvLimits limits;
    QString url = _provider->baseUrl() + QStringLiteral("/guide.xml");
    if (fault == "status")
        _provider->setStatus("/guide.xml", 500);
    if (fault == "size")
        limits.maxDecompressedBytes = 200;
    // The same stall serves two rows. Here the limit for the whole fetch is lowered to 400 ms; in
    // the stall row the wait for the next chunk is lowered to 300 ms, and the message tells which
    // limit took effect.
    if (fault == "duration") {
        _provider->setStallAfter("/guide.xml", 100);
        limits.maxFetchMs = 400;
    }
    if (fault == "stall") {
        _provider->setStallAfter("/guide.xml", 100);
        limits.chunkTimeoutMs = 300;
    }
    // The address points at a file that exists, so the error has to come from the scheme and not
    // from a failed open.
    if (fault == "scheme")
        url = QStringLiteral("file://") + indexPath();
    QElapsedTimer timer;
    timer.start();
    const Settled<qint64> result = run(fetchXmltv({"bbc1.uk"}, 1, {}, indexPath(), url, "UA", limits));
    QVERIFY(!result.value);
    QVERIFY2(errorText(result.error).contains(error), qPrintable(errorText(result.error)));
    QVERIFY(timer.elapsed() < 5000);
    QCOMPARE(readFile(indexPath()), QByteArray("old index"));
    QVERIFY(!QFile::exists(indexPath() + ".tmp"));
}

void TestXmltv::workerCancels()
{
    XmltvJob job;
    job.url = _provider->baseUrl() + QStringLiteral("/guide.xml");
    job.indexPath = indexPath();
    job.ids = {"bbc1.uk"};
    job.userAgent = "UA";
    {
        // The worker starts on construction, without a separate start call. The block destroys it
        // before the second worker uses the same index path.
        XmltvWorker worker(job);
        // The provider answers from this thread: wait with its events running.
        QTRY_VERIFY(worker.result().isFinished());
        QVERIFY(worker.result().result());
        QVERIFY(QFile::exists(indexPath()));
    }
    QFile::remove(indexPath());
    _provider->setStallAfter("/guide.xml", 100);
    XmltvWorker worker(job);
    // Waits until the request is open at the provider, so that cancel meets a fetch under way and
    // not one that has yet to start.
    QTRY_VERIFY(_provider->activeCount("/guide.xml") == 1);
    QElapsedTimer timer;
    timer.start();
    worker.cancel();
    QTRY_VERIFY_WITH_TIMEOUT(worker.result().isFinished(), 2000);
    QVERIFY(timer.elapsed() < 2000);
    // A cancelled job still finishes its future, with false, so code waiting for the result is not
    // left hanging.
    QVERIFY(!worker.result().result());
    QVERIFY(!QFile::exists(indexPath()));
}

ZELVO_TEST_MAIN(TestXmltv)

#include "tst_xmltv.moc"
} // namespace tst_xmltv
