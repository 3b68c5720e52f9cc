// The credits rules: which chapter titles name the end credits, where the
// up-next card is due, how libmpv's chapter list is read, and when the
// schedule shows and hides the card.
#include "player/creditstiming.h"
#include "player/upnextschedule.h"
#include "support/testmain.h"

#include <QTest>

// Its own namespace: the files of a test folder compile together.
namespace tst_creditstiming {

using namespace zelvo;
using namespace std::chrono_literals;

namespace {

// MediaTime counts microseconds, so seconds are scaled by a million and any smaller fraction is
// cut off.
MediaTime secs(double s)
{
    return MediaTime(qint64(s * 1e6));
}

} // namespace

class CreditsTimingTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void wordRule_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QStringList>("words");
        QTest::newRow("turkish soft g") << QStringLiteral("Jeneriği") << QStringList{"jenerigi"};
        QTest::newRow("dotless i") << QStringLiteral("Kapanış") << QStringList{"kapanis"};
        QTest::newRow("capital dotted I") << QStringLiteral("İZLE") << QStringList{"izle"};
        // A change between letters and digits splits a word even without a separator, which lets
        // "ed02" count as "ed" plus a number.
        QTest::newRow("letters then digits") << QStringLiteral("ED2") << QStringList{"ed", "2"};
        QTest::newRow("digits then letters") << QStringLiteral("02ed") << QStringList{"02", "ed"};
        // Matches do not overlap: only the first boundary of a1b splits.
        QTest::newRow("letter digit letter") << QStringLiteral("a1b") << QStringList{"a", "1b"};
        QTest::newRow("ligatures and sharp s")
            << QStringLiteral("Œuvre Straße Æther") << QStringList{"oeuvre", "strasse", "aether"};
        // Here each accent is a code point of its own after a plain e, unlike the ready-made
        // letters in other rows; both forms must end as plain letters.
        QTest::newRow("combining marks dropped") << QStringLiteral("Ge\u0301ne\u0301rique") << QStringList{"generique"};
        // Runs of separators, also at the start and the end, leave no empty words behind.
        QTest::newRow("separators")
            << QStringLiteral("  post-credits_scene!! ") << QStringList{"post", "credits", "scene"};
        QTest::newRow("nothing") << QStringLiteral(" -- ") << QStringList{};
    }
    void wordRule()
    {
        QFETCH(QString, text);
        QFETCH(QStringList, words);
        QCOMPARE(creditsWords(text), words);
    }

    void creditsTitles_data()
    {
        QTest::addColumn<QString>("title");
        QTest::addColumn<bool>("credits");
        QTest::newRow("End Credits") << QStringLiteral("End Credits") << true;
        // "ED" counts when it stands alone or is followed by a number only.
        QTest::newRow("ED") << QStringLiteral("ED") << true;
        QTest::newRow("ED 1") << QStringLiteral("ED 1") << true;
        QTest::newRow("ed02") << QStringLiteral("ed02") << true;
        QTest::newRow("Son Jenerik") << QStringLiteral("Son Jenerik") << true;
        QTest::newRow("Jeneriği") << QStringLiteral("Jeneriği") << true;
        QTest::newRow("Générique de fin") << QStringLiteral("Générique de fin") << true;
        QTest::newRow("Titoli di coda") << QStringLiteral("Titoli di coda") << true;
        QTest::newRow("Créditos finales") << QStringLiteral("Créditos finales") << true;
        QTest::newRow("Outro") << QStringLiteral("Outro") << true;
        // The letters "ed" inside a longer word do not count, because whole words are compared.
        QTest::newRow("Bed") << QStringLiteral("Bed") << false;
        QTest::newRow("EDM Mix") << QStringLiteral("EDM Mix") << false;
        // The extra word "part" rules this one out, although "ed" and a number are both there.
        QTest::newRow("ED part 2") << QStringLiteral("ED part 2") << false;
        // "Credits" alone would match; the words for opening, middle and after the credits
        // overrule it.
        QTest::newRow("Opening Credits") << QStringLiteral("Opening Credits") << false;
        QTest::newRow("Mid Credits") << QStringLiteral("Mid Credits") << false;
        QTest::newRow("Post-credits scene") << QStringLiteral("Post-credits scene") << false;
        QTest::newRow("Chapter 12") << QStringLiteral("Chapter 12") << false;
        QTest::newRow("empty") << QString() << false;
    }
    void creditsTitles()
    {
        QFETCH(QString, title);
        QFETCH(bool, credits);
        QCOMPARE(isCreditsTitle(title), credits);
    }

    // Duration and chapters (title at start, seconds) → trigger seconds.
    void trigger_data()
    {
        QTest::addColumn<double>("duration");
        QTest::addColumn<QList<MediaChapter>>("chapters");
        QTest::addColumn<std::optional<qint64>>("expected"); // microseconds
        const QList<MediaChapter> none;
        // An empty result means that no card is due. At 20 s there is none, while at 21 s the card
        // comes 10 s before the end, at 11 s.
        QTest::newRow("20 s has none") << 20.0 << none << std::optional<qint64>();
        QTest::newRow("21 s, 10 s before the end") << 21.0 << none << std::optional<qint64>(11000000);
        // The last quarter of 7200 s begins at 5400 s, so a credits chapter at 6600 s qualifies
        // and sets the trigger itself.
        QTest::newRow("credits at 1:50:00 of 2 h")
            << 7200.0 << QList<MediaChapter>{{"Intro", 0us}, {"End Credits", secs(6600)}}
            << std::optional<qint64>(6600000000);
        // 1800 s lies before the last quarter and before the last 15 minutes, so the chapter is
        // passed over and the trigger falls back to 7200 - 10 = 7190 s.
        QTest::newRow("credits at 0:30:00 ignored")
            << 7200.0 << QList<MediaChapter>{{"End Credits", secs(1800)}} << std::optional<qint64>(7190000000);
        // A chapter this close to the end is not used, and the fallback gives 3590 s.
        QTest::newRow("credits 15 s before the end ignored")
            << 3600.0 << QList<MediaChapter>{{"Credits", secs(3585)}} << std::optional<qint64>(3590000000);
        QTest::newRow("credits at 0 ignored")
            << 60.0 << QList<MediaChapter>{{"Credits", 0us}} << std::optional<qint64>(50000000);
        // 40 minutes: 13:20 before the end is not in the last quarter but
        // within the last 15 minutes.
        QTest::newRow("within the last 15 minutes")
            << 2400.0 << QList<MediaChapter>{{"Credits", secs(1600)}} << std::optional<qint64>(1600000000);
        // For 2400 s the last quarter starts at 1800 s and the last 15 minutes at 1500 s. 1400 s
        // misses both, so the fallback gives 2390 s.
        QTest::newRow("before the last 15 minutes")
            << 2400.0 << QList<MediaChapter>{{"Credits", secs(1400)}} << std::optional<qint64>(2390000000);
        // The list is out of order on purpose: 6000 s is an opening title and does not count, and
        // 6500 s comes before 7000 s.
        QTest::newRow("earliest qualifying after sorting")
            << 7200.0
            << QList<MediaChapter>{{"Credits", secs(7000)}, {"ED", secs(6500)}, {"Opening Credits", secs(6000)}}
            << std::optional<qint64>(6500000000);
    }
    void trigger()
    {
        QFETCH(double, duration);
        QFETCH(QList<MediaChapter>, chapters);
        QFETCH(std::optional<qint64>, expected);
        const std::optional<MediaTime> got = upNextTrigger(secs(duration), chapters);
        // Both sides are turned into optional counts, so "no trigger" can be compared like any
        // other result.
        QCOMPARE(got ? std::optional<qint64>(got->count()) : std::nullopt, expected);
    }

    void chapterList_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("isList");
        QTest::addColumn<QList<MediaChapter>>("chapters");
        // Blank text is a valid list without chapters, which differs from text that is no list at
        // all.
        QTest::newRow("empty text") << QStringLiteral("  ") << true << QList<MediaChapter>{};
        QTest::newRow("empty list") << QStringLiteral("[]") << true << QList<MediaChapter>{};
        // With isList false the chapters column is not compared.
        QTest::newRow("object") << QStringLiteral("{\"time\":1}") << false << QList<MediaChapter>{};
        QTest::newRow("not json") << QStringLiteral("chapters: 2") << false << QList<MediaChapter>{};
        // Three entries survive. A time given as text is read, and a missing or non-text title
        // becomes empty. Negative, nan, inf and far too large times are dropped, as is the bare 7.
        // 0.0000005 s is half a microsecond and rounds up to 1.
        QTest::newRow("entries")
            << QStringLiteral(R"([{"title":"A","time":0},{"time":"12.5"},{"title":"neg","time":-1},)"
                              R"({"title":"nan","time":"nan"},{"title":"inf","time":"inf"},7,)"
                              R"({"title":3,"time":0.0000005},{"title":"big","time":1e300}])")
            << true
            << QList<MediaChapter>{{"A", 0us}, {"", 12500000us}, {"", 1us}};
    }
    void chapterList()
    {
        QFETCH(QString, text);
        QFETCH(bool, isList);
        QFETCH(QList<MediaChapter>, chapters);
        const std::optional<QList<MediaChapter>> parsed = parseMpvChapterList(text);
        QCOMPARE(parsed.has_value(), isList);
        if (parsed)
            QCOMPARE(*parsed, chapters);
    }

    void scheduleShowsOncePerArming()
    {
        UpNextSchedule schedule;
        QCOMPARE(schedule.at(100s, true), UpNextStep::none); // no trigger yet
        // No chapters are given, so the trigger is 10 s before the end, at 110 s.
        schedule.update(120s);
        QCOMPARE(*schedule.trigger(), 110s);
        QCOMPARE(schedule.at(100s, true), UpNextStep::none);
        QCOMPARE(schedule.at(110s, false), UpNextStep::none); // not allowed now
        // Being refused a moment ago did not use up the showing; the card comes as soon as it is
        // allowed.
        QCOMPARE(schedule.at(110s, true), UpNextStep::show);
        QCOMPARE(schedule.at(112s, true), UpNextStep::none);
        QCOMPARE(schedule.at(106s, true), UpNextStep::none); // within 5 s: no change
        // 104 s is more than 5 s before the trigger. Going back that far hides the card and lets
        // it show again; 106 s was still within the margin.
        QCOMPARE(schedule.at(104s, true), UpNextStep::hide); // re-armed
        QCOMPARE(schedule.at(103s, true), UpNextStep::none);
        QCOMPARE(schedule.at(111s, true), UpNextStep::show);
    }

    void scheduleCancelAndWithdraw()
    {
        UpNextSchedule schedule;
        schedule.cancel(); // without a trigger nothing changes
        QVERIFY(!schedule.dismissed());
        // The chapter at 100 s lies in the last quarter, which starts at 90 s, so it replaces the
        // fallback of 110 s.
        schedule.update(120s, QList<MediaChapter>{{"Credits", 100s}});
        QCOMPARE(*schedule.trigger(), 100s);
        QCOMPARE(schedule.at(101s, true), UpNextStep::show);
        // Withdrawing takes the card away without counting as a refusal, so the next allowed
        // position shows it again.
        schedule.withdraw();
        QCOMPARE(schedule.at(102s, true), UpNextStep::show);
        // Cancelling does count as a refusal: from here the card stays away, even after another
        // withdraw().
        schedule.cancel();
        QCOMPARE(schedule.at(103s, true), UpNextStep::none);
        schedule.withdraw(); // dismissed stays
        QCOMPARE(schedule.at(104s, true), UpNextStep::none);
        // Going back more than 5 s before the trigger also clears the dismissal, so the card shows
        // again at 100 s.
        QCOMPARE(schedule.at(90s, true), UpNextStep::hide);
        QCOMPARE(schedule.at(100s, true), UpNextStep::show);
        // An update without chapters keeps them.
        schedule.update(121s);
        // A length of 121 s without chapters would give 111 s; the trigger staying at 100 s shows
        // that the old chapters are still used.
        QCOMPARE(*schedule.trigger(), 100s);
        // Unlike an update, a reset drops the chapters too, so the next item does not inherit
        // them.
        schedule.reset();
        QVERIFY(!schedule.trigger() && schedule.chapters().isEmpty() && !schedule.shown());
    }
};

ZELVO_TEST_GUILESS_MAIN(CreditsTimingTest)

#include "tst_creditstiming.moc"
} // namespace tst_creditstiming
