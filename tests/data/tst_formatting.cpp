// Display formatting in English and Turkish.
#include "data/formatting.h"
#include "l10n/applocalizations.h"
#include "support/testmain.h"

#include <QTimeZone>
#include <QtTest>

// Its own namespace: the files of a test folder compile together.
namespace tst_formatting {

using namespace zelvo;
using namespace std::chrono_literals;

// Most slots run one formatting function against both languages, with rows from the matching _data
// slot. The calls are written zelvo::name where a slot has the same name, since the member would
// otherwise hide the function.
class TestFormatting : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void langName_data();
    void langName();
    void labels();
    void qualityLabel_data();
    void qualityLabel();
    void formatRuntime_data();
    void formatRuntime();
    void parseRuntime_data();
    void parseRuntime();
    void dateAndTime();
    void recentLabel_data();
    void recentLabel();
    void castList();
    void upperFor_data();
    void upperFor();
    void keepPhrases_data();
    void keepPhrases();
    void explainLang_data();
    void explainLang();

private:
    // Filled by initTestCase, which Qt Test runs before the other slots; they dereference both
    // pointers without a check.
    L10nPtr _en;
    L10nPtr _tr;
};

void TestFormatting::initTestCase()
{
    _en = lookupAppLocalizations(QLocale(QLocale::English));
    _tr = lookupAppLocalizations(QLocale(QLocale::Turkish));
    // If both lookups gave the same language, the comparisons below would mean little. A failure
    // here makes Qt Test skip the other slots.
    QVERIFY(_tr->isTurkish() && !_en->isTurkish());
}

void TestFormatting::langName_data()
{
    // Qt Test stores a plain string literal as a QString read from UTF-8, so the Turkish letters
    // in the rows arrive intact in these QString columns.
    QTest::addColumn<QString>("code");
    QTest::addColumn<QString>("english");
    QTest::addColumn<QString>("turkish");

    QTest::newRow("orig") << "orig" << "Original language" << "Orijinal dil";
    QTest::newRow("multi") << "multi" << "Multiple" << "Çoklu";
    QTest::newRow("en") << "en" << "English" << "İngilizce";
    QTest::newRow("sv") << "sv" << "Swedish" << "İsveççe";
    // A code without a name is shown in capitals, the same in both languages.
    QTest::newRow("not in the table") << "pt-br" << "PT-BR" << "PT-BR";
    // The lookup minds case: "EN" doesn't find "en", so it takes the fallback and stays "EN"
    // instead of becoming "English".
    QTest::newRow("compared exactly") << "EN" << "EN" << "EN";
}

void TestFormatting::langName()
{
    QFETCH(QString, code);
    QFETCH(QString, english);
    QFETCH(QString, turkish);
    QCOMPARE(zelvo::langName(*_en, code), english);
    QCOMPARE(zelvo::langName(*_tr, code), turkish);
}

void TestFormatting::labels()
{
    QCOMPARE(SectionL10n::label(Section::live, *_en), QStringLiteral("Live TV"));
    QCOMPARE(SectionL10n::label(Section::live, *_tr), QStringLiteral("Canlı TV"));
    QCOMPARE(SectionL10n::label(Section::movies, *_tr), QStringLiteral("Filmler"));
    QCOMPARE(SectionL10n::label(Section::series, *_en), QStringLiteral("Series"));

    QCOMPARE(AppThemeVariantL10n::label(AppThemeVariant::dark, *_en), QStringLiteral("Graphite"));
    QCOMPARE(AppThemeVariantL10n::label(AppThemeVariant::light, *_tr), QStringLiteral("Açık"));
    QCOMPARE(AppThemeVariantL10n::subtitle(AppThemeVariant::black, *_en),
             QStringLiteral("True black, ideal for OLED screens"));
    QCOMPARE(AppThemeVariantL10n::subtitle(AppThemeVariant::dark, *_tr),
             QStringLiteral("Yumuşak koyu gri, aydınlık odada gözü daha az yorar"));
}

void TestFormatting::qualityLabel_data()
{
    QTest::addColumn<QString>("label");
    QTest::addColumn<QString>("english");
    QTest::addColumn<QString>("turkish");

    QTest::newRow("Standart") << "Standart" << "Standard" << "Standart";
    // Only the leading word is translated; what follows it is carried over unchanged.
    QTest::newRow("Standart with modifier") << "Standart HEVC" << "Standard HEVC" << "Standart HEVC";
    QTest::newRow("other label") << "FHD" << "FHD" << "FHD";
    // The same word further back is left alone, even in English.
    QTest::newRow("Standart not leading") << "HD Standart" << "HD Standart" << "HD Standart";
}

