// The player screen's rules that need no player: the quality sheet's texts
// in both languages, the error card, and when an on-demand title failed.
#include "data/catalog/catalog.h"
#include "l10n/applocalizations.h"
#include "support/testmain.h"
#include "ui/player/screen/errorcard.h"
#include "ui/player/screen/playerscreen.h"

#include <QTest>

// Its own namespace: the files of a test folder compile together.
namespace tst_vodrules {

using namespace zelvo;

// Checks, table by table, the functions that turn plain state into what the player screen shows or
// decides, without a window, a player or a provider. The data functions fill rows that the test of
// the same name fetches by column name. The error card and failure tables start from a shared base
// state, and a row changes only the fields it is about. Texts are compared in a fixed language,
// looked up for the locale the case names.
class VodRulesTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // The sheet lists the variants in the channel's order with "Standart"
    // read as "Standard" in English only, the rest of the label kept.
    void qualitySheetTexts_data()
    {
        // Column names and types must match the QFETCH lines in the test, as a mismatch shows only
        // at run time.
        QTest::addColumn<QLocale::Language>("language");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QStringList>("labels");
        QTest::newRow("English") << QLocale::English << "Quality (3)"
                                 << QStringList{"Standard HEVC", "FHD", "HD"};
        // Turkish keeps the stored label unchanged, while the English row above expects only its
        // first word to differ and HEVC to stay.
        QTest::newRow("Turkish") << QLocale::Turkish << "Kalite (3)"
                                 << QStringList{"Standart HEVC", "FHD", "HD"};
    }
    void qualitySheetTexts()
    {
        QFETCH(QLocale::Language, language);
        QFETCH(QString, title);
        QFETCH(QStringList, labels);
        Channel channel;
        channel.key = QStringLiteral("live:1");
        // Each variant has a long name and a short label: the label is expected as the row's title
        // and the name as its subtitle.
        channel.variants = {LiveVariant{11, QStringLiteral("News HEVC"), QStringLiteral("Standart HEVC"), 0, {}},
                            LiveVariant{12, QStringLiteral("News FHD"), QStringLiteral("FHD"), 1, {}},
                            LiveVariant{13, QStringLiteral("News HD"), QStringLiteral("HD"), 2, {}}};
        const L10nPtr l = lookupAppLocalizations(QLocale(language));
        QCOMPARE(PlayerScreen::qualityTitleOf(channel, *l), title);
        // The 1 picks the current variant, so the second row, FHD, must be the only marked one.
        const QVariantList rows = PlayerScreen::qualityRowsOf(channel, 1, *l);
        // Checked before the loop, which indexes the labels and the variants by row number.
        QCOMPARE(rows.size(), 3);
        for (int i = 0; i < rows.size(); ++i) {
            const QVariantMap row = rows.at(i).toMap();
            QCOMPARE(row.value(QStringLiteral("title")).toString(), labels.at(i));
            QCOMPARE(row.value(QStringLiteral("subtitle")).toString(), channel.variants.at(i).name);
            QCOMPARE(row.value(QStringLiteral("marked")).toBool(), i == 1);
        }
    }

