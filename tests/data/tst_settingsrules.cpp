// The state-dependent texts of the settings page's accounts section, in
// both languages: the account row's three forms and the refresh row's
// subtitle with its counts; the sync status time, the seconds dialog's
// rule, the subtitle scale steps and the download location.
#include "support/testmain.h"
#include "data/settings/settingsrules.h"
#include "core/redact.h"
#include "l10n/applocalizations.h"

#include <QTest>

// Its own namespace: the files of a test folder compile together.
namespace tst_settingsrules {

using namespace zelvo;

namespace {

// Callers dereference the result inside the call that uses it, so the temporary pointer lives
// until that full expression ends. A reference kept longer would need the pointer kept as well.
L10nPtr catalogue(bool turkish)
{
    // Only the language is given; Qt fills in the territory, so the expected texts are not tied to
    // the language of the machine running the test.
    return lookupAppLocalizations(QLocale(turkish ? QLocale::Turkish : QLocale::English));
}

// Makes n separate default-constructed entries, because the subtitle rows below differ only in
// list sizes. With n = 0 the list stays empty.
template <class T>
QList<std::shared_ptr<const T>> some(int n)
{
    QList<std::shared_ptr<const T>> list;
    for (int i = 0; i < n; ++i)
        list.append(std::make_shared<T>());
    return list;
}

} // namespace

// Each test method runs once per row of the `_data` method that carries its name plus that suffix.
// QFETCH finds a column by its name, and the type must match the one given to addColumn, so change
// both together.
class SettingsRulesTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // The three forms are: an account open, accounts saved but none open, and none saved. Each
    // appears in both languages, and only the last form carries a key.
    void accountRow_data()
    {
        QTest::addColumn<bool>("open");
        QTest::addColumn<bool>("saved");
        QTest::addColumn<bool>("turkish");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("subtitle");
        QTest::addColumn<QString>("key");
        const QString manage = QStringLiteral("Switch, add, edit or remove IPTV accounts");
        const QString manageTr = QStringLiteral("IPTV hesaplarını değiştirin, ekleyin, düzenleyin ya da kaldırın");
        QTest::newRow("open") << true << true << false << "Evim" << manage << "";
        QTest::newRow("open, Turkish") << true << true << true << "Evim" << manageTr << "";
        QTest::newRow("saved, none open") << false << true << false << "IPTV Accounts" << manage << "";
        QTest::newRow("saved, none open, Turkish") << false << true << true << "IPTV Hesapları" << manageTr << "";
        QTest::newRow("none saved") << false << false << false << "Add IPTV Account"
                                    << "Add the account your IPTV provider gave you" << "settingsAddAccount";
        QTest::newRow("none saved, Turkish") << false << false << true << "IPTV Hesabı Ekle"
                                             << "IPTV sağlayıcınızın verdiği hesabı ekleyin" << "settingsAddAccount";
    }
    void accountRow()
    {
        QFETCH(bool, open);
        QFETCH(bool, saved);
        QFETCH(bool, turkish);
        QFETCH(QString, title);
        QFETCH(QString, subtitle);
        QFETCH(QString, key);
        // Stays empty unless the row says open. The open account's name, Evim, is then the
        // expected title in both languages, while the subtitle still follows the catalogue.
        std::optional<Profile> profile;
        if (open)
            profile = Profile(QStringLiteral("p1"), QStringLiteral("Evim"), QStringLiteral("http://h"));
        const AccountRowTexts row = accountRowTexts(profile, saved, *catalogue(turkish));
        QCOMPARE(row.title, title);
        QCOMPARE(row.subtitle, subtitle);
        QCOMPARE(row.key, key);
        // The add flag has no column of its own: it must be true exactly when the row expects a
        // key, which is the none-saved form.
        QCOMPARE(row.add, !key.isEmpty());
    }

