// The movie and series pages on a real account of the loopback provider in
// a window under Xvfb: the series page shows its seasons and episode rows
// (with the row of the episode where the user left off marked), the movie
// page the provider's information; no QML warnings.
#include "../kit/kitaccount.h"

#include "data/userstore/userstore.h"
#include "support/testmain.h"
#include "ui/kit/theme/kiticons.h"
#include "ui/viewtestkit.h"

#include <QBuffer>
#include <QImage>
#include <QRegularExpression>
#include <QTest>

// Its own namespace: the files of a test folder compile together.
namespace tst_titlepages {

using namespace zelvo;
using namespace Qt::StringLiterals;

// Drives the movie and series pages as a user would, against an account served by a loopback
// provider. Before each test init() opens a fresh account and creates the QML harness; the test
// may then put progress or folders into the user store, loads a page through show() or
// showPushed(), clicks items found by object name, and reads the outcome from item properties and
// from the store. Pages fill in asynchronously, so a test first waits for an item that comes with
// the data and then checks the rest. cleanup() takes both objects down again.
class TitlePagesTest : public QObject {
    Q_OBJECT

    std::unique_ptr<test::KitAccount> _account;
    // Declared after the account, so it is destroyed before it; cleanup() keeps the same order.
    std::unique_ptr<test::QmlHarness> _harness;

    // Wraps a page in a window of its own. The text lands inside the Window element after the
    // imports, so it must be a QML object without import lines. Callers verify the returned window
    // before they look up items.
    QQuickWindow *show(const QByteArray &page, int width = 900)
    {
        return _harness->load("import QtQuick\nimport QtQuick.Controls\nimport Zelvo.Titles\nWindow { width: "
                              + QByteArray::number(width) + "; height: 700; visible: true\n" + page + "\n}");
    }

    // The series page pushed over a first page, as the shell opens it.
    QQuickWindow *showPushed()
    {
        // The empty first item makes the depth 1 and the push makes it 2, so a page that closes
        // itself shows as a depth of 1. A page loaded by show() alone has no stack to leave.
        return show(R"(StackView {
            objectName: "nav"
            anchors.fill: parent
            initialItem: Item {}
            Component.onCompleted: push(page)
            Component { id: page; SeriesDetailScreen { series: "series:501" } }
        })");
    }

    // 2 while the series page is open, 1 once it has left. Works only after showPushed(), which
    // names the stack.
    int depth() { return _harness->item(u"nav"_s)->property("depth").toInt(); }

