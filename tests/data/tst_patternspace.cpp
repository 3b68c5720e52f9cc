// The white space of the text patterns and trims: tab, line feed, vertical
// tab, form feed, carriage return, space, U+00A0, U+1680, U+2000-U+200A,
// U+2028, U+2029, U+202F, U+205F, U+3000 and U+FEFF, and nothing else. The
// two characters where Unicode's own list differs (U+0085 is white space
// there, U+FEFF is not) go through the year, trim and search paths.
#include "core/textfold.h"
#include "data/catalog/catalogbuild.h"
#include "data/epg/xmltvscanner.h"
#include "data/m3u/m3ufile.h"
#include "support/testmain.h"

#include <QBuffer>
#include <QTest>

// Its own namespace: the files of a test folder compile together.
namespace tst_patternspace {

using namespace zelvo;
using namespace Qt::StringLiterals;

namespace {

QByteArray movieList(const QString &name)
{
    QByteArray name8 = name.toUtf8();
    return R"([{"stream_id":1,"name":")" + name8 + R"("}])";
}

} // namespace

class PatternSpaceTest : public QObject {
    Q_OBJECT

private slots:
    void moviesAndPlaylists_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("trimmed");
        QTest::addColumn<QString>("title");
        QTest::addColumn<int>("year"); // 0: none

        QTest::newRow("U+0085 is no space before a year")
            << u"W\u00852005"_s << u"W\u00852005"_s << u"W\u00852005"_s << 0;
        QTest::newRow("U+FEFF is a space before a year")
            << u"V\uFEFF2006"_s << u"V\uFEFF2006"_s << u"V"_s << 2006;
        QTest::newRow("U+0085 is not trimmed")
            << u"\u0085Film\u0085"_s << u"\u0085Film\u0085"_s << u"\u0085Film\u0085"_s << 0;
        QTest::newRow("U+FEFF is trimmed")
            << u"\uFEFFFilm\uFEFF"_s << u"Film"_s << u"Film"_s << 0;
        QTest::newRow("U+FEFF before a trailing year, trimmed behind it")
            << u"Film (1999)\uFEFF"_s << u"Film (1999)"_s << u"Film"_s << 1999;
        QTest::newRow("U+0085 behind a trailing year is part of the name")
            << u"Film 1999\u0085"_s << u"Film 1999\u0085"_s << u"Film 1999\u0085"_s << 0;
    }

    void moviesAndPlaylists()
    {
        QFETCH(QString, name);
        QFETCH(QString, trimmed);
        QFETCH(QString, title);
        QFETCH(int, year);

        // The year path on its own.
        QCOMPARE(extractYear(trimmed).value_or(0), year);

        // The catalogue: trimmed name, its search form, title and year.
        ListTexts texts;
        texts.vodStreams = movieList(name);
        const Catalog catalog = buildCatalog(texts, QDateTime::fromSecsSinceEpoch(1), true);
        QCOMPARE(catalog.movies.size(), 1);
        const Movie &movie = *catalog.movies.first();
        QCOMPARE(movie.name, trimmed);
        QCOMPARE(movie.searchName, normalizeForSearch(trimmed));
        QCOMPARE(movie.title, title);
        QCOMPARE(movie.year.value_or(0), year);

        // A playlist entry's name, trimmed the same way (a mark at the
        // start of the name, not of the line).
        QByteArray playlist = "#EXTM3U\n#EXTINF:-1 group-title=\"G\"," + name.toUtf8() + "\nhttp://h/s.ts\n";
        QBuffer buffer(&playlist);
        QVERIFY(buffer.open(QIODevice::ReadOnly));
        const M3uPlaylist parsed = parseM3u(buffer);
        QCOMPARE(parsed.entries.size(), 1);
        QCOMPARE(parsed.entries.first().name, trimmed);
    }

    // The guide reader trims channel ids and titles the same way.
    void guideIdsAndTitles_data()
    {
        QTest::addColumn<QString>("channel");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("kept"); // the title kept for "a"; empty: none

        QTest::newRow("U+FEFF around the id and title is trimmed")
            << u"\uFEFFA\uFEFF"_s << u"\uFEFFNews\uFEFF"_s << u"News"_s;
        QTest::newRow("U+0085 stays in the title") << u"a"_s << u"\u0085News\u0085"_s << u"\u0085News\u0085"_s;
        QTest::newRow("U+0085 stays in the id, which then is another") << u"a\u0085"_s << u"News"_s << QString();
    }

    void guideIdsAndTitles()
    {
        QFETCH(QString, channel);
        QFETCH(QString, title);
        QFETCH(QString, kept);

        constexpr qint64 jan1 = 1704067200; // 2024-01-01 00:00 UTC
        XmltvScanner scanner(jan1, {u"a"_s}, {}, jan1 + 86400);
        scanner.add(u"<tv><programme start=\"20240101100000 +0000\" stop=\"20240101110000 +0000\" channel=\""_s
                    + channel + u"\"><title>"_s + title + u"</title></programme></tv>"_s);
        scanner.close();
        if (kept.isEmpty()) {
            QVERIFY(scanner.programmes().isEmpty());
        } else {
            QCOMPARE(scanner.programmes().value(u"a"_s).size(), 1);
            QCOMPARE(scanner.programmes().value(u"a"_s).first().title, kept);
        }
    }

    void spaceClass()
    {
        for (char32_t c = 0; c < 0x3100; ++c) {
            const bool expected = (c >= 0x09 && c <= 0x0d) || c == 0x20 || c == 0xa0 || c == 0x1680
                || (c >= 0x2000 && c <= 0x200a) || c == 0x2028 || c == 0x2029 || c == 0x202f || c == 0x205f
                || c == 0x3000;
            QVERIFY2(isPatternSpace(c) == expected, qPrintable(QString::number(uint(c), 16)));
        }
        QVERIFY(isPatternSpace(0xfeff));
        QVERIFY(!isPatternSpace(0x0085));
        QCOMPARE(trimSpace(QStringView(u"\uFEFF\u3000 a\u0085 \t\uFEFF")), QStringView(u"a\u0085"));
    }
};

ZELVO_TEST_GUILESS_MAIN(PatternSpaceTest)

#include "tst_patternspace.moc"
} // namespace tst_patternspace