    void refreshSubtitle_data()
    {
        QTest::addColumn<int>("channels");
        QTest::addColumn<int>("movies");
        QTest::addColumn<int>("series");
        QTest::addColumn<QString>("english");
        QTest::addColumn<QString>("turkish");
        // The catalog has an update time in this row too, so three zero counts alone must give the
        // no-list text.
        QTest::newRow("empty") << 0 << 0 << 0 << "No list" << "Liste yok";
        // English needs the singular for 1 and the plural for 0 and 2, while "series" never
        // changes. The Turkish nouns stay the same after any number.
        QTest::newRow("1, 2, 0") << 1 << 2 << 0 << "Last updated: 3/7 2:05 PM • 1 channel, 2 movies, 0 series"
                                 << "Son güncelleme: 07.03 14:05 • 1 kanal, 2 film, 0 dizi";
        QTest::newRow("0, 1, 1") << 0 << 1 << 1 << "Last updated: 3/7 2:05 PM • 0 channels, 1 movie, 1 series"
                                 << "Son güncelleme: 07.03 14:05 • 0 kanal, 1 film, 1 dizi";
        // Counts are written without a thousands separator: 1200, not 1,200.
        QTest::newRow("many") << 1200 << 35 << 7 << "Last updated: 3/7 2:05 PM • 1200 channels, 35 movies, 7 series"
                              << "Son güncelleme: 07.03 14:05 • 1200 kanal, 35 film, 7 dizi";
    }
    void refreshSubtitle()
    {
        QFETCH(int, channels);
        QFETCH(int, movies);
        QFETCH(int, series);
        QFETCH(QString, english);
        QFETCH(QString, turkish);
        Catalog catalog;
        catalog.channels = some<Channel>(channels);
        catalog.movies = some<Movie>(movies);
        catalog.series = some<Series>(series);
        // Day and month differ, so swapping them would show: English gives 3/7 with a 12-hour
        // clock, Turkish 07.03 with a 24-hour one.
        catalog.updatedAt = QDateTime(QDate(2026, 3, 7), QTime(14, 5));
        QCOMPARE(refreshRowSubtitle(catalog, *catalogue(false)), english);
        QCOMPARE(refreshRowSubtitle(catalog, *catalogue(true)), turkish);
    }

    // Today (local calendar date) shows only the time of day.
    void lastSync_data()
    {
        QTest::addColumn<bool>("turkish");
        QTest::addColumn<int>("daysAgo"); // -1: never
        QTest::addColumn<QString>("text");
        QTest::newRow("never") << false << -1 << "Not synced yet";
        QTest::newRow("never, Turkish") << true << -1 << "Henüz eşitlenmedi";
        QTest::newRow("today") << false << 0 << "Last synced: 9:15 AM";
        QTest::newRow("today, Turkish") << true << 0 << "Son eşitleme: 09:15";
        QTest::newRow("yesterday") << false << 1 << "Last synced: 6/14 9:15 AM";
        QTest::newRow("yesterday, Turkish") << true << 1 << "Son eşitleme: 14.06 09:15";
    }
    void lastSync()
    {
        QFETCH(bool, turkish);
        QFETCH(int, daysAgo);
        QFETCH(QString, text);
        // The current time is passed in, so the result does not depend on the day the test runs.
        // One day ago gives 14 June, hence 6/14 and 14.06 in the rows.
        const QDateTime now(QDate(2026, 6, 15), QTime(23, 50));
        // Left empty for -1, which is how a sync that never happened reaches the function.
        std::optional<QDateTime> at;
        if (daysAgo >= 0)
            at = QDateTime(QDate(2026, 6, 15).addDays(-daysAgo), QTime(9, 15));
        QCOMPARE(lastSyncText(at, now, *catalogue(turkish)), text);
    }

