/*
 * Checks how JSON values turn into text, integers, picture addresses, category ids and ratings,
 * and how lists of entries are read from a document. Most checks are tables: a slot ending in
 * _data fills rows of JSON and expected result, and the slot of the same name runs once per row.
 * Two small holders parse a snippet and keep its parser alive beside the value under test. The
 * list checks put the same bytes through a whole-document read, a padded-buffer read and a
 * piecewise stream, and expect the same names from each. Bytes that are not UTF-8 and paths that
 * exist but cannot be read must throw, while broken JSON must give no entries.
 */
#include "data/catalog/catalogbuild.h"
#include "data/catalog/listfiles.h"
#include "data/catalog/liststream.h"
#include "support/testenv.h"
#include "support/testmain.h"

#include <QFile>
#include <QtTest>
#include <limits>

// Its own namespace: the files of a test folder compile together.
namespace tst_listfiles {

using namespace zelvo;

namespace {

// The first item of a JSON array text, as one field.
class OneValue {
public:
    // Leaves _value pointing into memory that _parser owns, so the field is good only as long as
    // this object lives. A snippet that does not parse ends the whole test run through qFatal.
    explicit OneValue(const QByteArray &json)
    {
        // The brackets let a bare scalar be parsed as an array item: 42 becomes [42]. The true
        // passed to parse lets simdjson copy the text into a padded buffer of its own, so this
        // local array may go away afterwards.
        const QByteArray array = "[" + json + "]";
        simdjson::dom::element root;
        if (_parser.parse(array.constData(), size_t(array.size()), true).get(root))
            qFatal("bad test JSON: %s", array.constData());
        // value() throws when there is no item 0, so an empty snippet, which becomes [], cannot be
        // used here.
        _value = root.get_array().at(0).value();
    }
    const Field &field() const { return _value; }

private:
    // Owns the parsed document behind _value. The parser cannot be copied, and so neither can
    // OneValue.
    simdjson::dom::parser _parser;
    Field _value;
};

// One entry object, with its fields picked.
class OneEntry {
public:
    // Here the snippet itself must be an object: nothing is wrapped around it, and value() below
    // throws for any other type.
    explicit OneEntry(const QByteArray &json)
    {
        simdjson::dom::element root;
        if (_parser.parse(json.constData(), size_t(json.size()), true).get(root))
            qFatal("bad test JSON: %s", json.constData());
        // The fields can be picked only once the parse has succeeded, hence an optional that is
        // filled here and not in an initializer.
        _fields.emplace(root.get_object().value());
    }
    const EntryFields &fields() const { return *_fields; }

private:
    simdjson::dom::parser _parser;
    std::optional<EntryFields> _fields;
};

// QVERIFY and QCOMPARE return from this helper only. After a failed write the calling test still
// runs on, though it is already marked as failed.
void writeFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    QCOMPARE(file.write(bytes), bytes.size());
}

} // namespace

// Qt Test runs the private slots in the order they are declared. The moc output is included inside
// the same namespace at the end, so that its code finds this class by its plain name.
class TestListFiles : public QObject {
    Q_OBJECT

private slots:
    void textRule_data()
    {
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<QString>("text");
        QTest::newRow("string unchanged") << QByteArray(R"(" a b ")") << " a b ";
        QTest::newRow("unicode string") << QByteArray(R"("Türkçe \u00e7")") << u"Türkçe ç"_qs;
        QTest::newRow("integer") << QByteArray("42") << "42";
        QTest::newRow("negative integer") << QByteArray("-7") << "-7";
        // This is 2^64 - 1, which fits only an unsigned 64-bit integer. It must come out digit for
        // digit, neither negative nor rounded through a double.
        QTest::newRow("beyond int64") << QByteArray("18446744073709551615") << "18446744073709551615";
        QTest::newRow("real") << QByteArray("42.9") << "42.9";
        QTest::newRow("integral real keeps .0") << QByteArray("7.0") << "7.0";
        // A number with an exponent is a real in JSON even when its value is whole, so it gets the
        // same .0 as 7.0 does.
        QTest::newRow("real written with exponent") << QByteArray("1e2") << "100.0";
        QTest::newRow("negative zero") << QByteArray("-0.0") << "-0.0";
        // This row and the next pin the form of exponents: a plus sign for large values, and no
        // padding zero for small ones (e-7, not e-07).
        QTest::newRow("huge real") << QByteArray("1e21") << "1e+21";
        QTest::newRow("tiny real") << QByteArray("1.5e-7") << "1.5e-7";
        QTest::newRow("true") << QByteArray("true") << "true";
        QTest::newRow("false") << QByteArray("false") << "false";
        // Null reads as empty text, the same result as for a missing field, which textRule checks
        // after each row.
        QTest::newRow("null") << QByteArray("null") << "";
        QTest::newRow("array minified") << QByteArray(R"([ 1, "a" ])") << R"([1,"a"])";
        QTest::newRow("object minified") << QByteArray(R"({ "k" : [ ] })") << R"({"k":[]})";
    }
    void textRule()
    {
        QFETCH(QByteArray, json);
        QFETCH(QString, text);
        OneValue value(json);
        QCOMPARE(_s(value.field()), text);
        QCOMPARE(_s(Field()), QString()); // missing
    }

