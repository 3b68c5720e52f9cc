// The English and Turkish catalogue: every text in both languages, the
// placeholder operations, and which catalogue a locale gets.
#include "l10n/applocalizations.h"
#include "l10n/applocalizationsdelegate.h"
#include "support/testmain.h"

#include <QCoreApplication>
#include <QProcess>
#include <QSet>
#include <QTest>
#include <cstdio>
#include <stdexcept>

// Its own namespace: the files of a test folder compile together.
namespace tst_applocalizations {

using namespace zelvo;

namespace {

// Run as a child with this argument, the test prints the device catalogue's
// language: the platform locale is read once per process.
constexpr char kPrintDeviceL10n[] = "--print-device-l10n";

// Both helpers go through lookupAppLocalizations with a bare language and no territory, so the
// text tests use the same lookup that the locale tests below check.
L10nPtr catalogueEn() { return lookupAppLocalizations(QLocale(QLocale::English)); }
L10nPtr catalogueTr() { return lookupAppLocalizations(QLocale(QLocale::Turkish)); }

} // namespace

// Qt Test pairs slots by name: a slot ending in _data fills a table, and the slot without that
// ending then runs once per row. A new row needs no other change, while a renamed slot needs its
// partner renamed too.
class AppLocalizationsTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Checks the key list itself first, then asks both catalogues for each key. An empty answer
    // counts as a missing translation.
    void everyKeyHasBothLanguages()
    {
        // 117 plain texts, from the settings tab to the television's last row.
        const QStringList keys = AppLocalizations::keys();
        // Adding or removing a plain text means changing this number, and a new text placed at
        // either end changes the two checks after it as well.
        QCOMPARE(keys.size(), 117);
        QCOMPARE(keys.constFirst(), QStringLiteral("tabSettings"));
        QCOMPARE(keys.constLast(), QStringLiteral("tvLiveCatchUpAskSub"));
        // A set drops repeats, so the sizes are equal only if no key is listed twice: one key
        // repeated among the 117 would leave 116.
        QCOMPARE(QSet<QString>(keys.begin(), keys.end()).size(), keys.size());
        const L10nPtr english = catalogueEn(), turkish = catalogueTr();
        for (const QString &key : keys) {
            if (english->text(key).isEmpty() || turkish->text(key).isEmpty())
                QFAIL(qPrintable(QStringLiteral("%1 lacks a language").arg(key)));
        }
        // An unknown key gives empty text instead of throwing, which is why the loop above can
        // test for emptiness.
        QVERIFY(english->text(u"noSuchText").isEmpty());
        QVERIFY(english->text(u"aboutVersion").isEmpty()); // an operation, not a plain text
    }

