// The texts the internet subtitle pages share, in both languages: the
// status line of every check answer, the sources' names and the note of a
// source without its key, and a result's detail line.
#include "features/subtitles/subtitlestatus.h"
#include "l10n/applocalizations.h"
#include "support/testmain.h"

#include <QTest>

namespace tst_subtitletexts {

using namespace zelvo;

namespace {

// Compares the shared subtitle texts with their exact wording in English and Turkish. Each check
// passes a language object from the helper below to the function under test and compares the whole
// returned string, so a changed word or punctuation mark in a translation fails here. The status
// texts run from a table of rows, while source names, notes and result details are checked
// directly. The tests share no state and can run in any order.
L10nPtr lang(bool turkish)
{
    return lookupAppLocalizations(QLocale(turkish ? QLocale::Turkish : QLocale::English));
}

} // namespace

class SubtitleTextsTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Qt Test pairs this slot with status() by the _data suffix and runs status() once per row.
    // Values are streamed in the order the columns are added.
    void status_data()
    {
        QTest::addColumn<int>("failure"); // -1: the check passed
        QTest::addColumn<QString>("english");
        QTest::addColumn<QString>("turkish");
        QTest::newRow("works") << -1 << "SubSource: works" << "SubSource: çalışıyor";
        // Qt Test checks a value's type against its column, so the enum has to be cast to int to
        // fit the "failure" column.
        QTest::newRow("auth") << int(SubtitleServiceFailure::auth) << "SubSource: the key or the account was refused."
                              << "SubSource: anahtar ya da hesap bilgisi kabul edilmedi.";
        QTest::newRow("quota") << int(SubtitleServiceFailure::quota) << "SubSource: today's downloads are used up."
                               << "SubSource: bugünkü indirme hakkı doldu.";
        QTest::newRow("paid") << int(SubtitleServiceFailure::paid) << "SubSource: downloading needs a paid plan there."
                              << "SubSource: indirmek için orada ücretli üyelik gerekiyor.";
        QTest::newRow("notConfigured") << int(SubtitleServiceFailure::notConfigured) << "SubSource: no API key entered."
                                       << "SubSource: API anahtarı girilmemiş.";
        QTest::newRow("unreachable") << int(SubtitleServiceFailure::unreachable)
                                     << "SubSource: couldn't reach the service." << "SubSource: servise ulaşılamadı.";
    }
    void status()
    {
        QFETCH(int, failure);
        QFETCH(QString, english);
        QFETCH(QString, turkish);
        // The -1 row becomes an empty optional, which must give "SubSource: works"; other rows are
        // cast back to the enum. This holds only while no enumerator is negative.
        const std::optional<SubtitleServiceFailure> answer
            = failure < 0 ? std::nullopt : std::optional(SubtitleServiceFailure(failure));
        // A failed QCOMPARE leaves the function, so a row with wrong English text doesn't get its
        // Turkish checked.
        QCOMPARE(subtitleServiceStatus(*lang(false), QStringLiteral("SubSource"), answer), english);
        QCOMPARE(subtitleServiceStatus(*lang(true), QStringLiteral("SubSource"), answer), turkish);
    }

    void sources()
    {
        QCOMPARE(subtitleSourceName(*lang(false), SubtitleSource::all), QStringLiteral("All"));
        QCOMPARE(subtitleSourceName(*lang(true), SubtitleSource::all), QStringLiteral("Hepsi"));
        // A service's name stays the same in Turkish; only "All" is translated.
        QCOMPARE(subtitleSourceName(*lang(true), SubtitleSource::openSubtitles), QStringLiteral("OpenSubtitles"));
        QCOMPARE(subtitleSourceNote(*lang(false), SubtitleSource::subsource),
                 QStringLiteral("SubSource has no API key yet: searching all services for now."));
        QCOMPARE(subtitleSourceNote(*lang(true), SubtitleSource::openSubtitles),
                 QStringLiteral("OpenSubtitles için API anahtarı girilmemiş: şimdilik tüm servislerde aranıyor."));
    }

    void resultDetail()
    {
        OnlineSubtitle plain;
        plain.provider = kSubSourceId;
        // With just the provider set, the detail is the bare name: fields left at their defaults
        // add no text and no separator.
        QCOMPARE(subtitleResultDetail(*lang(false), plain), QStringLiteral("SubSource"));
        OnlineSubtitle marked;
        marked.provider = kOpenSubtitlesId;
        marked.hashMatch = true;
        marked.downloads = 12;
        marked.machineTranslated = true;
        marked.hearingImpaired = true;
        // With every mark set, this fixes the order of the parts as well as their wording and the
        // " · " between them.
        QCOMPARE(subtitleResultDetail(*lang(false), marked),
                 QStringLiteral("OpenSubtitles · Matches the file · 12 downloads · Machine translation · Hearing impaired"));
        QCOMPARE(subtitleResultDetail(*lang(true), marked),
                 QStringLiteral("OpenSubtitles · Dosyayla birebir · 12 indirme · Makine çevirisi · İşitme engelli"));
    }
};

ZELVO_TEST_GUILESS_MAIN(SubtitleTextsTest)

#include "tst_subtitletexts.moc"
} // namespace tst_subtitletexts