    // Numbers lose their fraction, while text counts only when, after trimming, it is one whole
    // integer with at most one sign. What cannot be read as an integer gives 0, not an error.
    void integerRule_data()
    {
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<qint64>("value");
        QTest::newRow("integer") << QByteArray("42") << qint64(42);
        QTest::newRow("text with spaces") << QByteArray(R"(" 42 ")") << qint64(42);
        QTest::newRow("real truncated") << QByteArray("42.9") << qint64(42);
        QTest::newRow("negative real toward zero") << QByteArray("-42.9") << qint64(-42);
        QTest::newRow("letters") << QByteArray(R"("abc")") << qint64(0);
        QTest::newRow("true") << QByteArray("true") << qint64(0);
        QTest::newRow("null") << QByteArray("null") << qint64(0);
        QTest::newRow("plus sign") << QByteArray(R"("+5")") << qint64(5);
        QTest::newRow("minus sign") << QByteArray(R"("-3")") << qint64(-3);
        QTest::newRow("two signs") << QByteArray(R"("+-5")") << qint64(0);
        // The fraction is dropped from the number 42.9 but not from the text "42.0", which is no
        // integer and gives 0.
        QTest::newRow("text with fraction") << QByteArray(R"("42.0")") << qint64(0);
        QTest::newRow("empty text") << QByteArray(R"("")") << qint64(0);
        // One more than the largest qint64. Integers out of range give 0, in text here and as a
        // bare number in the next row, whereas a real out of range is clamped to the limit.
        QTest::newRow("text beyond int64") << QByteArray(R"("9223372036854775808")") << qint64(0);
        QTest::newRow("unsigned beyond int64") << QByteArray("18446744073709551615") << qint64(0);
        QTest::newRow("real beyond int64 clamps")
            << QByteArray("1e300") << std::numeric_limits<qint64>::max();
        QTest::newRow("array") << QByteArray("[5]") << qint64(0);
    }
    void integerRule()
    {
        QFETCH(QByteArray, json);
        QFETCH(qint64, value);
        OneValue field(json);
        QCOMPARE(_int(field.field()), value);
    }

    // A picture is text that, once trimmed, is an http or https address. Other schemes, relative
    // paths, blanks and values that are not text give no picture.
    void pictureRule_data()
    {
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<QString>("picture"); // empty: absent
        QTest::newRow("trimmed") << QByteArray("\"  http://img.test/a.png \"") << "http://img.test/a.png";
        QTest::newRow("https") << QByteArray("\"https://img.test/b.jpg\"") << "https://img.test/b.jpg";
        QTest::newRow("ftp") << QByteArray("\"ftp://img.test/a.png\"") << "";
        QTest::newRow("relative path") << QByteArray(R"("/images/a.png")") << "";
        QTest::newRow("empty") << QByteArray(R"("   ")") << "";
        QTest::newRow("number") << QByteArray("5") << "";
        QTest::newRow("null") << QByteArray("null") << "";
    }
    void pictureRule()
    {
        QFETCH(QByteArray, json);
        QFETCH(QString, picture);
        OneValue value(json);
        const std::optional<QString> result = _img(value.field());
        // Compares presence first. A mismatch returns here, so the text is compared only when both
        // sides have one.
        QCOMPARE(result.has_value(), !picture.isEmpty());
        if (result)
            QCOMPARE(*result, picture);
    }

