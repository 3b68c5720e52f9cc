// The state-dependent texts of the settings page's accounts section, in
// both languages: the account row's three forms and the refresh row's
// subtitle with its counts.
#include "ui/settings/settingsrules.h"
#include "l10n/applocalizations.h"

#include <QTest>

using namespace zelvo;

namespace {

// The locale is built from the language alone and not from the system, so the expected texts hold
// on any machine.
L10nPtr catalogue(bool turkish)
{
    return lookupAppLocalizations(QLocale(turkish ? QLocale::Turkish : QLocale::English));
}

// Default-made entries are enough, because the subtitle depends on the length of each list and not
// on what is in it. With n = 0 the list is empty.
template <class T>
QList<std::shared_ptr<const T>> some(int n)
{
    QList<std::shared_ptr<const T>> list;
    for (int i = 0; i < n; ++i)
        list.append(std::make_shared<T>());
    return list;
}

} // namespace

// Both tests are tables over plain functions: the inputs are built from a row, and the returned
// texts are compared with that row. No window or stored settings are involved.
class SettingsRulesTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void accountRow_data()
    {
        QTest::addColumn<bool>("open");
        QTest::addColumn<bool>("saved");
        QTest::addColumn<bool>("turkish");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("subtitle");
        QTest::addColumn<QString>("key");
        // The open and the saved forms share this subtitle, so between them only the title
        // differs: the account's name, or the general heading when none is open.
        const QString manage = QStringLiteral("Switch, add, edit or remove IPTV accounts");
        const QString manageTr = QStringLiteral("IPTV hesaplarını değiştirin, ekleyin, düzenleyin ya da kaldırın");
        QTest::newRow("open") << true << true << false << "Evim" << manage << "";
        QTest::newRow("open, Turkish") << true << true << true << "Evim" << manageTr << "";
        QTest::newRow("saved, none open") << false << true << false << "IPTV Accounts" << manage << "";
        QTest::newRow("saved, none open, Turkish") << false << true << true << "IPTV Hesapları" << manageTr << "";
        // This is the only form with a key, and accountRow() also derives the expected add flag
        // from the key being filled.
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
        // Left empty, it stands for no open account. The name given below has to equal the title
        // in the "open" rows, as the row shows it unchanged in both languages.
        std::optional<Profile> profile;
        if (open)
            profile = Profile(QStringLiteral("p1"), QStringLiteral("Evim"), QStringLiteral("http://h"));
        const AccountRowTexts row = accountRowTexts(profile, saved, *catalogue(turkish));
        QCOMPARE(row.title, title);
        QCOMPARE(row.subtitle, subtitle);
        QCOMPARE(row.key, key);
        QCOMPARE(row.add, !key.isEmpty());
    }

    void refreshSubtitle_data()
    {
        QTest::addColumn<int>("channels");
        QTest::addColumn<int>("movies");
        QTest::addColumn<int>("series");
        QTest::addColumn<QString>("english");
        QTest::addColumn<QString>("turkish");
        // updatedAt is set in this case too, so it is the three zero counts that give "No list"
        // and not a missing date. The next rows show that a single zero is still written out as a
        // count.
        QTest::newRow("empty") << 0 << 0 << 0 << "No list" << "Liste yok";
        // Covers singular and plural in one line: English has "1 channel" but "2 movies" and "0
        // series", while the Turkish nouns stay the same after any number.
        QTest::newRow("1, 2, 0") << 1 << 2 << 0 << "Last updated: 3/7 2:05 PM • 1 channel, 2 movies, 0 series"
                                 << "Son güncelleme: 07.03 14:05 • 1 kanal, 2 film, 0 dizi";
        QTest::newRow("0, 1, 1") << 0 << 1 << 1 << "Last updated: 3/7 2:05 PM • 0 channels, 1 movie, 1 series"
                                 << "Son güncelleme: 07.03 14:05 • 0 kanal, 1 film, 1 dizi";
        // The count is written without a thousands separator: 1200, in both languages.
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
        // A fixed time with different day and month numbers, so that a swapped order would show:
        // English gives 3/7 2:05 PM, Turkish 07.03 14:05.
        catalog.updatedAt = QDateTime(QDate(2026, 3, 7), QTime(14, 5));
        QCOMPARE(refreshRowSubtitle(catalog, *catalogue(false)), english);
        QCOMPARE(refreshRowSubtitle(catalog, *catalogue(true)), turkish);
    }
};

// Runs without a GUI application, so unlike the view tests beside it this one needs no display.
QTEST_GUILESS_MAIN(SettingsRulesTest)
#include "tst_settingsrules.moc"
