// The index's compact tables: what a hash gave (last insert wins, lookups
// of absent keys), the file's key order where UTF-8 and UTF-16 orders part,
// and the guide key worked out on the UTF-8 texts.
#include "data/m3u/compactmapbuilder.h"
#include "data/m3u/m3uindex.h"
#include "support/testmain.h"

#include <QTest>

// Its own namespace: the files of a test folder compile together.
namespace tst_m3ucompactmap {

using namespace zelvo;

namespace {

// U+E000 sorts after a surrogate pair in UTF-16 but before it in UTF-8.
const QString kPrivate = QString(QChar(0xe000)) + QStringLiteral("x");
// In UTF-16 this is the pair D83D DE00, which sorts below E000. In UTF-8 it is F0 9F 98 80, which
// sorts above the EE 80 80 of U+E000. The two constants therefore swap places depending on which
// encoding is compared.
const QString kEmoji = QString::fromUcs4(U"\U0001F600");

using IdTexts = QHash<qint64, QString>;

} // namespace

// Qt Test runs the private slots as tests, except that lookups_data() is run first to supply the
// rows for lookups().
class TstM3uCompactMap : public QObject {
    Q_OBJECT

private slots:
    void lookups_data()
    {
        QTest::addColumn<QList<qint64>>("keys"); // inserted in this order, value "v<i>"
        QTest::addColumn<IdTexts>("expected");
        QTest::newRow("empty") << QList<qint64>{} << IdTexts{};
        // Unsorted input with a negative key: the builder has to sort by signed value, so that -3
        // comes before 0.
        QTest::newRow("any order") << QList<qint64>{7, -3, 100, 0}
                                   << IdTexts{{7, "v0"}, {-3, "v1"}, {100, "v2"}, {0, "v3"}};
        // Key 5 is inserted at positions 0, 2 and 5, so "v5" stays; key 2 at 1 and 4 leaves "v4".
        // Six inserts end as three entries.
        QTest::newRow("repeats keep the last") << QList<qint64>{5, 2, 5, 9, 2, 5}
                                               << IdTexts{{5, "v5"}, {2, "v4"}, {9, "v3"}};
        // Input that is already in order still has to lose its repeats: position 1 overwrites
        // position 0 for key 1.
        QTest::newRow("sorted repeats") << QList<qint64>{1, 1, 2} << IdTexts{{1, "v1"}, {2, "v2"}};
    }
    void lookups()
    {
        QFETCH(QList<qint64>, keys);
        // The alias is needed here, because the comma in QHash<qint64, QString> would split the
        // macro's arguments.
        QFETCH(IdTexts, expected);
        CompactMapBuilder<qint64, QString> builder;
        for (qsizetype i = 0; i < keys.size(); ++i)
            builder.insert(keys[i], QStringLiteral("v%1").arg(i));
        // freeze() is called on an rvalue, so the builder is used up here and must not be inserted
        // into afterwards.
        const CompactMap<qint64, QString> map = std::move(builder).freeze();
        QVERIFY(map == expected);
        QCOMPARE(map.size(), expected.size());
        for (auto it = expected.cbegin(); it != expected.cend(); ++it) {
            QCOMPARE(map.value(it.key()), it.value());
            QCOMPARE(map.constFind(it.key()).key(), it.key());
        }
        // None of these is a key in any row. For the row with -3, 0, 7 and 100 they fall before
        // the first key, between two keys and after the last one, the places where a search in a
        // sorted table can go wrong.
        for (const qint64 absent : {qint64(-4), qint64(3), qint64(101)}) {
            QVERIFY(!map.contains(absent));
            QCOMPARE(map.value(absent, "none"), QStringLiteral("none"));
            QVERIFY(map.constFind(absent) == map.constEnd());
        }
        qint64 previous = std::numeric_limits<qint64>::min();
        for (auto it = map.cbegin(); it != map.cend(); ++it) {
            // Strictly greater, so this checks for leftover repeats as well as for the order. It
            // relies on no row using the smallest qint64 as a key.
            QVERIFY(it.key() > previous);
            previous = it.key();
        }
    }