    void acceptedSeconds_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("min");
        QTest::addColumn<int>("accepted"); // -1: refused
        QTest::newRow("empty") << "" << 1 << -1;
        QTest::newRow("zero") << "0" << 1 << -1;
        QTest::newRow("lowest") << "1" << 1 << 1;
        QTest::newRow("highest") << "300" << 1 << 300;
        QTest::newRow("above") << "301" << 1 << -1;
        // Surrounding spaces are ignored, so this is read as 20 and passes the minimum of 5.
        QTest::newRow("spaces around") << " 20 " << 5 << 20;
        QTest::newRow("below the double-tap minimum") << "4" << 5 << -1;
        QTest::newRow("not a number") << "2a" << 1 << -1;
        QTest::newRow("sign") << "-5" << 1 << -1;
    }
    void acceptedSeconds()
    {
        QFETCH(QString, text);
        QFETCH(int, min);
        QFETCH(int, accepted);
        // The namespace is needed because this method has the same name and would hide the free
        // function. A refusal comes back as an empty optional; -1 can stand for it since every
        // row's minimum is at least 1.
        QCOMPARE(zelvo::acceptedSeconds(text, min).value_or(-1), accepted);
    }

    // Steps land on tenths, so the bounds are reached exactly.
    void subtitleScaleSteps()
    {
        double scale = 1.0;
        int steps = 0;
        // The second condition ends the loop even if the scale never gets down to 0.6. The
        // expected path is 1.0, 0.9, 0.8, 0.7, 0.6: four steps.
        while (scale > 0.6 && steps < 10) {
            scale = subtitleScaleStep(scale, -1);
            ++steps;
        }
        QCOMPARE(steps, 4);
        // Compared with == because QCOMPARE allows doubles a small tolerance. Plain repeated
        // subtraction of 0.1 would end slightly above 0.6, and the loop would then take a fifth
        // step.
        QVERIFY(scale == 0.6);
        QVERIFY(subtitleScaleStep(1.9, 1) == 2.0); // the store clamps what passes 2.0
        QVERIFY(subtitleScaleStep(2.0, -1) == 1.9);
        QCOMPARE(subtitleSizeText(0.6), QStringLiteral("60%"));
        QCOMPARE(subtitleSizeText(1.0), QStringLiteral("100%"));
    }

    void downloadLocation_data()
    {
        QTest::addColumn<QString>("serverId");
        QTest::addColumn<QString>("folder");
        QTest::addColumn<QString>("label");
        QTest::newRow("this device") << "" << "" << "This device";
        QTest::newRow("server") << "nas" << "" << "Home NAS";
        QTest::newRow("server and folder") << "nas" << "Films" << "Home NAS · Films";
        // An id that is not in the server list falls back to this device, and the folder is
        // dropped with it.
        QTest::newRow("removed server") << "gone" << "Films" << "This device";
    }
    void downloadLocation()
    {
        QFETCH(QString, serverId);
        QFETCH(QString, folder);
        QFETCH(QString, label);
        const QList<QPair<QString, QString>> servers{{QStringLiteral("nas"), QStringLiteral("Home NAS")}};
        QCOMPARE(defaultDestLabel({serverId, folder}, servers, *catalogue(false)), label);
    }

    // The OMDb key travels in the query string: whatever text carries a
    // lookup's address is cleaned before it is logged or shown.
    void omdbKeyNeverInText_data()
    {
        // The key stands first, last or alone among the query values, and the address may sit
        // inside a longer message.
        QTest::addColumn<QString>("text");
        QTest::newRow("address") << "http://127.0.0.1:8080/?apikey=k3y42xyz&i=tt0111161";
        QTest::newRow("key after other values") << "https://www.omdbapi.com/?t=Heat&y=1995&apikey=k3y42xyz";
        QTest::newRow("network error") << "Error transferring http://127.0.0.1:8080/?i=tt1&apikey=k3y42xyz - server replied: Unauthorized";
        QTest::newRow("upper case name") << "GET http://127.0.0.1:8080/?APIKEY=k3y42xyz failed";
        QTest::newRow("encoded") << "http://127.0.0.1:8080/?apikey=k3y%2042xyz&t=a";
    }
    void omdbKeyNeverInText()
    {
        QFETCH(QString, text);
        const QString cleaned = redactUrls(text);
        // Looks for the opening characters only, since the encoded row splits the key with %20 and
        // a search for the whole key would miss it there. On failure the cleaned text is printed.
        QVERIFY2(!cleaned.contains(QStringLiteral("k3y")), qPrintable(cleaned));
    }
};

// The moc include that follows is needed because a class with Q_OBJECT is defined in a source file
// rather than a header.
ZELVO_TEST_GUILESS_MAIN(SettingsRulesTest)

#include "tst_settingsrules.moc"
} // namespace tst_settingsrules
