/*
 * Checks, mostly through tables of input and expected result, how a file or folder name becomes a
 * title to search for and how two titles are compared. The functions under test take text and
 * return values, so no state passes between tests and the rows can stand in any order. The first
 * tables cover splitting a name and shortening a title, the later ones the normalised forms and
 * the similarity score.
 */
#include "features/posters/posternames.h"
#include "support/testmain.h"

#include <QDate>
#include <QElapsedTimer>
#include <QTest>

namespace tst_posternames {

using namespace zelvo;
using Year = std::optional<int>;

class TestPosterNames : public QObject {
    Q_OBJECT

private slots:
    void names_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("folder");
        QTest::addColumn<PosterName>("expected");
        // The braces of an expected name hold, in order, whether it is an episode, whether it is a
        // season folder, the name and the year.
        const auto row = [](const char *tag, const QString &name, bool folder, PosterName expected) {
            QTest::newRow(tag) << name << folder << expected;
        };
        row("release file", "Inception.2010.1080p.mkv", false, {false, false, "Inception", 2010});
        // The list number in front goes, and so does everything from the marker on.
        row("numbered episode", "01 - The Office S02E05.mp4", false, {true, false, "The Office", {}});
        row("cross marker", "Dark 1x02.avi", false, {true, false, "Dark", {}});
        // With a marker present the year is not split off: it stays in the name and the year is
        // empty.
        row("marker beats year", "Show.2019.S01E02.mkv", false, {true, false, "Show 2019", {}});
        // 2049 lies too far ahead to be a year here, so it stays in the title and 2017 is taken.
        row("year past next year", "Blade Runner 2049 (2017)", true, {false, false, "Blade Runner 2049", 2017});
        row("year at the start", "2012 (2009)", true, {false, false, "2012", 2009});
        // A number at the very start is the title itself, even when it could be a year.
        row("only a leading year", "1917", true, {false, false, "1917", {}});
        row("last year wins", "Alien 1979 (2003)", true, {false, false, "Alien 1979", 2003});
        row("folder keeps markers", "Lost S01E02", true, {false, false, "Lost S01E02", {}});
        // Only files lose their extension; in a folder name the dot just becomes a blank.
        row("extension of a folder stays", "Films.mkv", true, {false, false, "Films mkv", {}});
        row("list number with dash", "12 – Heat.mkv", false, {false, false, "Heat", {}});
        row("number without a separator stays", "300.mkv", false, {false, false, "300", {}});
        // The limit moves with the calendar, so the two rows around it are worked out from today's
        // date.
        const int next = QDate::currentDate().year() + 1;
        row("next year counts", QStringLiteral("Soon %1").arg(next), true, {false, false, "Soon", next});
        row("later does not", QStringLiteral("Soon %1").arg(next + 1), true,
            {false, false, QStringLiteral("Soon %1").arg(next + 1), {}});
        row("season folder", "Season 1", true, {false, true, "Season 1", {}});
    }
    void names()
    {
        QFETCH(QString, name);
        QFETCH(bool, folder);
        QFETCH(PosterName, expected);
        const PosterName got = posterNameOf(name, folder);
        QCOMPARE(got.name, expected.name);
        QCOMPARE(got.year, expected.year);
        QCOMPARE(got.episode, expected.episode);
        QCOMPARE(got.seasonFolder, expected.seasonFolder);
    }