    void categoryIdsRule_data()
    {
        QTest::addColumn<QByteArray>("entry");
        QTest::addColumn<QStringList>("ids");
        // Order is category_id, then the list as written. Traced: 7 becomes "7", the list's "7" is
        // a repeat, "9" is new, "" is dropped and the last "9" is a repeat, leaving 7 and 9.
        QTest::newRow("number and texts, repeats and empties dropped")
            << QByteArray(R"({"category_id": 7, "category_ids": ["7", "9", "", "9"]})")
            << QStringList{"7", "9"};
        QTest::newRow("list only") << QByteArray(R"({"category_id": "", "category_ids": [3, 4]})")
                                   << QStringList{"3", "4"};
        // Text where the list should be is ignored as a whole; its "5" is not taken as a single
        // id.
        QTest::newRow("list not an array") << QByteArray(R"({"category_id": "2", "category_ids": "5"})")
                                           << QStringList{"2"};
        QTest::newRow("null id") << QByteArray(R"({"category_id": null})") << QStringList{};
        QTest::newRow("none") << QByteArray(R"({"name": "x"})") << QStringList{};
    }
    void categoryIdsRule()
    {
        QFETCH(QByteArray, entry);
        QFETCH(QStringList, ids);
        OneEntry fields(entry);
        QCOMPARE(_catIds(fields.fields()), ids);
        // Passing a pool must not change which ids come out or their order.
        TextPool pool;
        QCOMPARE(_catIds(fields.fields(), &pool), ids);
    }

    // The rating field comes first; rating_5based, doubled, steps in when the first is missing,
    // zero or unparsable. The result is held between 0 and 10.
    void ratingRule_data()
    {
        QTest::addColumn<QByteArray>("entry");
        QTest::addColumn<double>("rating");
        QTest::newRow("decimal comma") << QByteArray(R"({"rating": "7,5"})") << 7.5;
        QTest::newRow("number") << QByteArray(R"({"rating": 6.2})") << 6.2;
        QTest::newRow("five-based doubled") << QByteArray(R"({"rating_5based": 4})") << 8.0;
        // The text "0" counts as no rating, so 3.5 * 2 = 7.0 is used.
        QTest::newRow("zero falls back") << QByteArray(R"({"rating": "0", "rating_5based": "3.5"})") << 7.0;
        QTest::newRow("unparsable falls back") << QByteArray(R"({"rating": "n/a", "rating_5based": 2})") << 4.0;
        QTest::newRow("clamped to 10") << QByteArray(R"({"rating": 12})") << 10.0;
        // The clamp comes after the doubling: 6 * 2 = 12, which is cut to 10.
        QTest::newRow("doubled clamped") << QByteArray(R"({"rating_5based": 6})") << 10.0;
        QTest::newRow("negative") << QByteArray(R"({"rating": -3, "rating_5based": -1})") << 0.0;
        // Unlike "n/a" above, "NaN" does not fall back: the result is 0, not 4 * 2 = 8.
        QTest::newRow("not a number") << QByteArray(R"({"rating": "NaN", "rating_5based": 4})") << 0.0;
        QTest::newRow("spaces") << QByteArray(R"({"rating": " 8.1 "})") << 8.1;
        QTest::newRow("none") << QByteArray(R"({})") << 0.0;
    }
    void ratingRule()
    {
        QFETCH(QByteArray, entry);
        QFETCH(double, rating);
        OneEntry fields(entry);
        // QCOMPARE allows doubles a tiny relative difference, so 8.1 need not match bit for bit.
        // Against 0.0 that tolerance vanishes and the value must be exactly zero.
        QCOMPARE(_rating(fields.fields()), rating);
    }