    // The card: its title, text, icon and actions in every case.
    void errorCard_data()
    {
        QTest::addColumn<ErrorCardState>("state");
        QTest::addColumn<QString>("title"); // "issue": the issue's headline
        QTest::addColumn<QString>("body");
        QTest::addColumn<QString>("icon");
        QTest::addColumn<QStringList>("actions");
        const QString failedTitle = QStringLiteral("Couldn't open the stream");
        const QStringList plain{"retry", "back"};
        // Every row starts from a default state with failed set, so its lambda shows just what
        // differs.
        const auto state = [](auto change) {
            ErrorCardState s;
            s.failed = true;
            change(s);
            return s;
        };
        // failed is still set here, yet the missing account decides the card, and retry is not
        // offered.
        QTest::newRow("no account") << state([](auto &s) { s.noAccount = true; }) << "No IPTV account yet"
                                    << "Add an IPTV account to play channels, movies and series." << "person_add"
                                    << QStringList{"back"};
        // Without a failure the card is empty throughout: no title, no text, no icon and no
        // actions.
        QTest::newRow("nothing failed") << state([](auto &s) { s.failed = false; }) << QString() << QString()
                                        << QString() << QStringList{};
        QTest::newRow("live gave up, one variant") << state([](auto &s) { s.variants = 1; }) << failedTitle
                                                   << QString() << "error_outline" << plain;
        // A second variant adds otherSource, placed between retry and back; with one variant there
        // is nothing to switch to.
        QTest::newRow("live gave up, two variants") << state([](auto &s) { s.variants = 2; }) << failedTitle
                                                    << QString() << "error_outline"
                                                    << QStringList{"retry", "otherSource", "back"};
        QTest::newRow("on demand, failed before the picture") << state([](auto &) {}) << failedTitle << QString()
                                                              << "error_outline" << plain;
        // 720 s is 12 minutes, shown as 12:00. The sentence appears because retryFrom is set; the
        // row above leaves it unset and expects an empty body.
        QTest::newRow("on demand, failed at 12 minutes") << state([](auto &s) { s.retryFrom = 720; }) << failedTitle
                                                         << "Try again continues from 12:00." << "error_outline"
                                                         << plain;
        // The fraction of 90.4 s is dropped, which leaves 1 min 30 s, shown as 01:30. The sentence
        // about the drop comes before the one about where to continue.
        QTest::newRow("on demand, dropped at 1:30")
            << state([](auto &s) {
                   s.dropped = true;
                   s.retryFrom = 90.4;
               })
            << failedTitle << "The connection dropped before the end. Try again continues from 01:30."
            << "error_outline" << plain;
        // From 3600 s on the time gains an hour part: 3723 s is 1 h 2 min 3 s.
        QTest::newRow("from one hour on") << state([](auto &s) { s.retryFrom = 3723; }) << failedTitle
                                          << "Try again continues from 1:02:03." << "error_outline" << plain;
        // An account issue takes over title, body and icon, and adds editAccount right after
        // retry. Together with otherSource this makes four actions, the most the test allows.
        QTest::newRow("expired account, live, two variants")
            << state([](auto &s) {
                   s.variants = 2;
                   s.issue = AccountIssue{AccountIssueKind::expired};
               })
            << "issue" << "issue" << "event_busy" << QStringList{"retry", "editAccount", "otherSource", "back"};
        // The drop sentence follows the issue's own text. retryFrom is not set, so nothing is said
        // about where to continue.
        QTest::newRow("disabled account, dropped")
            << state([](auto &s) {
                   s.dropped = true;
                   s.issue = AccountIssue{AccountIssueKind::disabled};
               })
            << "issue" << "issue The connection dropped before the end." << "person_off"
            << QStringList{"retry", "editAccount", "back"};
    }
    void errorCard()
    {
        QFETCH(ErrorCardState, state);
        QFETCH(QString, title);
        QFETCH(QString, body);
        QFETCH(QString, icon);
        QFETCH(QStringList, actions);
        const L10nPtr l = lookupAppLocalizations(QLocale(QLocale::English));
        // The word "issue" in the expected texts is a placeholder, filled from AccountIssueL10n so
        // that the table does not repeat its wording. Rows without an issue are compared as
        // written.
        if (state.issue) {
            const AccountIssueL10n texts(*state.issue);
            title.replace(QStringLiteral("issue"), texts.title(*l));
            body.replace(QStringLiteral("issue"), texts.body(*l));
        }
        const QVariantMap card = errorCardContent(state, *l);
        QCOMPARE(card.value(QStringLiteral("title")).toString(), title);
        QCOMPARE(card.value(QStringLiteral("body")).toString(), body);
        QCOMPARE(card.value(QStringLiteral("icon")).toString(), icon);
        QStringList ids;
        const QVariantList list = card.value(QStringLiteral("actions")).toList();
        for (int i = 0; i < list.size(); ++i) {
            const QVariantMap action = list.at(i).toMap();
            ids << action.value(QStringLiteral("id")).toString();
            // Only the first is filled and takes the focus.
            QCOMPARE(action.value(QStringLiteral("primary")).toBool(), i == 0);
            QCOMPARE(action.value(QStringLiteral("autofocus")).toBool(), i == 0);
        }
        // Compares the order as well as the set, since the first action is the one that gets the
        // focus.
        QCOMPARE(ids, actions);
        QVERIFY(ids.size() <= 4);
    }
    void errorCardTurkish()
    {
        // In Turkish the time stands in the middle of the sentence, so this also checks that the
        // translation places it. 90 s gives 01:30.
        ErrorCardState state;
        state.failed = true;
        state.dropped = true;
        state.retryFrom = 90;
        const QVariantMap card = errorCardContent(state, *lookupAppLocalizations(QLocale(QLocale::Turkish)));
        QCOMPARE(card.value(QStringLiteral("title")).toString(), QStringLiteral("Yayın açılamadı"));
        QCOMPARE(card.value(QStringLiteral("body")).toString(),
                 QStringLiteral("Bağlantı bitmeden koptu. Yeniden denerseniz 01:30 noktasından devam eder."));
    }

