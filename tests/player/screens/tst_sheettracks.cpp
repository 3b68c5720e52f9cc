// The names the player sheets give their audio and subtitle tracks.
#include "l10n/applocalizations.h"
#include "player/screens/sheettracks.h"
#include "support/testmain.h"

#include <QTest>

// Its own namespace: the files of a test folder compile together.
namespace tst_sheettracks {

using namespace zelvo;

// Runs trackDisplayName() over rows of id, title and language in English, and checks that the
// count of pickable tracks leaves out the ids that are not real tracks.
class SheetTracksTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void trackNames_data()
    {
        QTest::addColumn<QString>("id");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("language");
        QTest::addColumn<QString>("name");
        QTest::newRow("off") << "no" << "" << "" << "Off";
        QTest::newRow("nothing known") << "3" << "" << "" << "Track 3";
        // "und" keeps its lower case, unlike the unknown code "xx" further down, which becomes
        // "XX".
        QTest::newRow("no code: the text as it is") << "1" << "" << "und" << "und";
        QTest::newRow("language and title") << "2" << "Forced" << "tur" << QStringLiteral("Turkish \u00B7 Forced");
        QTest::newRow("unknown code upper-cased") << "4" << "" << "xx" << "XX";
    }
    void trackNames()
    {
        QFETCH(QString, id);
        QFETCH(QString, title);
        QFETCH(QString, language);
        QFETCH(QString, name);
        const L10nPtr l = lookupAppLocalizations(QLocale(QLocale::English));
        // Empty columns are passed as nullopt, so the rows test absent values and not empty
        // strings.
        QCOMPARE(trackDisplayName(*l, id, title.isEmpty() ? std::nullopt : std::optional(title),
                                  language.isEmpty() ? std::nullopt : std::optional(language)),
                 name);
        // "auto" and "no" are choices rather than tracks, which leaves "1" and "2".
        QCOMPARE(pickableTrackCount({"auto", "no", "1", "2"}), 2);
    }
};

ZELVO_TEST_GUILESS_MAIN(SheetTracksTest)

#include "tst_sheettracks.moc"
} // namespace tst_sheettracks