    // A document with a fault anywhere is expected to give no names at all, even when good entries
    // come before the fault.
    void documentShapes_data()
    {
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<QStringList>("names"); // "name" of each entry in order
        QTest::newRow("array") << QByteArray(R"([{"name":"a"}, 5, "x", null, [1], {"name":"b"}])")
                               << QStringList{"a", "b"};
        // Entries come in the order of the text, not sorted by key: "20" stays ahead of "3". The
        // value 7 is no object and is skipped.
        QTest::newRow("object keyed by id")
            << QByteArray(R"({"20": {"name":"a"}, "3": {"name":"b"}, "9": 7})") << QStringList{"a", "b"};
        QTest::newRow("invalid JSON") << QByteArray(R"([{"name":"a"},)") << QStringList{};
        QTest::newRow("top level number") << QByteArray("42") << QStringList{};
        QTest::newRow("empty text") << QByteArray() << QStringList{};
        // faults after the first entries: the stream has handed some out
        QTest::newRow("bad value in a later entry")
            << QByteArray(R"([{"name":"a"}, {"name": tru}])") << QStringList{};
        QTest::newRow("bad item that is no object")
            << QByteArray(R"([{"name":"a"}, nul, {"name":"b"}])") << QStringList{};
        QTest::newRow("missing comma") << QByteArray(R"([{"name":"a"} {"name":"b"}])") << QStringList{};
        QTest::newRow("trailing comma") << QByteArray(R"([{"name":"a"},])") << QStringList{};
        QTest::newRow("text after the list") << QByteArray(R"([{"name":"a"}] x)") << QStringList{};
        QTest::newRow("bad value in an object list")
            << QByteArray(R"({"1": {"name":"a"}, "2": {"name": 01}})") << QStringList{};
        // Within one entry the later of two equal keys wins, giving "b". In the outer object both
        // entries under "1" are kept, so "c" follows.
        QTest::newRow("repeated id and key") << QByteArray(R"({"1": {"name":"a","name":"b"}, "1": {"name":"c"}})")
                                             << QStringList{"b", "c"};
        QTest::newRow("nested entries and escapes")
            << QByteArray(R"([{"x":{"name":"no"},"name":"\u00e7\/"},[{"name":"no"}]])") << QStringList{u"ç/"_qs};
        // a list is cut into its items by strings and brackets: texts that
        // hold them, and lists whose brackets or strings do not close
        QTest::newRow("brackets and quotes in texts")
            << QByteArray("\r\n\t [ {\"name\":\"a]}[{\\\"\\\\\",\"k\":\"\\\\\"} ,\n {\"name\":\"b\\\"}{\"} ] \n")
            << QStringList{u"a]}[{\"\\"_qs, u"b\"}{"_qs};
        QTest::newRow("empty list") << QByteArray(" [ ] ") << QStringList{};
        QTest::newRow("unclosed list") << QByteArray(R"([{"name":"a"})") << QStringList{};
        // a plain literal: moc skips a class after a raw string of odd quotes
        QTest::newRow("unclosed text") << QByteArray("[{\"name\":\"a\"}, {\"name\":\"b}]") << QStringList{};
        // By count alone these brackets balance, since the } closes the inner [ and the ] closes
        // the {. Only matching the kinds shows the fault.
        QTest::newRow("brackets of the wrong kind") << QByteArray(R"([{"name":"a","x":[}], {"name":"b"}])")
                                                   << QStringList{};
        // By count the second } would end the list early and leave more text after it.
        QTest::newRow("one bracket too many") << QByteArray(R"([{"name":"a"}}, {"name":"b"}])") << QStringList{};
        QTest::newRow("two lists") << QByteArray(R"([{"name":"a"}][{"name":"b"}])") << QStringList{};
        QTest::newRow("empty item") << QByteArray(R"([{"name":"a"},,{"name":"b"}])") << QStringList{};
        QTest::newRow("glued items") << QByteArray(R"([{"name":"a"}5])") << QStringList{};
    }
    // The whole document and the stream read the same entries, and the
    // stream owns up to a fault that comes after entries it handed out.
    void documentShapes()
    {
        QFETCH(QByteArray, json);
        QFETCH(QStringList, names);
        // One reader serves all three reads, so what a faulty document leaves in it must not
        // disturb the next read.
        ListReader reader;
        QStringList read;
        for (const JsonObject &entry : _list(reader, json))
            read.append(_s(EntryFields(entry)[Key::name]));
        QCOMPARE(read, names);

        const simdjson::padded_string padded(json.constData(), size_t(json.size()));
        QStringList streamed;
        const bool valid = reader.eachEntry(padded, "list.json", [&](JsonObject entry) {
            streamed.append(_s(EntryFields(entry)[Key::name]));
        });
        // Entries handed out before a fault do not count, so the gathered names are dropped when
        // eachEntry returns false. If it wrongly returned true for a faulty row, the names left
        // here would fail the comparison.
        if (!valid)
            streamed.clear();
        QCOMPARE(streamed, names);

        const auto stream = bytesListStream(json.constData(), size_t(json.size()));
        QStringList pieced;
        const bool validPieced = reader.eachEntry(*stream, "list.json", [&](JsonObject entry) {
            pieced.append(_s(EntryFields(entry)[Key::name]));
        });
        if (!validPieced)
            pieced.clear();
        QCOMPARE(pieced, names);
    }