    void vodFailed_data()
    {
        QTest::addColumn<VodFailState>("state");
        QTest::addColumn<bool>("failed");
        // The base is a 600 s title whose player started, completed and reports an error; rows
        // then take away or add one condition at a time.
        const auto state = [](auto change) {
            VodFailState s;
            s.playerError = true;
            s.hasPlayer = true;
            s.started = true;
            s.completed = true;
            s.duration = 600;
            change(s);
            return s;
        };
        // A dropped connection counts as a failure by itself, even with no player error. The same
        // holds for openFailed in the next row.
        QTest::newRow("dropped") << state([](auto &s) { s.dropped = true; s.playerError = false; }) << true;
        QTest::newRow("no picture in time") << state([](auto &s) { s.openFailed = true; s.playerError = false; })
                                            << true;
        // 500 s are still left here, but without an error, a drop or a failed opening the position
        // alone means nothing.
        QTest::newRow("no error") << state([](auto &s) { s.playerError = false; s.position = 100; }) << false;
        // An error is ignored as long as the title keeps playing.
        QTest::newRow("playing on despite an error") << state([](auto &s) { s.playing = true; }) << false;
        QTest::newRow("no player") << state([](auto &s) { s.hasPlayer = false; }) << false;
        // Before the start an error is enough, although completed is false; once started, the same
        // false value means no failure, as the paused row below shows.
        QTest::newRow("never started") << state([](auto &s) { s.started = false; s.completed = false; }) << true;
        QTest::newRow("paused, not completed") << state([](auto &s) { s.completed = false; s.position = 100; }) << false;
        // The limit lies at 30 s before the end: 600 - 569 leaves 31 s and counts as a failure,
        // while 600 - 570 leaves exactly 30 s and counts as a normal end.
        QTest::newRow("ended 31 s before the end") << state([](auto &s) { s.position = 569; }) << true;
        QTest::newRow("ended 30 s before the end") << state([](auto &s) { s.position = 570; }) << false;
        // With a duration of 0 there is no end to measure from, so a position of 12 s must not be
        // taken for an early stop.
        QTest::newRow("duration zero") << state([](auto &s) { s.duration = 0; s.position = 12; }) << false;
    }
    void vodFailed()
    {
        QFETCH(VodFailState, state);
        QFETCH(bool, failed);
        QCOMPARE(vodFailedFrom(state), failed);
    }
};

ZELVO_TEST_MAIN(VodRulesTest)

#include "tst_vodrules.moc"
} // namespace tst_vodrules