void TestFormatting::qualityLabel()
{
    QFETCH(QString, label);
    QFETCH(QString, english);
    QFETCH(QString, turkish);
    QCOMPARE(zelvo::qualityLabel(*_en, label), english);
    QCOMPARE(zelvo::qualityLabel(*_tr, label), turkish);
}

// The rows sit on the edges where the unit or the rounding changes: seconds are cut off, while
// minutes are rounded to the nearest.
void TestFormatting::formatRuntime_data()
{
    QTest::addColumn<qint64>("ms");
    QTest::addColumn<QString>("english");
    QTest::addColumn<QString>("turkish");

    // Zero is shown as one second, so the label never reads "0 sec".
    QTest::newRow("0 s") << qint64(0) << "1 sec" << "1 sn";
    // 59.9 seconds is cut to 59; rounding would give 60 in the seconds form.
    QTest::newRow("59.9 s") << qint64(59900) << "59 sec" << "59 sn";
    // 89 / 60 is 1.48 and rounds down to 1; the next row's 90 / 60 is 1.5 and rounds up to 2.
    QTest::newRow("89 s") << qint64(89000) << "1 min" << "1 dk";
    QTest::newRow("90 s") << qint64(90000) << "2 min" << "2 dk";
    // 3570 / 60 is 59.5, which rounds to 60 minutes. The rounding comes before the split into
    // hours, so this reads "1 h" and not "60 min", and a minute part of zero is left out.
    QTest::newRow("3570 s") << qint64(3570000) << "1 h" << "1 sa";
    QTest::newRow("3599 s") << qint64(3599000) << "1 h" << "1 sa";
    // 5400 seconds are 90 minutes, split into one hour and 30 minutes.
    QTest::newRow("5400 s") << qint64(5400000) << "1 h 30 min" << "1 sa 30 dk";
}

void TestFormatting::formatRuntime()
{
    QFETCH(qint64, ms);
    QFETCH(QString, english);
    QFETCH(QString, turkish);
    QCOMPARE(zelvo::formatRuntime(*_en, std::chrono::milliseconds(ms)), english);
    QCOMPARE(zelvo::formatRuntime(*_tr, std::chrono::milliseconds(ms)), turkish);
}

// The seconds value is tried first and the text is the fallback. A result of zero counts as no
// runtime from either source.
void TestFormatting::parseRuntime_data()
{
    QTest::addColumn<QVariant>("seconds");
    QTest::addColumn<QString>("text");
    QTest::addColumn<qint64>("expected"); // -1: none

    QTest::newRow("seconds as number") << QVariant(5400) << "" << qint64(5400);
    QTest::newRow("seconds as padded text") << QVariant(" 3600 ") << "1:00" << qint64(3600);
    QTest::newRow("seconds as whole double") << QVariant(5400.0) << "" << qint64(5400);
    // Zero seconds says nothing, so the clock text is read: 1 * 3600 + 45 * 60 = 6300.
    QTest::newRow("zero seconds, clock text") << QVariant(0) << "1:45:00" << qint64(6300);
    // Blanks around the text and the dot after the unit don't matter: 95 * 60 = 5700.
    QTest::newRow("minutes in Turkish") << QVariant() << " 95 dk. " << qint64(5700);
    // "n/a" is no number, so the text decides, and the unit is matched whatever its case: 90 * 60
    // = 5400.
    QTest::newRow("minutes in English") << QVariant("n/a") << "90 Minutes" << qint64(5400);
    // A number without a unit means minutes: 42 * 60 = 2520.
    QTest::newRow("bare number of minutes") << QVariant() << "42" << qint64(2520);
    QTest::newRow("zero clock") << QVariant() << "0:00:00" << qint64(-1);
    QTest::newRow("zero minutes") << QVariant() << "0 min" << qint64(-1);
    // An hour unit isn't understood, so the result is none and not two minutes.
    QTest::newRow("hours word") << QVariant() << "2h" << qint64(-1);
    // Sixty is out of range for the minutes of a clock text, and the whole text is refused instead
    // of being carried over into two hours.
    QTest::newRow("bad clock") << QVariant() << "1:60:00" << qint64(-1);
    QTest::newRow("nothing") << QVariant() << "" << qint64(-1);
}