    void seasonFolders_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("season");
        for (const char *yes : {"Season 1", "S02", "Sezon 3", "2. Sezon", "staffel_4", "saison.12", "Temporada 2",
                                "3 season"})
            QTest::newRow(yes) << QString::fromUtf8(yes) << true;
        // In turn: a longer word, three digits, no number, a longer word again, and a season that
        // is not at the start.
        for (const char *no : {"Seasons of Love", "S123", "Season", "Sezonlar", "The Season 2"})
            QTest::newRow(no) << QString::fromUtf8(no) << false;
    }
    void seasonFolders()
    {
        QFETCH(QString, name);
        QFETCH(bool, season);
        QCOMPARE(posterNameOf(name, true).seasonFolder, season);
        // The same name as a video file is never a season folder.
        QVERIFY(!posterNameOf(name + QStringLiteral(".mkv"), false).seasonFolder);
    }

    void plainTitles_data()
    {
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("plain");
        // An empty result says that there is no shorter title to try. Trimming alone does not
        // count as one, as the last row shows.
        QTest::newRow("nothing to remove") << "Inception" << "";
        QTest::newRow("brackets") << "Alien (Director's Cut) [HDR]" << "Alien";
        QTest::newRow("edition word") << "Blade Runner The Final Extended Edition" << "Blade Runner The Final";
        QTest::newRow("episode number") << "Star Wars Episode IV A New Hope" << "Star Wars A New Hope";
        QTest::newRow("part one") << "Kill Bill 1" << "Kill Bill";
        QTest::newRow("blanks only") << "  Heat  " << "";
    }
    void plainTitles()
    {
        QFETCH(QString, title);
        QFETCH(QString, plain);
        QCOMPARE(plainPosterTitle(title), plain);
    }

    void forms_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QStringList>("forms");
        QTest::newRow("folded") << QStringLiteral("Çılgın  Şehir: İstanbul!") << QStringList{"cilgin sehir istanbul"};
        // The sign is dropped in one form and spelled out in the other, so either spelling of a
        // title can match.
        QTest::newRow("ampersand") << "Tom & Jerry" << QStringList{"tom jerry", "tom and jerry"};
        QTest::newRow("episode") << "Star Wars: Episode IV" << QStringList{"star wars episode iv", "star wars"};
        // Text without letters still gives one form, an empty one, and not an empty list.
        QTest::newRow("empty") << "!!" << QStringList{""};
    }
    void forms()
    {
        QFETCH(QString, text);
        QFETCH(QStringList, forms);
        QCOMPARE(_forms(text), forms);
    }

    void similarity_data()
    {
        QTest::addColumn<QString>("a");
        QTest::addColumn<QString>("b");
        QTest::addColumn<double>("score");
        QTest::newRow("equal") << "dune" << "dune" << 1.0;
        QTest::newRow("empty") << "" << "dune" << 0.0;
        // The score is 1 minus the edits divided by the longer length: nine units to add, thirteen
        // in all, about 0.31.
        QTest::newRow("longer title") << "dune" << "dune part one" << 1.0 - 9.0 / 13.0;
        QTest::newRow("one edit") << "heat" << "heap" << 0.75;
        // Units, not characters: the astral letter counts twice.
        QTest::newRow("utf-16 units") << QString::fromUtf8("a\U0001D400") << "ab" << 1.0 / 3.0;
    }
    void similarity()
    {
        QFETCH(QString, a);
        QFETCH(QString, b);
        QFETCH(double, score);
        QVERIFY2(qAbs(_similarity(a, b) - score) < 1e-9, qPrintable(QString::number(_similarity(a, b))));
        // The order of the two titles must not matter.
        QVERIFY(qAbs(_similarity(b, a) - score) < 1e-9);
    }

    // A title a server sends may be any size: only its first 256 units count.
    void similarityIsCapped()
    {
        const QString huge = QStringLiteral("the matrix ") + QString(100'000, QLatin1Char('x'));
        QElapsedTimer timer;
        timer.start();
        const double score = _similarity(QStringLiteral("the matrix"), huge);
        QVERIFY2(timer.elapsed() < 500, qPrintable(QString::number(timer.elapsed())));
        // Cut to the cap, the long title shares its first 10 units with the short one and the
        // other 246 are edits: 1 - 246/256, about 0.04.
        QCOMPARE(score, 1.0 - double(kSimilarityCap - 10) / double(kSimilarityCap));
        // The two differ only in their last unit, far behind the cap, so they count as equal.
        QCOMPARE(_similarity(huge, huge + QLatin1Char('y')), 1.0);
    }
};

ZELVO_TEST_APPLESS_MAIN(TestPosterNames)

#include "tst_posternames.moc"
} // namespace tst_posternames