    // (plain literals: moc skips a class after a raw string of odd quotes)
    // A list read a piece at a time: items across the pieces' seams, one
    // longer than several pieces, characters cut by a seam; bytes that are
    // not UTF-8 throw also after a fault, and the whole file is read.
    void piecesOfALongList()
    {
        const size_t piece = ListStream::pieceSize;
        QByteArray json = "[";
        QStringList names;
        // Adds items until the text is longer than three pieces, so there are seams to cross
        // whatever the piece size is.
        for (int i = 0; json.size() < qsizetype(3 * piece); ++i) {
            // "ç" is two bytes: with odd lengths, some fall on a seam
            const QString name = QString(u"ç"_qs).repeated(i % 7 + 1) + QString::number(i);
            // Each item also holds an inner array, an inner object and a "]" inside a text, so a
            // seam can fall among brackets that must not end the item.
            json += (i ? ",\n" : "") + QByteArray("{\"name\":\"") + name.toUtf8() + "\",\"x\":[1,{\"y\":\"]\"}]}";
            names << name;
        }
        // "ş" is two bytes, so repeating it 1.5 * piece times gives about three pieces of bytes in
        // a single name.
        const QString longName = QString(u"ş"_qs).repeated(int(piece * 1.5));
        json += ",{\"name\":\"" + longName.toUtf8() + "\"}, {\"name\":\"end\"} ] ";
        names << longName << "end";

        bool valid = false;
        bool toItsEnd = false;
        // Each call uses a fresh reader and stream and reports through valid and toItsEnd. When
        // eachEntry throws, neither flag is updated.
        const auto read = [&](const QByteArray &bytes) {
            ListReader reader;
            const auto stream = bytesListStream(bytes.constData(), size_t(bytes.size()));
            QStringList got;
            valid = reader.eachEntry(*stream, "list.json",
                                     [&](JsonObject entry) { got << _s(EntryFields(entry)[Key::name]); });
            QByteArray rest(qsizetype(piece), 0);
            // A further read that returns 0 shows that eachEntry had used up the stream. The
            // buffer holds a full piece because read is not told its size.
            toItsEnd = stream->read(rest.data()) == 0;
            return got;
        };
        QCOMPARE(read(json), names);
        QVERIFY(valid);
        QVERIFY(toItsEnd);

        // a fault early: no entries, the rest read all the same; and bad
        // bytes after that fault still make the file unreadable
        QByteArray faulty = json;
        // Overwrites the { of the first item, so the text is broken from its second byte on.
        faulty[1] = 'x';
        read(faulty);
        QVERIFY(!valid);
        QVERIFY(toItsEnd);
        // C3 opens a two-byte character that 28, a "(", cannot continue. Counted from the end, the
        // place lies just behind the long name, several pieces after the first fault.
        faulty.insert(faulty.size() - 20, "\xC3\x28");
        QVERIFY_THROWS_EXCEPTION(CatalogReadError, read(faulty));
    }

    void invalidUtf8Throws()
    {
        ListReader reader;
        const QByteArray bad("[{\"name\":\"a\"},{\"name\":\"\xC3\x28\"}]");
        // The whole-document read must throw too, instead of giving the empty list that it gives
        // for broken JSON.
        QVERIFY_THROWS_EXCEPTION(CatalogReadError, _list(reader, bad));
        const simdjson::padded_string padded(bad.constData(), size_t(bad.size()));
        int handed = 0;
        QVERIFY_THROWS_EXCEPTION(CatalogReadError, reader.eachEntry(padded, "list.json", [&](JsonObject) { ++handed; }));
        QCOMPARE(handed, 0); // checked before any entry goes out
    }

    // The name to show loses its outer blanks, but the folded text is made from the name as it was
    // sent: "  Türk Filmleri " gives "  turk filmleri " with its three outer blanks. A category
    // without an id is kept, with an empty id.
    void categoriesTrimNameButFoldUntrimmed()
    {
        ListReader reader;
        const QByteArray json = R"([{"category_id": 12, "category_name": "  Türk Filmleri "},
                                    {"category_name": "No id"}])";
        const QList<Category> categories = _cats(_list(reader, json));
        QCOMPARE(categories.size(), 2);
        QCOMPARE(categories[0], (Category{"12", u"Türk Filmleri"_qs, "  turk filmleri ", 0}));
        QCOMPARE(categories[1].id, QString());
        QCOMPARE(categories[1].name, "No id");
    }

    void readingFiles()
    {
        test::SupportDir dir;
        // A file that does not exist is no error: it reads as zero bytes.
        QCOMPARE(readListFile(dir.file("missing.json")).size(), size_t(0));

        writeFile(dir.file("list.json"), R"([{"name":"a"}])");
        const simdjson::padded_string bytes = readListFile(dir.file("list.json"));
        QCOMPARE(std::string_view(bytes), std::string_view(R"([{"name":"a"}])"));

        // something that exists but cannot be read is an error, not an empty list
        QVERIFY(QDir(dir.path()).mkdir("folder.json"));
        QVERIFY_THROWS_EXCEPTION(CatalogReadError, readListFile(dir.file("folder.json")));
    }
};

ZELVO_TEST_GUILESS_MAIN(TestListFiles)

#include "tst_listfiles.moc"
} // namespace tst_listfiles