void TestFormatting::parseRuntime()
{
    QFETCH(QVariant, seconds);
    QFETCH(QString, text);
    QFETCH(qint64, expected);
    const std::optional<std::chrono::seconds> runtime = zelvo::parseRuntime(seconds, text);
    // An empty optional becomes -1, which no row uses as a real runtime, so one integer column
    // covers both outcomes.
    QCOMPARE(runtime ? runtime->count() : -1, expected);
}

void TestFormatting::dateAndTime()
{
    // Shown in the date-time's own zone, not converted to local time.
    const QDateTime at(QDate(2024, 3, 7), QTime(17, 5), QTimeZone(-5 * 3600));
    // The fixed offset of -5 hours keeps the result independent of the machine's zone: 17:05 stays
    // 5:05 PM.
    QCOMPARE(formatTime(*_en, at), QStringLiteral("5:05 PM"));
    QCOMPARE(formatTime(*_tr, at), QStringLiteral("17:05"));
    // English puts the month first without leading zeros; Turkish puts the day first and pads both
    // to two digits.
    QCOMPARE(formatDate(*_en, at), QStringLiteral("3/7/2024"));
    QCOMPARE(formatDate(*_tr, at), QStringLiteral("07.03.2024"));
    QCOMPARE(formatShortDateTime(*_en, at), QStringLiteral("3/7 5:05 PM"));
    QCOMPARE(formatShortDateTime(*_tr, at), QStringLiteral("07.03 17:05"));
    // Half past midnight is the edge of the 12-hour clock: hour 0 is written as 12 AM in English
    // and as 00 in Turkish.
    const QDateTime morning(QDate(2024, 12, 25), QTime(0, 30), QTimeZone(0));
    QCOMPARE(formatTime(*_en, morning), QStringLiteral("12:30 AM"));
    QCOMPARE(formatTime(*_tr, morning), QStringLiteral("00:30"));
}

void TestFormatting::recentLabel_data()
{
    QTest::addColumn<QString>("label");
    QTest::addColumn<QString>("english");
    QTest::addColumn<QString>("turkish");

    // The stored label has the Turkish "B" before the episode number; English swaps it for "E".
    QTest::newRow("stored form") << "S2 · B7" << "S2 · E7" << "S2 · B7";
    // The swap goes one way only: a label already written with "E" keeps it in Turkish too.
    QTest::newRow("English form") << "S2 · E7" << "S2 · E7" << "S2 · E7";
    QTest::newRow("other label") << "Pilot" << "Pilot" << "Pilot";
    QTest::newRow("none") << QString() << QString() << QString();
}

void TestFormatting::recentLabel()
{
    QFETCH(QString, label);
    QFETCH(QString, english);
    QFETCH(QString, turkish);
    QCOMPARE(zelvo::recentLabel(*_en, label), english);
    QCOMPARE(zelvo::recentLabel(*_tr, label), turkish);
    // QCOMPARE treats a null and an empty QString as equal, so this line checks separately that a
    // null label stays null and an empty one isn't made up.
    QCOMPARE(zelvo::recentLabel(*_en, label).isNull(), label.isNull());
}

void TestFormatting::castList()
{
    // The text is split at commas, blank names are dropped, and runs of blanks inside a name
    // shrink to one, so "B   C" becomes "B C".
    QCOMPARE(zelvo::castList(QStringLiteral(" A ,   , B   C ")), QStringLiteral("A, B C"));
    // With only separators there is no name left to join, and the result is empty.
    QCOMPARE(zelvo::castList(QStringLiteral(",,")), QString());
}

// Turkish and Azerbaijani pair i with İ and ı with I; elsewhere i becomes I. The rows also vary
// how the locale is written: underscore or hyphen, small letters or capitals.
void TestFormatting::upperFor_data()
{
    QTest::addColumn<QString>("locale");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("upper");

    QTest::newRow("tr dotted i") << "tr" << "istanbul" << "İSTANBUL";
    QTest::newRow("tr dotless i") << "tr" << "ılık" << "ILIK";
    QTest::newRow("en") << "en" << "istanbul" << "ISTANBUL";
    QTest::newRow("az with region") << "az_AZ" << "iki" << "İKİ";
    // The language part is recognised in capitals as well; read as an unknown language, this would
    // give "SISLI" with dotted and dotless letters mixed up.
    QTest::newRow("tr in capitals with region") << "TR-tr" << "şişli" << "ŞİŞLİ";
    QTest::newRow("de") << "de-DE" << "ilk" << "ILK";
}