    void quotedTexts_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("english");
        QTest::addColumn<QString>("turkish");
        QTest::newRow("tab") << "tabSettings" << "Settings" << "Ayarlar";
        QTest::newRow("backdrop") << "backdropTitle" << "Background" << "Arka plan";
        // Shares its English text with the backdrop row but not its Turkish one, "Arka Plan"
        // against "Arka plan". The two keys therefore cannot be merged on the strength of the
        // English.
        QTest::newRow("same English") << "subtitleStyleBackground" << "Background" << "Arka Plan";
        QTest::newRow("dotted I") << "backdropGlow" << "Glow" << "Işıltı";
        QTest::newRow("capital S cedilla") << "refreshNow" << "Refresh List Now"
                                           << "Listeyi Şimdi Yenile";
        QTest::newRow("apostrophe") << "tvAccountNoneYet" << "No IPTV account on this TV yet."
                                    << "Bu TV'de henüz IPTV hesabı yok.";
        // The letters þ ð ý and ş ğ ı stand in both languages, in opposite order, so a wrong text
        // encoding or a swapped sentence shows up here.
        QTest::newRow("letters of both") << "subtitleEncodingHint"
            << "Fixes wrong letters in subtitles (e.g. þ ð ý instead of ş ğ ı)."
            << "Altyazıdaki bozuk harfleri düzeltir (ör. ş ğ ı yerine þ ð ý görünüyorsa).";
        QTest::newRow("symbols") << "tvShortcutsSkipSub" << "◀ ▶ skip forward and back in a film."
                                 << "◀ ▶ tuşları filmde ileri ve geri atlar.";
        QTest::newRow("liability") << "offlineTermsLiability"
                                   << "The app's maker accepts no liability for how you use this feature."
                                   << "Uygulamanın yapımcısı bu özelliğin kullanımından doğan hiçbir sorumluluğu kabul etmez.";
        QTest::newRow("omdb") << "omdbOptional" << "Optional. You can get a free key at omdbapi.com"
                              << "İsteğe bağlı. omdbapi.com adresinden ücretsiz anahtar alınabilir";
    }
    void quotedTexts()
    {
        QFETCH(QString, key);
        QFETCH(QString, english);
        QFETCH(QString, turkish);
        QCOMPARE(catalogueEn()->text(key), english);
        QCOMPARE(catalogueTr()->text(key), turkish);
    }

    // Compares the named getters with literal texts and not with text(key), so a fault shared by
    // both ways of reading would still be found.
    void gettersAnswerTheirRow()
    {
        // The first, a middle and the last getter, in both languages.
        const L10nPtr e = catalogueEn(), t = catalogueTr();
        QCOMPARE(e->tabSettings(), QStringLiteral("Settings"));
        QCOMPARE(t->tabSettings(), QStringLiteral("Ayarlar"));
        QCOMPARE(e->nativeOk(), QStringLiteral("Count Turkish Productions as Matching"));
        QCOMPARE(t->nativeOk(), QStringLiteral("Yerli Yapımlar Uygun Sayılsın"));
        QCOMPARE(e->tvLiveCatchUpAskSub(),
                 QStringLiteral("After a pause, ⏩ goes back to the live broadcast; ask before it reconnects."));
        QCOMPARE(t->tvLiveCatchUpAskSub(), QStringLiteral("Duraklatıp devam ettikten sonra ⏩ canlı yayına döner; "
                                                          "yeniden bağlanmadan önce sorulsun."));
    }

    // The operations are called here, while the table is filled; operations() only compares the
    // finished strings.
    void operations_data()
    {
        QTest::addColumn<QString>("english");
        QTest::addColumn<QString>("turkish");
        QTest::addColumn<QString>("expectedEnglish");
        QTest::addColumn<QString>("expectedTurkish");
        const L10nPtr e = catalogueEn(), t = catalogueTr();
        // Two different numbers show that each lands in its own place: swapped, the English would
        // read "300 to 1 seconds".
        QTest::newRow("skipSecondsRange") << e->skipSecondsRange(1, 300) << t->skipSecondsRange(1, 300)
                                          << "1 to 300 seconds" << "1 ile 300 saniye arası";
        QTest::newRow("secondsValue") << e->secondsValue("5") << t->secondsValue("5") << "5 s"
                                      << "5 sn";
        QTest::newRow("aboutVersion") << e->aboutVersion("1.0.1 (28)") << t->aboutVersion("1.0.1 (28)")
                                      << "Version 1.0.1 (28)" << "Sürüm 1.0.1 (28)";
        QTest::newRow("stepperIncrease") << e->stepperIncrease("Seconds") << t->stepperIncrease("Saniye")
                                         << "Increase: Seconds" << "Artır: Saniye";
        // An argument that looks like a placeholder stays as it is.
        QTest::newRow("stepperDecrease") << e->stepperDecrease("100%1") << t->stepperDecrease("%2 x")
                                         << "Decrease: 100%1" << "Azalt: %2 x";
    }
    void operations()
    {
        QFETCH(QString, english);
        QFETCH(QString, turkish);
        QFETCH(QString, expectedEnglish);
        QFETCH(QString, expectedTurkish);
        QCOMPARE(english, expectedEnglish);
        QCOMPARE(turkish, expectedTurkish);
    }

    void resolveAppLocale_data()
    {
        QTest::addColumn<QString>("locale"); // empty: no locale
        QTest::addColumn<QString>("expected");
        // Only the language decides, not the territory: the first three rows all give Turkish, and
        // every other row, including the one without a locale, gives English.
        QTest::newRow("tr_TR") << "tr_TR" << "tr";
        QTest::newRow("tr_CY") << "tr_CY" << "tr";
        QTest::newRow("tr") << "tr" << "tr";
        QTest::newRow("en_GB") << "en_GB" << "en";
        QTest::newRow("de_DE") << "de_DE" << "en";
        QTest::newRow("ar") << "ar" << "en";
        QTest::newRow("none") << "" << "en";
    }
    void resolveAppLocale()
    {
        QFETCH(QString, locale);
        QFETCH(QString, expected);
        // Stays unset for the row without a locale, because a QLocale built from any text, even an
        // empty one, would still count as a given locale.
        std::optional<QLocale> given;
        if (!locale.isEmpty())
            given = QLocale(locale);
        // The slot has the same name as the function it tests, so without the namespace this would
        // find the slot.
        const QLocale resolved = zelvo::resolveAppLocale(given);
        QCOMPARE(resolved.language(),
                 expected == QLatin1String("tr") ? QLocale::Turkish : QLocale::English);
        // The resolved locale must also be one that the lookup accepts. For de_DE the path is
        // English, then the "en" catalogue, then isTurkish() false.
        QCOMPARE(lookupAppLocalizations(resolved)->localeName(), expected);
        QCOMPARE(lookupAppLocalizations(resolved)->isTurkish(), expected == QLatin1String("tr"));
    }

    // The lookup has no fallback of its own: German throws here, although resolveAppLocale turns
    // it into English.
    void lookupRefusesOtherLanguages()
    {
        try {
            lookupAppLocalizations(QLocale(QStringLiteral("de_DE")));
            QFAIL("German was accepted");
        } catch (const std::invalid_argument &e) {
            // The message has to name the refused locale; on failure the whole message is printed.
            QVERIFY2(QByteArray(e.what()).contains("de_DE"), e.what());
        }
    }

    void delegate()
    {
        // Support is judged on the locale as given, without the fallback to English.
        QVERIFY(!AppLocalizationsDelegate::isSupported(QLocale(QStringLiteral("de_DE"))));
        QVERIFY(AppLocalizationsDelegate::isSupported(QLocale(QStringLiteral("tr_CY"))));
        QVERIFY(AppLocalizationsDelegate::isSupported(QLocale(QStringLiteral("en_US"))));
        QCOMPARE(AppLocalizationsDelegate::load(QLocale(QStringLiteral("tr_CY")))->localeName(),
                 QStringLiteral("tr"));
        QVERIFY(!AppLocalizationsDelegate::shouldReload());
    }

    void deviceL10nFollowsThePlatform_data()
    {
        QTest::addColumn<QString>("language"); // LANGUAGE: the preferred list, may be empty
        QTest::addColumn<QString>("lang");     // LANG
        QTest::addColumn<QString>("expected");
        QTest::newRow("Turkish, Turkey") << "" << "tr_TR.UTF-8" << "tr";
        QTest::newRow("Turkish") << "" << "tr" << "tr";
        QTest::newRow("English, US") << "" << "en_US.UTF-8" << "en";
        QTest::newRow("German") << "" << "de_DE.UTF-8" << "en";
        QTest::newRow("Arabic") << "" << "ar_EG.UTF-8" << "en";
        QTest::newRow("none") << "" << "C" << "en";
        // LANGUAGE outranks LANG, so Turkish wins over an English LANG.
        QTest::newRow("first preferred Turkish") << "tr:en" << "en_US.UTF-8" << "tr";
        // Only the first preferred language counts: German leads to English, even with Turkish
        // second in the list and in LANG.
        QTest::newRow("first preferred German") << "de:tr" << "tr_TR.UTF-8" << "en";
    }
    // Starts this same executable again with the row's environment and compares the catalogue name
    // it prints.
    void deviceL10nFollowsThePlatform()
    {
        QFETCH(QString, language);
        QFETCH(QString, lang);
        QFETCH(QString, expected);
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // Inherited values of these would outrank the row's LANG, and the result would depend on
        // the machine running the test.
        for (const char *name : {"LC_ALL", "LC_MESSAGES", "LANGUAGE"})
            env.remove(QString::fromLatin1(name));
        if (!language.isEmpty())
            env.insert(QStringLiteral("LANGUAGE"), language);
        env.insert(QStringLiteral("LANG"), lang);
        QProcess child;
        // Must come before start(); the environment of the test process itself stays unchanged.
        child.setProcessEnvironment(env);
        child.start(QCoreApplication::applicationFilePath(),
                zelvo::test::childArguments({QString::fromLatin1(kPrintDeviceL10n)}));
        // Also fails if the child could not be started, and limits a hanging child to 30 seconds.
        QVERIFY(child.waitForFinished(30000));
        QCOMPARE(child.exitCode(), 0);
        // Trimming removes the line break that the child prints after the name.
        QCOMPARE(QString::fromUtf8(child.readAllStandardOutput()).trimmed(), expected);
    }
};

// Serves both roles: with the print argument alone it is the child, otherwise it runs the tests.
ZELVO_TEST_FUNCTION(tst_applocalizations)(int argc, char **argv)
{
    // Needed in both roles, and applicationFilePath() depends on it when the child is started.
    QCoreApplication app(argc, argv);
    if (argc == 2 && qstrcmp(argv[1], kPrintDeviceL10n) == 0) {
        std::printf("%s\n", qPrintable(deviceL10n()->localeName()));
        // Returns before Qt Test can write anything, since the parent expects nothing but the name
        // on standard output.
        return 0;
    }
    AppLocalizationsTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_applocalizations.moc"
} // namespace tst_applocalizations
