// Which files beside a video are its subtitles, how their names score, the
// best pick and the short list, and the tracks the language preferences ask for.
#include "player/subtitles/subtitlematch.h"
#include "support/testmain.h"

#include <QTest>

// Its own namespace: the files of a test folder compile together.
namespace tst_subtitlematch {

using namespace zelvo;

// Pins down the rules that tie subtitle files and tracks to a video, mostly through tables of
// names and expected results. Recognising a file and reading its language come first, then the
// score of one pair of names, and then the choices made over whole lists. The last slot picks
// audio and subtitle tracks from language preferences instead of file names. An empty string in a
// table stands for no result.
class SubtitleMatchTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void isSubtitleFile_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("txt");
        QTest::addColumn<bool>("expected");
        QTest::newRow("srt") << "Movie.srt" << false << true;
        QTest::newRow("upper case") << "dir/Movie.SRT" << false << true;
        QTest::newRow("no dot") << "srt" << false << false;
        // The dot must have a name before it; a file called just ".srt" has no extension.
        QTest::newRow("only a leading dot") << ".srt" << false << false;
        QTest::newRow("txt not asked for") << "Movie.txt" << false << false;
        // A .txt file counts only when the caller asks for it, since it may hold any text.
        QTest::newRow("txt asked for") << "Movie.txt" << true << true;
        QTest::newRow("video") << "Movie.mkv" << false << false;
    }
    void isSubtitleFile()
    {
        QFETCH(QString, name);
        QFETCH(bool, txt);
        QFETCH(bool, expected);
        // Qualified because the slot has the same name: inside the class the plain name would find
        // the slot, which takes no arguments.
        QCOMPARE(zelvo::isSubtitleFile(name, txt), expected);
    }

    void fileLanguage_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("expected"); // empty: none
        QTest::newRow("two letters") << "Movie.tr.srt" << "tr";
        // Two-letter codes, three-letter codes and language names all come out as the same
        // two-letter form, so later comparisons need only one.
        QTest::newRow("three-letter code") << "Movie.eng.srt" << "en";
        QTest::newRow("language name") << "Movie_Turkce.srt" << "tr";
        // A single word is the title itself, even when it looks like a language code.
        QTest::newRow("one word is never a language") << "tr.srt" << "";
        QTest::newRow("word with digits") << "Movie.e2.srt" << "";
        QTest::newRow("unknown longer word") << "Movie.final.srt" << "";
    }
    void fileLanguage()
    {
        QFETCH(QString, name);
        QFETCH(QString, expected);
        QCOMPARE(subtitleFileLang(name).value_or(QString()), expected);
    }

    void matchScore_data()
    {
        QTest::addColumn<QString>("video");
        QTest::addColumn<QString>("subtitle");
        QTest::addColumn<int>("score");
        // The scores form steps: 100 for equal stems once case, separators and trailing tags are
        // set aside, 80 for the same season and episode, 60 when one stem begins the other, and 0
        // otherwise.
        QTest::newRow("same stem") << "Movie.mkv" << "Movie.srt" << 100;
        // Tags are taken off the end one after another, first tr and then forced, which leaves
        // Movie.
        QTest::newRow("trailing tag and language") << "Movie.mkv" << "Movie.forced.tr.srt" << 100;
        QTest::newRow("separators and case") << "films/The.Movie-2019.mkv" << "the movie 2019.eng.srt" << 100;
        // If a lone word could be taken off as a language, both stems would end up empty and
        // match.
        QTest::newRow("one word stem not shortened") << "en.mkv" << "tr.srt" << 0;
        // 1x02 and S01E02 both mean season 1, episode 2. The numbers are compared by value, so
        // s1e2 and s01e002 agree as well.
        QTest::newRow("1x02 against s01e02") << "Show.S01E02.720p.mkv" << "show 1x02.srt" << 80;
        QTest::newRow("s01 e02 with a blank") << "Show s01 e02 Pilot.mkv" << "Show.1x02.srt" << 80;
        // The titles differ, yet the score is 80: the episode numbers alone earn it.
        QTest::newRow("leading zeros ignored") << "Show.s1e2.mkv" << "Other.s01e002.srt" << 80;
        // A shared title does not make up for a different episode.
        QTest::newRow("other episode, same show") << "Show.S01E02.mkv" << "Show.S01E03.srt" << 0;
        QTest::newRow("prefix") << "Movie.2019.1080p.mkv" << "Movie.2019.srt" << 60;
        // A stem of three letters begins too many unrelated names, so the prefix rule starts at
        // four, as the next row shows.
        QTest::newRow("3-letter stem never 60") << "Abc.mkv" << "Abc.Director.Cut.srt" << 0;
        QTest::newRow("4-letter stem is 60") << "Abcd.mkv" << "Abcd.Director.Cut.srt" << 60;
        QTest::newRow("unrelated") << "Movie.mkv" << "Other.srt" << 0;
        // Only dots are left of the stem, which makes it empty. An empty stem begins every name
        // and so must not reach the prefix rule.
        QTest::newRow("empty stem") << "....mkv" << "Movie.srt" << 0;
    }
    void matchScore()
    {
        QFETCH(QString, video);
        QFETCH(QString, subtitle);
        QFETCH(int, score);
        QCOMPARE(subtitleMatchScore(video, subtitle), score);
    }

    void bestSubtitle_data()
    {
        QTest::addColumn<QString>("video");
        QTest::addColumn<QStringList>("names");
        QTest::addColumn<QStringList>("languages");
        QTest::addColumn<QString>("expected"); // empty: none
        QTest::newRow("higher score wins") << "Movie.mkv" << QStringList{"Movie.2.srt", "Movie.srt"} << QStringList{}
                                           << "Movie.srt";
        // Both names score 100, so language decides, and it follows the order of the wanted list,
        // not that of the files.
        QTest::newRow("first wanted language wins")
            << "Movie.mkv" << QStringList{"Movie.en.srt", "Movie.tr.srt"} << QStringList{"tr", "en"} << "Movie.tr.srt";
        // With score and language equal, the shorter name wins, which prefers the file without
        // extra tags.
        QTest::newRow("same language: shorter name")
            << "Movie.mkv" << QStringList{"Movie.forced.tr.srt", "Movie.tr.srt"} << QStringList{"tr"}
            << "Movie.tr.srt";
        // Neither language is wanted and the lengths are equal, so the order of the list is the
        // last resort.
        QTest::newRow("equal length: first listed")
            << "Movie.mkv" << QStringList{"Movie.fr.srt", "Movie.de.srt"} << QStringList{"tr"} << "Movie.fr.srt";
        QTest::newRow("txt is no subtitle here") << "Movie.mkv" << QStringList{"Movie.txt"} << QStringList{} << "";
        // The names share no stem, but the folder holds one video and one subtitle, and the
        // video's number 2019 also appears in the subtitle's name. That is enough to pair them.
        QTest::newRow("lone pair, numbers fit")
            << "Film.2019.mkv" << QStringList{"Film.2019.mkv", "altyazi 2019.srt"} << QStringList{}
            << "altyazi 2019.srt";
        // 2020 in place of 2019 breaks the pair, so a subtitle for another year is not picked up.
        QTest::newRow("lone pair, a number missing")
            << "Film.2019.mkv" << QStringList{"Film.2019.mkv", "altyazi 2020.srt"} << QStringList{} << "";
        QTest::newRow("lone pair, two videos")
            << "Film.2019.mkv" << QStringList{"Film.2019.mkv", "B.mp4", "x.srt"} << QStringList{} << "";
        // These 30 digits fit no 64-bit integer, so runs have to be compared as text, with leading
        // zeros removed first.
        QTest::newRow("digit run beyond 64 bits")
            << "Film.123456789012345678901234567890.mkv"
            << QStringList{"Film.123456789012345678901234567890.mkv", "x 00123456789012345678901234567890.srt"}
            << QStringList{} << "x 00123456789012345678901234567890.srt";
        // The runs differ in the last digit only; a conversion that overflowed to a limit or
        // rounded would take them for equal.
        QTest::newRow("digit runs beyond 64 bits that differ")
            << "Film.123456789012345678901234567890.mkv"
            << QStringList{"Film.123456789012345678901234567890.mkv", "x 123456789012345678901234567891.srt"}
            << QStringList{} << "";
    }
    void bestSubtitle()
    {
        QFETCH(QString, video);
        QFETCH(QStringList, names);
        QFETCH(QStringList, languages);
        QFETCH(QString, expected);
        QCOMPARE(bestSubtitleFor(video, names, languages).value_or(QString()), expected);
    }

    void shortList()
    {
        // Seven files fit this episode: one has the same stem (100), the others match by episode
        // number (80). The list stops at five.
        const QString video = QStringLiteral("Show.S01E02.mkv");
        const QStringList names = {"Show.S01E02.Extended.srt", "Show.S01E02.srt", "show 1x02.tr.srt",
                                   "Show 1x02 a.srt", "Show 1x02 b.srt", "Show 1x02 c.srt", "Show 1x02 d.srt"};
        const QStringList list = subtitlesFor(video, names, {});
        QCOMPARE(list.size(), 5);
        QCOMPARE(list.first(), QStringLiteral("Show.S01E02.srt"));
        // The best file is put first and must not turn up again among the rest.
        QVERIFY(!list.mid(1).contains(list.first()));
        // A 60 is offered only as the best one.
        QCOMPARE(subtitlesFor("Movie.2019.mkv", {"Movie.srt", "Movie.2019.srt"}, {}),
                 QStringList{"Movie.2019.srt"});
        // With nothing that fits, the list is empty; no unrelated file is offered to fill it.
        QCOMPARE(subtitlesFor("Movie.mkv", {"Other.srt"}, {}), QStringList{});
    }

    void ranking()
    {
        // Unlike the short list, ranking drops nothing: the 100 comes first, then the 60, and the
        // files that score 0 follow at the end.
        QCOMPARE(rankSubtitles("Movie.mkv", {"Other.srt", "Movie.1080p.srt", "Zzz.srt", "Movie.srt"}),
                 (QStringList{"Movie.srt", "Movie.1080p.srt", "Other.srt", "Zzz.srt"}));
    }

    void preferred_data()
    {
        QTest::addColumn<QStringList>("audioLangs"); // "" for a track without a language
        QTest::addColumn<QStringList>("subLangs");
        QTest::addColumn<QStringList>("wanted");
        QTest::addColumn<QStringList>("blocked");
        QTest::addColumn<QStringList>("required");
        QTest::addColumn<QString>("audio"); // track id, "" none
        QTest::addColumn<QString>("subtitle");
        // "tur", "turkish" and "tr" have to be recognised as one language, whichever form a track
        // carries.
        QTest::newRow("wanted audio, required subtitle")
            << QStringList{"eng", "tur"} << QStringList{"en", "turkish"} << QStringList{"tr"} << QStringList{}
            << QStringList{"tr"} << "2" << "2";
        // A wanted language that is missing gives no track at all. German is not blocked, but the
        // blocked list is consulted only when nothing is wanted.
        QTest::newRow("wanted missing: none, blocked unused")
            << QStringList{"eng", "ger"} << QStringList{} << QStringList{"tr"} << QStringList{"en"} << QStringList{}
            << "" << "";
        // Track 1 has no language and is passed over, track 2 is blocked English, so track 3 is
        // picked.
        QTest::newRow("nothing wanted: first not blocked")
            << QStringList{"", "eng", "ger"} << QStringList{} << QStringList{} << QStringList{"en"} << QStringList{}
            << "3" << "";
        // "und" and "xyz1" name no known language, so neither becomes a default even with nothing
        // blocked.
        QTest::newRow("unknown languages skipped")
            << QStringList{"und", "xyz1"} << QStringList{"und"} << QStringList{} << QStringList{}
            << QStringList{"tr"} << "" << "";
    }
    void preferred()
    {
        QFETCH(QStringList, audioLangs);
        QFETCH(QStringList, subLangs);
        QFETCH(QStringList, wanted);
        QFETCH(QStringList, blocked);
        QFETCH(QStringList, required);
        QFETCH(QString, audio);
        QFETCH(QString, subtitle);
        PlayerTracks tracks;
        // The entries auto and no are not real tracks. They come first and carry "tr", so a search
        // that failed to skip them would return them in the rows that ask for Turkish.
        tracks.audio.append({QStringLiteral("auto"), {}, QStringLiteral("tr")});
        tracks.subtitles.append({QStringLiteral("no"), {}, QStringLiteral("tr")});
        // Ids count from 1, so an expected "2" means the second language in the row. An empty
        // audio language becomes none, which is not the same as an unknown one such as "und".
        for (qsizetype i = 0; i < audioLangs.size(); ++i)
            tracks.audio.append({QString::number(i + 1), {},
                                 audioLangs[i].isEmpty() ? std::nullopt : std::optional<QString>(audioLangs[i])});
        for (qsizetype i = 0; i < subLangs.size(); ++i)
            tracks.subtitles.append({QString::number(i + 1), {}, subLangs[i]});
        LangPrefs prefs;
        prefs.audioWanted = wanted;
        prefs.audioBlocked = blocked;
        prefs.subsRequired = required;
        const PreferredTracks picked = preferredTracks(tracks, prefs);
        // The id is read only when a track was picked; no pick compares as an empty string.
        QCOMPARE(picked.audio ? picked.audio->id : QString(), audio);
        QCOMPARE(picked.subtitle ? picked.subtitle->id : QString(), subtitle);
    }
};

ZELVO_TEST_GUILESS_MAIN(SubtitleMatchTest)

#include "tst_subtitlematch.moc"
} // namespace tst_subtitlematch