void TestFormatting::upperFor()
{
    QFETCH(QString, locale);
    QFETCH(QString, text);
    QFETCH(QString, upper);
    QCOMPARE(zelvo::upperFor(locale, text), upper);
}

void TestFormatting::keepPhrases_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("kept");

    QTest::newRow("three separators") << "2024 · Drama · 1 h 30 min · HD"
                                      << QStringLiteral("2024 ·\u00A0Drama ·\u00A01 h 30 min ·\u00A0HD");
    // Several blanks after a dot become a single no-break space.
    QTest::newRow("leading blanks of a phrase") << "a ·   b · c · d"
                                                << QStringLiteral("a ·\u00A0b ·\u00A0c ·\u00A0d");
    // With only two separators the text comes back unchanged, ordinary blanks included.
    QTest::newRow("two separators") << "2024 · Drama · HD" << "2024 · Drama · HD";
}

void TestFormatting::keepPhrases()
{
    QFETCH(QString, text);
    QFETCH(QString, kept);
    QCOMPARE(zelvo::keepPhrases(text), kept);
}

void TestFormatting::explainLang_data()
{
    QTest::addColumn<std::optional<LangInfo>>("info");
    // The match travels as an int and is turned back into a LangMatch in explainLang.
    QTest::addColumn<int>("match");
    QTest::addColumn<QString>("english");
    QTest::addColumn<QString>("turkish");

    QTest::newRow("no info") << std::optional<LangInfo>() << int(LangMatch::match)
                             << "Matches your preferences." << "Tercihlerinize uyuyor.";
    // An info object with nothing in it is treated like no info at all: only the verdict appears,
    // without a line naming the source.
    QTest::newRow("empty info") << std::optional<LangInfo>(LangInfo{}) << int(LangMatch::mismatch)
                                << "Doesn't match your preferences." << "Tercihlerinize uymuyor.";

    // With tracks read from the player, the empty subtitle list is a finding, and the text says
    // "none".
    LangInfo tracks;
    tracks.audio = {"tr", "en"};
    tracks.audioNot = {"de"};
    tracks.native = true;
    tracks.fromTracks = true;
    QTest::newRow("from tracks, no subtitles")
        << std::optional<LangInfo>(tracks) << int(LangMatch::match)
        << "Matches your preferences.\nLocal / original-language production.\nAudio: Turkish, English\n"
           "Audio not in: German\nSubtitles: none\nSource: actual tracks read by the player."
        << "Tercihlerinize uyuyor.\nYerli / orijinal dilde yapım.\nSes: Türkçe, İngilizce\n"
           "Şu dillerde ses yok: Almanca\nAltyazı: yok\nKaynak: oynatıcıdan okunan gerçek izler.";

    // Without fromTracks the source line speaks of an estimate, and the empty audio list gets no
    // line at all. "xx" has no name and appears in capitals, as unlisted codes do in langName.
    LangInfo guessed;
    guessed.subtitles = {"tr", "xx"};
    QTest::newRow("guessed subtitles")
        << std::optional<LangInfo>(guessed) << int(LangMatch::unknown)
        << "Audio/subtitle info isn't fully known. Once you open the title, the actual audio and "
           "subtitle tracks are read and the badge is updated.\nSubtitles: Turkish, XX\n"
           "Source: title / category info (estimated)."
        << "Dil/altyazı bilgisi tam bilinmiyor. İçeriği bir kez açınca gerçek ses ve altyazı izleri "
           "okunur ve işaret güncellenir.\nAltyazı: Türkçe, XX\nKaynak: başlık / kategori bilgisi (tahmini).";
}

void TestFormatting::explainLang()
{
    QFETCH(std::optional<LangInfo>, info);
    QFETCH(int, match);
    QFETCH(QString, english);
    QFETCH(QString, turkish);
    QCOMPARE(zelvo::explainLang(*_en, info, LangMatch(match)), english);
    QCOMPARE(zelvo::explainLang(*_tr, info, LangMatch(match)), turkish);
}

ZELVO_TEST_APPLESS_MAIN(TestFormatting)

#include "tst_formatting.moc"
} // namespace tst_formatting