    // Opens the sheet of an episode row by a right click and presses one of its rows.
    void pressInSheet(const QString &tile, const QString &row)
    {
        // The checks return from the function when they fail, so this helper must return void. The
        // long limit covers loading the episode list from the provider.
        QTRY_VERIFY_WITH_TIMEOUT(_harness->item(tile), 10'000);
        // Rows move while the page slides in.
        QTRY_VERIFY(!_harness->item(u"nav"_s)->property("busy").toBool());
        _harness->click(_harness->item(tile), Qt::RightButton);
        // The row can be pressed only once the sheet is open. Waiting for it to close again
        // afterwards keeps the next call from taking the old sheet for its own.
        QTRY_VERIFY(sheetOpened());
        _harness->click(_harness->item(row));
        QTRY_VERIFY(!sheetOpened());
    }

    // Looks the sheet up anew on each call and counts a missing one as closed, so it can be polled
    // before any sheet has been opened.
    bool sheetOpened() const
    {
        QObject *sheet = _harness->window()->findChild<QObject *>(u"appSheet"_s);
        return sheet && sheet->property("opened").toBool();
    }

private Q_SLOTS:
    // Runs once before all tests. A missing session bus or display is reported here with its
    // reason instead of as a string of timeouts later.
    void initTestCase()
    {
        QVERIFY2(test::missingSessionBus().isEmpty(), qPrintable(test::missingSessionBus()));
        QVERIFY2(test::missingDisplay().isEmpty(), qPrintable(test::missingDisplay()));
    }

    // Runs before each test and before each data row, so marks, ratings and folders of one run
    // never reach the next. The account comes first, because the pages read from it as soon as
    // they load.
    void init()
    {
        _account = std::make_unique<test::KitAccount>();
        QVERIFY(_account->start());
        QCOMPARE(_account->open().kind, RefreshOutcomeKind::ok);
        // The fixture folder has no pictures: the addresses its lists name get one.
        QImage picture(8, 8, QImage::Format_RGB32);
        // One small picture, encoded in memory, serves all three addresses. The provider sends it
        // as image/png although the paths end in .jpg.
        picture.fill(Qt::darkCyan);
        QByteArray png;
        QBuffer buffer(&png);
        buffer.open(QIODevice::WriteOnly);
        picture.save(&buffer, "PNG");
        for (const char *path : {"/covers/501.jpg", "/stills/5001.jpg", "/posters/1001.jpg"})
            _account->provider().setPage(QString::fromLatin1(path), "image/png", png);
        _harness = std::make_unique<test::QmlHarness>();
        // Set last, so only messages after the set-up count. It holds for the current test only
        // and is therefore repeated here each time.
        QTest::failOnWarning(QRegularExpression(u".*"_s));
    }

    // Runs after failed tests too. The window with its pages goes first, while the account they
    // show still exists.
    void cleanup()
    {
        _harness.reset();
        _account.reset();
    }

    void seriesPageShowsEpisodes()
    {
        // Stored before the page loads. The pointer names episode 5002 as the place to go on,
        // while the progress belongs to 5001, so the test can tell the two apart.
        _account->state().userStore()->setSeriesPointer(501, u"5002"_s, 1, 2);
        _account->state().userStore()->saveEpisodeProgress(u"series:501"_s, u"5001"_s, 16'000, 2'700'000);
        QVERIFY(show(R"(SeriesDetailScreen { anchors.fill: parent; series: "series:501" })"));
        // The rows arrive with the provider's answer. Once this one exists, the title, rating and
        // season can be read without waiting.
        QTRY_VERIFY_WITH_TIMEOUT(_harness->item(u"episodeTile5002"_s), 10'000);
        QCOMPARE(_harness->item(u"seriesTitle"_s)->property("text").toString(), u"Harbour Lights"_s);
        QCOMPARE(_harness->item(u"seriesRatingText"_s)->property("text").toString(), u"8.1/10"_s);
        QVERIFY(_harness->item(u"season1"_s));
        QQuickItem *first = _harness->item(u"episodeTile5001"_s);
        QVERIFY(first);
        // Having progress does not mark a row: 5001 was played for 16 s, yet only the pointer's
        // episode 5002 is current.
        QCOMPARE(first->property("current").toBool(), false);
        QCOMPARE(_harness->item(u"episodeTile5002"_s)->property("current").toBool(), true);
        const QStringList meta = _harness->item(u"episodeMeta5001"_s)->property("texts").toStringList();
        // Progress is stored in milliseconds: 16'000 gives "00:16 watched". The length "2 sec"
        // does not come from the saved 2'700'000 ms, which would be 45 minutes.
        QCOMPARE(meta, QStringList({u"2 sec"_s, u"00:16 watched"_s}));
        QVERIFY(_harness->item(u"episodeMeta5002"_s)->property("texts").toStringList().contains(u"Where you left off"_s));
        QCOMPARE(_harness->item(u"seriesError"_s)->isVisible(), false);
        // The head has only the cover: drawn blurred.
        QTRY_VERIFY_WITH_TIMEOUT(_harness->item(u"artworkBlur"_s)->property("ready").toBool(), 10'000);
    }

    // The two widths on either side of the switch: at 699 px the panels are stacked, from 700 px
    // on they stand side by side.
    void seriesLayoutSwitch_data()
    {
        QTest::addColumn<int>("width");
        QTest::addColumn<bool>("wide");
        QTest::newRow("699 px") << 699 << false;
        QTest::newRow("700 px") << 700 << true;
    }

    void seriesLayoutSwitch()
    {
        QFETCH(int, width);
        QFETCH(bool, wide);
        QVERIFY(show(R"(SeriesDetailScreen { anchors.fill: parent; series: "series:501" })", width));
        QTRY_VERIFY_WITH_TIMEOUT(_harness->item(u"episodeTile5001"_s), 10'000);
        QQuickItem *info = _harness->item(u"seriesInfoPanel"_s);
        QQuickItem *episodes = _harness->item(u"seriesEpisodesPanel"_s);
        // The panel's size animates.
        QTRY_COMPARE(info->width(), wide ? 320.0 : width);
        // Side by side, the episodes start where the 320 px info panel ends; stacked, they start
        // at the left edge.
        QTRY_COMPARE(episodes->x(), wide ? 320.0 : 0.0);
        // Tells stacked from side by side by the top edge: below the info panel y is well over 8,
        // beside it at most 8.
        QTRY_COMPARE(episodes->y() > 8, !wide);
        // The row height is the same in both layouts.
        QCOMPARE(_harness->item(u"episodeTile5001"_s)->height(), 104.0);
    }

    void seriesRowSheetsAndBack()
    {
        QVERIFY(showPushed());
        // "Up to" includes the pressed row and those before it: pressing it on 5002 must mark 5001
        // as well.
        pressInSheet(u"episodeTile5002"_s, u"markUpTo"_s);
        QTRY_VERIFY(_account->state().userStore()->isWatched(u"ep:5002"_s));
        // Not waited for: once 5002 is marked, 5001 has to be marked already.
        QVERIFY(_account->state().userStore()->isWatched(u"ep:5001"_s));
        // Starts a selection that already holds the pressed row, hence a count of 1.
        pressInSheet(u"episodeTile5001"_s, u"pickEpisodes"_s);
        QTRY_COMPARE(_harness->item(u"pickCount"_s)->property("text").toString(), u"1 selected"_s);
        QVERIFY(_harness->item(u"pickBar"_s)->isVisible());
        // A back ends the selection and keeps the page; the next one closes it.
        _harness->click(_harness->item(u"seriesBack"_s));
        // Only the selection bar goes; the depth of 2 proves that the same press did not also
        // close the page.
        QTRY_VERIFY(!_harness->item(u"pickBar"_s)->isVisible());
        QCOMPARE(depth(), 2);
        _harness->click(_harness->item(u"seriesBack"_s));
        QTRY_COMPARE(depth(), 1);
    }

    void seriesResumeSheet()
    {
        // 15'001 ms is shown as "00:15": the clock cuts the fraction off.
        _account->state().userStore()->saveEpisodeProgress(u"series:501"_s, u"5001"_s, 15'001, 2'700'000);
        QVERIFY(showPushed());
        QTRY_VERIFY_WITH_TIMEOUT(_harness->item(u"episodeTile5001"_s), 10'000);
        // As in pressInSheet(), the slide must be over, or the click could miss the moving row.
        QTRY_VERIFY(!_harness->item(u"nav"_s)->property("busy").toBool());
        // A plain click on a row with saved progress asks first, by a sheet that offers to resume
        // or to start over.
        _harness->click(_harness->item(u"episodeTile5001"_s));
        QTRY_VERIFY(sheetOpened());
        QCOMPARE(_harness->item(u"resumeRow"_s)->property("text").toString(), u"Resume (00:15)"_s);
        QVERIFY(_harness->item(u"fromStartRow"_s));
        // Dismissed: nothing plays.
        QTest::keyClick(_harness->window(), Qt::Key_Escape);
        QTRY_VERIFY(!sheetOpened());
        // Still 2: the page was not closed and nothing was pushed on top of it.
        QCOMPARE(depth(), 2);
    }

    void seriesPageLeavesOnAccountChange()
    {
        QVERIFY(showPushed());
        QTRY_VERIFY_WITH_TIMEOUT(_harness->item(u"episodeTile5001"_s), 10'000);
        // Opening a second account while the page is up. The page shows a series of the first one,
        // so it has to leave the stack by itself, without a press.
        QCOMPARE(_account->open(u"b"_s).kind, RefreshOutcomeKind::ok);
        QTRY_COMPARE(depth(), 1);
    }

    void moviePageShowsInfo()
    {
        QVERIFY(show(R"(MovieDetailScreen { anchors.fill: parent; movie: "movie:1001" })"));
        // The plot comes with the provider's information, so waiting for it lets the checks of
        // title, rating and loading sign below run at once.
        QTRY_COMPARE_WITH_TIMEOUT(_harness->item(u"moviePlot"_s)->property("text").toString(),
                                  u"Two strangers share a drive across the country."_s, 10'000);
        QCOMPARE(_harness->item(u"movieTitle"_s)->property("text").toString(), u"The Long Road"_s);
        // The provider's rating once, out of 10.
        QCOMPARE(_harness->item(u"movieRatingText"_s)->property("text").toString(), u"7.4/10"_s);
        QCOMPARE(_harness->item(u"movieLoading"_s)->isVisible(), false);
        QCOMPARE(_harness->item(u"movieImdb"_s)->isVisible(), false);
        // The own star bar: a tap on the third star rates, the clear button replaces the hint.
        QVERIFY(_harness->item(u"yourRatingHint"_s)->isVisible());
        _harness->click(_harness->item(u"yourRatingStar3"_s));
        // The user's own rating counts whole stars, so the third star stores 3, apart from the
        // provider's 7.4 out of 10. It is optional: no rating is nullopt, not 0.
        QTRY_COMPARE(_account->state().userStore()->myRating(u"movie:1001"_s), std::optional<int>(3));
        QTRY_VERIFY(_harness->item(u"yourRatingClear"_s)->isVisible());
        QVERIFY(!_harness->item(u"yourRatingHint"_s)->isVisible());
        // A second press on the star that is already set takes the rating back.
        _harness->click(_harness->item(u"yourRatingStar3"_s));
        QTRY_COMPARE(_account->state().userStore()->myRating(u"movie:1001"_s), std::nullopt);
        // From the keyboard: 3, then left three times, leaves no rating.
        _harness->item(u"yourRatingStars"_s)->forceActiveFocus();
        QTest::keyClick(_harness->window(), Qt::Key_3);
        // Waits until the 3 is stored, so the left keys start from it: 3, 2, 1, none.
        QTRY_COMPARE(_account->state().userStore()->myRating(u"movie:1001"_s), std::optional<int>(3));
        for (int i = 0; i < 3; ++i)
            QTest::keyClick(_harness->window(), Qt::Key_Left);
        QTRY_COMPARE(_account->state().userStore()->myRating(u"movie:1001"_s), std::nullopt);
        // A movie with a year shows no release date.
        QCOMPARE(_harness->item(u"movieMeta"_s)->property("texts").toStringList(),
                 QStringList({u"2019"_s, u"2 sec"_s, u"Action, Drama"_s}));
    }

    // The top bars' buttons draw icons of the icon font, not text
    // characters that no font has (empty boxes), in both faces of those a
    // press turns over.
    void topBarIcons_data()
    {
        // Every name in "turned" is also in "buttons": the button is checked first as it appears
        // and again after a press. Both pages keep their own list, as the series page has more
        // buttons.
        QTest::addColumn<QByteArray>("page");
        QTest::addColumn<QStringList>("buttons");
        QTest::addColumn<QStringList>("turned");
        QTest::newRow("series") << QByteArray(R"(SeriesDetailScreen { anchors.fill: parent; series: "series:501" })")
                                << QStringList{u"seriesBack"_s, u"seriesCollapse"_s, u"seriesBell"_s,
                                               u"seriesFavorite"_s, u"seriesAddToList"_s, u"seriesWatchedMenu"_s}
                                << QStringList{u"seriesCollapse"_s, u"seriesBell"_s, u"seriesFavorite"_s};
        QTest::newRow("movie") << QByteArray(R"(MovieDetailScreen { anchors.fill: parent; movie: "movie:1001" })")
                               << QStringList{u"movieBack"_s, u"movieFavorite"_s, u"movieAddToList"_s}
                               << QStringList{u"movieFavorite"_s};
    }
    void topBarIcons()
    {
        QFETCH(QByteArray, page);
        QFETCH(QStringList, buttons);
        QFETCH(QStringList, turned);
        const QString family = Icons::fontFamily();
        QVERIFY(show(page));
        for (const QString &name : buttons) {
            // The lookup may give null until the page has built its bar, so the item is tested
            // before its visibility.
            QTRY_VERIFY_WITH_TIMEOUT(_harness->item(name) && _harness->item(name)->isVisible(), 10'000);
            // An empty result means the icon is fine; otherwise it is the text to report, with the
            // button's name in front.
            const QString fault = test::iconFault(_harness->item(name), family);
            QVERIFY2(fault.isEmpty(), qPrintable(name + u": "_s + fault));
        }
        for (const QString &name : turned) {
            QQuickItem *button = _harness->item(name);
            // The icon is a character in the button's text, so a turned button shows as a changed
            // text. The old one has to be read before the click.
            const QString before = button->property("text").toString();
            _harness->click(button);
            // Without this wait the check below could look at the first face a second time.
            QTRY_VERIFY2(button->property("text").toString() != before, qPrintable(name));
            const QString fault = test::iconFault(button, family);
            QVERIFY2(fault.isEmpty(), qPrintable(name + u": "_s + fault));
        }
    }

    // "Add to My List" on both pages: the folder picker of My List, into a
    // folder made on the spot or one already there, then the toast.
    void addToMyList_data()
    {
        // Two pages and two ways to a folder, crossed so that each page and each way runs once.
        // "key" is what the folder must hold in the end.
        QTest::addColumn<QByteArray>("page");
        QTest::addColumn<QString>("button");
        QTest::addColumn<QString>("key");
        QTest::addColumn<bool>("newFolder");
        QTest::newRow("movie, new folder") << QByteArray(R"(MovieDetailScreen { anchors.fill: parent; movie: "movie:1001" })")
                                           << u"movieAddToList"_s << u"movie:1001"_s << true;
        QTest::newRow("series, existing folder")
            << QByteArray(R"(SeriesDetailScreen { anchors.fill: parent; series: "series:501" })")
            << u"seriesAddToList"_s << u"series:501"_s << false;
    }

    void addToMyList()
    {
        QFETCH(QByteArray, page);
        QFETCH(QString, button);
        QFETCH(QString, key);
        QFETCH(bool, newFolder);
        UserStore *store = _account->state().userStore();
        // The existing folder is made before the page opens, so the picker can list it. Its id is
        // kept because the picker's row carries it in its object name.
        const QString existing = newFolder ? QString() : store->createFolder(u"Weekend"_s);
        QVERIFY(show(page));
        QTRY_VERIFY_WITH_TIMEOUT(_harness->item(button) && _harness->item(button)->isVisible(), 10'000);
        _harness->click(_harness->item(button));
        QTRY_VERIFY(sheetOpened());
        QVERIFY(_harness->item(u"folderPicker"_s));
        if (newFolder) {
            _harness->click(_harness->item(u"folderPickNew"_s));
            // Keys go to the item with the focus, so typing before the field has it would lose the
            // first letters.
            QTRY_VERIFY(_harness->item(u"textPromptField"_s) && _harness->item(u"textPromptField"_s)->hasActiveFocus());
            for (const QChar c : u"Road trips"_s)
                QTest::keyClick(_harness->window(), c.toLatin1());
            // Return confirms the name, which creates the folder and adds the title in one step:
            // no folder is picked afterwards.
            QTest::keyClick(_harness->window(), Qt::Key_Return);
        } else {
            _harness->click(_harness->item(u"folderPick:"_s + existing));
        }
        // The toast item may not exist before the title is added, so its presence is awaited
        // before its text is read.
        QTRY_VERIFY(_harness->item(u"appToast"_s));
        QTRY_COMPARE(_harness->item(u"appToast"_s)->property("text").toString(), u"Added to list"_s);
        QTRY_VERIFY(!sheetOpened());
        const QList<MyFolder> folders = store->folders();
        // Exactly one folder in both cases: the new one, or "Weekend" without a second one beside
        // it. It holds the title's key once and nothing else.
        QCOMPARE(folders.size(), 1);
        QCOMPARE(folders.first().name, newFolder ? u"Road trips"_s : u"Weekend"_s);
        QCOMPARE(folders.first().items, QStringList{key});
    }
};

// The class has Q_OBJECT and lives in a .cpp file, so the generated .moc must be included below
// it, where the class is fully known.
ZELVO_TEST_MAIN(TitlePagesTest)

#include "tst_titlepages.moc"
} // namespace tst_titlepages