    // The file keeps QString's order of keys; lookups find every key.
    void textKeysInFileOrder()
    {
        // The keys are deliberately out of order: U+E000 before the emoji, "b" before "a", and "a"
        // twice, so that reading has to sort and drop repeats in the outer and the nested tables.
        const QByteArray text = QStringLiteral(
            "{\"ep\":{\"%1\":\"p\",\"%2\":\"e\",\"b\":\"1\",\"a\":\"x\",\"a\":\"2\"},"
            "\"hdr\":{\"%1\":{\"K\":\"%2\"},\"%2\":{\"\":\"\"},\"h\":{\"B\":\"2\",\"A\":\"1\"}}}")
                                    .arg(kPrivate, kEmoji)
                                    .toUtf8();
        const std::optional<M3uIndex> index = M3uIndex::fromJson(text);
        QVERIFY(index);
        QVERIFY(index->ep == (QHash<QString, QString>{{kPrivate, "p"}, {kEmoji, "e"}, {"b", "1"}, {"a", "2"}}));
        QCOMPARE(index->hdr.value(kPrivate), (M3uIndex::TextMap{{"K", kEmoji}}));
        // An empty key with an empty text is a real entry; a reader that dropped it would give an
        // empty map here.
        QCOMPARE(index->hdr.value(kEmoji), (M3uIndex::TextMap{{"", ""}}));
        QCOMPARE(index->hdr.value("h"), (M3uIndex::TextMap{{"A", "1"}, {"B", "2"}}));
        QVERIFY(!index->hdr.contains("H"));

        const QString json = QString::fromUtf8(index->toJson());
        // The arguments are swapped against the input text: %1 is now the emoji, which must be
        // written before U+E000 to keep the UTF-16 order.
        const QString ep = QStringLiteral("\"ep\":{\"a\":\"2\",\"b\":\"1\",\"%1\":\"e\",\"%2\":\"p\"}").arg(kEmoji, kPrivate);
        QVERIFY2(json.contains(ep), qPrintable(json));
        const QString hdr = QStringLiteral("\"hdr\":{\"h\":{\"A\":\"1\",\"B\":\"2\"},\"%1\":{\"\":\"\"},\"%2\":{\"K\":\"%1\"}}")
                                .arg(kEmoji, kPrivate);
        QVERIFY2(json.contains(hdr), qPrintable(json));
        QCOMPARE(M3uIndex::fromJson(index->toJson())->toJson(), index->toJson());
    }

    void movies()
    {
        const std::optional<M3uIndex> index = M3uIndex::fromJson(
            R"({"movie":{"3":["u","n",""],"1":["u1","",null],"2":["","",  "i"],"1":["u2","m",null]}})");
        QVERIFY(index);
        QCOMPARE(index->movie.size(), 3);
        // The second "1" replaces the whole earlier value, not just the fields that differ, and
        // null becomes an absent image.
        QCOMPARE(index->movie.value(1), (M3uVod{"u2", "m", std::nullopt}));
        QCOMPARE(index->movie.value(2), (M3uVod{"", "", QStringLiteral("i")}));
        const M3uVod emptyImage = index->movie.value(3);
        // An empty image text stays apart from a null one, and both forms must survive being
        // written again below.
        QVERIFY(emptyImage.image && emptyImage.image->isEmpty());
        // Iteration starts at the smallest id, although the text begins with "3".
        QCOMPARE(index->movie.cbegin()->url, QStringLiteral("u2"));
        QVERIFY(index->toJson().contains(R"("movie":{"1":["u2","m",null],"2":["","","i"],"3":["u","n",""]})"));
    }

    // Worked out on the UTF-8 texts, the key is the one of the same texts
    // as QStrings.
    void guideKey()
    {
        CompactMapBuilder<qint64, QString> ids;
        CompactMapBuilder<qint64, QString> names;
        // The mix covers a repeat, an empty text, the two characters whose order differs by
        // encoding, alone and after a shared "a", and a text of 17 letters that begins another of
        // 18.
        const QStringList texts{kPrivate, "news.tr", kEmoji, "", "a" + kEmoji, "a" + kPrivate, "news.tr",
                                QStringLiteral("abcdefghijklmnopq1"), QStringLiteral("abcdefghijklmnopq"),
                                QString::fromUtf8("çocuk")};
        for (qsizetype i = 0; i < texts.size(); ++i) {
            ids.insert(i, texts[i]);
            // Keys fall from 100 to 91 while the texts run backwards, so the table's order is not
            // the order of insertion. The added "n" keeps the two sets different.
            names.insert(100 - i, texts[texts.size() - 1 - i] + u'n');
        }
        M3uIndex index;
        index.tvg = std::move(ids).freeze();
        index.tvgName = std::move(names).freeze();
        QCOMPARE(m3uGuideKey(index), m3uGuideKey(index.tvg.values(), index.tvgName.values()));
    }

    // An unpaired surrogate comes back as the file writes it.
    void unpairedSurrogate()
    {
        CompactMapBuilder<QString, QString> builder;
        const QString odd = QString(QChar(0xd800)) + QStringLiteral("k");
        builder.insert(odd, odd);
        const CompactMap<QString, QString> map = std::move(builder).freeze();
        const QString replaced = QString(QChar(QChar::ReplacementCharacter)) + QStringLiteral("k");
        // The lookup still uses the unpaired form and finds the entry, so the searched key has to
        // go through the same replacement as the stored one.
        QCOMPARE(map.value(odd), replaced);
        QCOMPARE(map.keyAt(0), replaced);
    }
};

ZELVO_TEST_GUILESS_MAIN(TstM3uCompactMap)

#include "tst_m3ucompactmap.moc"
} // namespace tst_m3ucompactmap
