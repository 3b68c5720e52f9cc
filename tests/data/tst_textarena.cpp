// The catalogue build's shared text blocks, and the shortcuts the build
// takes before its regular expressions and name comparisons.
#include "core/textfold.h"
#include "data/catalog/catalogbuild.h"
#include "core/textarena.h"
#include "data/langinfo.h"
#include "support/testmain.h"

#include <QHash>
#include <QRandomGenerator>
#include <QTest>
#include <QtConcurrent/QtConcurrentRun>
#include <memory>
#include <vector>

// Its own namespace: the files of a test folder compile together.
namespace tst_textarena {

using namespace Qt::StringLiterals;
using zelvo::TextArena;

namespace {

// The text as a string of its own, for comparisons that must not share.
QString own(QStringView text)
{
    return QString(text.data(), text.size());
}

bool terminated(const QString &text)
{
    return text.utf16()[text.size()] == 0;
}

} // namespace

class TextArenaTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Many texts over several blocks, then copies, writes and hashing on
    // strings that outlive the arena; valgrind shows no stray read or lost
    // block (ctest -T memcheck, or the test binary under valgrind).
    void stringsBehaveAsOwnStrings()
    {
        std::vector<QString> expected;
        std::vector<QString> texts;
        {
            TextArena arena(512); // small blocks: many block changes
            for (int i = 0; i < 500; ++i) {
                const QString text = u"name %1 "_s.arg(i) + QString(i % 7, u'x');
                expected.push_back(own(text));
                texts.push_back(i % 2 ? arena.text(text) : arena.fromUtf8(text.toUtf8().toStdString()));
            }
            texts.push_back(arena.fromUtf8("Şehir ğüçö \xF0\x9F\x8E\xAC")); // not ASCII: decoded by Qt
            expected.push_back(u"Şehir ğüçö 🎬"_s);
            texts.push_back(arena.text(QString(100, u'L'))); // longer than an eighth of a block
            expected.push_back(QString(100, u'L'));
            texts.push_back(arena.key("movie:", -42));
            expected.push_back(u"movie:"_s + QString::number(-42));
            texts.push_back(arena.fromLatin1("caf\xe9"));
            expected.push_back(u"café"_s);
            const QByteArray wide = "x" + QByteArray(reinterpret_cast<const char *>(u"Ağ🎬"), 8); // unaligned
            texts.push_back(arena.fromUtf16Bytes(wide.constData() + 1, 4));
            expected.push_back(u"Ağ🎬"_s);
            texts.push_back(arena.text(u""_s));
            expected.push_back(QString());
            // null or not, as Qt's own conversions give empty texts
            QVERIFY(arena.text(QStringView()).isNull());
            QVERIFY(arena.fromUtf8(std::string_view()).isNull());
            const QString emptyText = arena.text(QStringView(u"x").left(0));
            const QString emptyUtf8 = arena.fromUtf8(std::string_view("x", 0));
            QVERIFY(!emptyText.isNull() && emptyText.isEmpty());
            QVERIFY(!emptyUtf8.isNull() && emptyUtf8.isEmpty());
            QCOMPARE(emptyUtf8.isNull(), QString::fromUtf8("x", 0).isNull());
        } // the arena goes first: its strings stay
        QCOMPARE(texts.size(), expected.size());
        for (size_t i = 0; i < texts.size(); ++i) {
            QCOMPARE(texts[i], expected[i]);
            QVERIFY(terminated(texts[i]));
            QCOMPARE(qHash(texts[i]), qHash(expected[i]));
            QCOMPARE(QStringView(texts[i]).toUtf8(), expected[i].toUtf8());
        }
        QVERIFY(texts.back().isEmpty());

        // a copy shares; writing to it copies it out and leaves the others
        QString copy = texts[10];
        QCOMPARE(copy.constData(), texts[10].constData());
        copy.append(u" and more"_s);
        QCOMPARE(copy, expected[10] + u" and more"_s);
        QCOMPARE(texts[10], expected[10]);
        QCOMPARE(texts[11], expected[11]);
        copy[0] = u'N';
        QCOMPARE(texts[10], expected[10]);
        texts[12].replace(u"name"_s, u"NAME"_s);
        QCOMPARE(texts[12], own(expected[12]).replace(u"name"_s, u"NAME"_s));
        QCOMPARE(texts[13], expected[13]);
        texts[14].squeeze();
        texts[15].truncate(2);
        texts[16].clear();
        QCOMPARE(texts[14], expected[14]);
        QCOMPARE(texts[15], expected[15].left(2));
        QVERIFY(texts[16].isEmpty());
        QCOMPARE(texts[17], expected[17]);
        QVERIFY(terminated(texts[15]));

        // the last string of a block may write in place: nothing else is there
        std::vector<QString> lastOfBlock(texts.begin() + 20, texts.begin() + 21);
        texts.clear();
        QString &last = lastOfBlock.front();
        last.append(QString(300, u'+'));
        last.prepend(u"<"_s);
        QCOMPARE(last, u"<"_s + expected[20] + QString(300, u'+'));
        QVERIFY(terminated(last));
        last.squeeze();
        QCOMPARE(last, u"<"_s + expected[20] + QString(300, u'+'));
    }

    // Strings made on one thread, copied and dropped on others, as the
    // build's workers hand their items to the screens.
    void stringsCrossThreads()
    {
        auto made = QtConcurrent::run([] {
            TextArena arena(256);
            std::vector<QString> texts;
            for (int i = 0; i < 2000; ++i)
                texts.push_back(arena.fromUtf8(QByteArray::number(i).toStdString()));
            return texts;
        }).result();
        std::vector<QString> copies = made;
        auto dropped = QtConcurrent::run([texts = std::move(made)]() mutable {
            qsizetype units = 0;
            for (const QString &text : texts)
                units += text.size();
            texts.clear();
            return units;
        });
        QVERIFY(dropped.result() > 0);
        for (int i = 0; i < 2000; ++i)
            QCOMPARE(copies[size_t(i)], QString::number(i));
    }

    // Texts taken from a built catalogue stay whole after the catalogue and
    // its builder are gone, and can be written to.
    void catalogueTextsOutliveTheCatalogue()
    {
        QString name, plot, key, variant;
        {
            const zelvo::ListTexts texts{
                .liveStreams = R"json([{"stream_id": 7, "name": " Kanal Bir HD ", "epg_channel_id": "k1"}])json",
                .series = R"json([{"series_id": 3, "name": "Dizi (2004)", "plot": " Uzun bir konu. "}])json"};
            const zelvo::Catalog catalog = zelvo::buildCatalog(texts, QDateTime::currentDateTimeUtc(), true);
            QCOMPARE(catalog.series.size(), 1);
            QCOMPARE(catalog.channels.size(), 1);
            name = catalog.series.first()->title;
            plot = *catalog.series.first()->plot;
            key = catalog.channels.first()->key;
            variant = catalog.channels.first()->variants.first().name;
        }
        QCOMPARE(name, u"Dizi"_s);
        QCOMPARE(plot, u"Uzun bir konu."_s);
        QCOMPARE(variant, u"Kanal Bir HD"_s);
        QVERIFY(key.startsWith(u"live:"_s));
        QVERIFY(terminated(plot) && terminated(name));
        plot += u" Devam."_s;
        name.prepend(u"Yeni "_s);
        QCOMPARE(plot, u"Uzun bir konu. Devam."_s);
        QCOMPARE(name, u"Yeni Dizi"_s);
        QCOMPARE(variant, u"Kanal Bir HD"_s);
    }

    // The prefixes decide only where naturalCompare gives the same answer,
    // and they do decide names that differ early.
    void prefixesAgreeWithNaturalCompare()
    {
        const QList<QChar> alphabet{u'a', u'A', u'b', u'B', u'z', u' ', u'.', u'_', u'-', u'0', u'1', u'9',
                                    QChar(0x0301), QChar(0x00E9), QChar(0x0130), QChar(0x0131), QChar(0x015F),
                                    QChar(0xFFFF), QChar(0xD83C), QChar(0xDFAC), u'!', u'~'};
        QRandomGenerator random(36);
        auto name = [&] {
            QString text;
            const int size = random.bounded(12);
            for (int i = 0; i < size; ++i)
                text += alphabet[random.bounded(alphabet.size())];
            return text;
        };
        int decided = 0;
        for (int round = 0; round < 200000; ++round) {
            QString a = name();
            QString b = round % 2 ? name() : a.left(random.bounded(a.size() + 1)) + name();
            const int byPrefix = zelvo::compareNaturalPrefixes(zelvo::naturalPrefix(a), zelvo::naturalPrefix(b));
            if (byPrefix == 0)
                continue;
            ++decided;
            if (byPrefix != zelvo::naturalCompare(a, b))
                QFAIL(qPrintable(u"prefixes misorder \"%1\" and \"%2\""_s.arg(a, b)));
        }
        QVERIFY(decided > 20000);
        QCOMPARE(zelvo::compareNaturalPrefixes(zelvo::naturalPrefix(u"TR: Sevda"), zelvo::naturalPrefix(u"TR: Bahar")), 1);
        QCOMPARE(zelvo::compareNaturalPrefixes(zelvo::naturalPrefix(u"Film 2"), zelvo::naturalPrefix(u"Film 10")), 0);
    }

    // The build skips langHintFrom and the year patterns only where they
    // would find nothing.
    void shortcutsMissNothing_data()
    {
        QTest::addColumn<QString>("text");
        for (const char *text : {"dublaj", "x dubbed", "tr dub", "trdub", "dub", "altyazi", "tr sub", "sub tr",
                                 "subtr", "subbed", "vostfr", "dual", "cift dil", "2 dil", "2dil", "multi sub",
                                 "multi-subs", "multisub", "yerli", "turk filmleri", "turk dizileri", "yesilcam",
                                 "plain name", "dune", "sultan", "altin", "mult", "turkey"})
            QTest::newRow(text) << QString::fromUtf8(text);
        QTest::newRow("year end") << u"Film (1999)"_s;
        QTest::newRow("year bracket") << u"Film [2005] "_s;
        QTest::newRow("year dash") << u"Film-2031"_s;
        QTest::newRow("year inside") << u"Film (1984) part"_s;
        QTest::newRow("no year") << u"Film 1899 19x9 203"_s;
    }
    void shortcutsMissNothing()
    {
        QFETCH(QString, text);
        const QString search = zelvo::normalizeForSearch(text);
        for (const auto &[title, categories] : {std::pair{search, QString()}, std::pair{u"plain"_s, search},
                                                std::pair{u"plain"_s, u"x "_s + search}})
            if (zelvo::langHintFrom(title, categories))
                QVERIFY(zelvo::_mayHintLanguage(title) || zelvo::_mayHintLanguage(categories));
        if (zelvo::extractYear(text) || zelvo::yearRegex().match(text).hasMatch())
            QVERIFY(zelvo::_mayHaveYear(text));
        else if (text == u"plain name")
            QVERIFY(!zelvo::_mayHaveYear(text) && !zelvo::_mayHintLanguage(search));
    }
};

ZELVO_TEST_GUILESS_MAIN(TextArenaTest)

#include "tst_textarena.moc"
} // namespace tst_textarena
