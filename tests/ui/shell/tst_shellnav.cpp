// The shell's navigation state and its sums, without a window: the order
// of a back step, handlers that replace each other, the hand-over of a
// search or category, the rail's label modes and width, the bar's places,
// and which catalogue item a notification names.
#include "support/testmain.h"
#include "ui/shell/navrail.h"
#include "ui/shell/shellnav.h"
#include "ui/shell/shellnavtargets.h"

#include <QGuiApplication>
#include <QJSEngine>
#include <QTest>

// Its own namespace: the files of a test folder compile together.
namespace tst_shellnav {

using namespace zelvo;

namespace {

// A catalogue of one movie and one series.
CatalogPtr smallCatalog()
{
    // The ids matter to pendingTarget below: "series:7" can be found here, while "series:8" is
    // deliberately absent and stands for an item gone from the list.
    auto catalog = std::make_shared<Catalog>();
    auto movie = std::make_shared<Movie>();
    movie->section = Section::movies;
    movie->key = QStringLiteral("movie:1");
    auto series = std::make_shared<Series>();
    series->section = Section::series;
    series->key = QStringLiteral("series:7");
    catalog->movies.append(movie);
    catalog->series.append(series);
    // Both items go into their list and under their key, so a lookup by either way finds them.
    catalog->byKey.insert(movie->key, movie);
    catalog->byKey.insert(series->key, series);
    return catalog;
}

} // namespace

// The state under test is the ShellNav singleton, so it is reset around the tests. Handlers are
// functions of a script engine that is made anew for each run, which lets a test count how often
// the navigation calls them.
class ShellNavTest : public QObject {
    Q_OBJECT

    std::unique_ptr<QJSEngine> _js;

    // A handler that counts its calls in the engine's global "calls" and
    // answers as given.
    QJSValue handler(bool answer)
    {
        // The outer parentheses make this an expression, so evaluate() returns the function itself
        // without running it. "calls" is looked up when the function runs: init() must have set
        // it, or the increment throws and the handler would count as declining.
        return _js->evaluate(answer ? QStringLiteral("(function () { calls++; return true; })")
                                    : QStringLiteral("(function () { calls++; return false; })"));
    }
    int calls() const { return _js->globalObject().property(QStringLiteral("calls")).toInt(); }

private Q_SLOTS:
    void init()
    {
        // QTest runs init() before each data row too, so no row sees the tab, handlers or
        // hand-overs of the row before, and the count starts at 0.
        ShellNav::resetInstanceForTest();
        _js = std::make_unique<QJSEngine>();
        _js->globalObject().setProperty(QStringLiteral("calls"), 0);
    }

    void cleanup()
    {
        // The navigation state is reset first, so it holds no function of an engine that is
        // already destroyed.
        ShellNav::resetInstanceForTest();
        _js.reset();
    }

    void backStep_data()
    {
        QTest::addColumn<int>("tab");
        QTest::addColumn<int>("handler"); // -1 none, 0 declines, 1 consumes
        QTest::addColumn<bool>("homeCanUndo");
        QTest::addColumn<bool>("consumed");
        QTest::addColumn<int>("tabAfter");
        QTest::addColumn<bool>("shellRouteTakesIt");
        // Traced: tab 3, the handler runs once and returns false, so the step falls through to
        // Home. handleBack() still returns true, because changing the tab used up the step.
        QTest::newRow("series, handler declines: Home") << 3 << 0 << false << true << 0 << true;
        QTest::newRow("series, handler consumes") << 3 << 1 << false << true << 3 << true;
        QTest::newRow("settings, no handler: Home") << 5 << -1 << false << true << 0 << true;
        // Home has nowhere further to fall back to: its handler is asked, declines, and
        // handleBack() returns false with the tab still 0.
        QTest::newRow("home, nothing to undo: left alone") << 0 << 0 << false << false << 0 << false;
        // homeCanUndo is what tells this row from the one above on the shell's route: with it set,
        // backOnShellRoute() takes the step and the handler is reached.
        QTest::newRow("home with a search: its handler") << 0 << 1 << true << true << 0 << true;
        QTest::newRow("home, no handler") << 0 << -1 << false << false << 0 << false;
    }

    void backStep()
    {
        QFETCH(int, tab);
        QFETCH(int, handler);
        QFETCH(bool, homeCanUndo);
        QFETCH(bool, consumed);
        QFETCH(int, tabAfter);
        QFETCH(bool, shellRouteTakesIt);
        ShellNav &nav = ShellNav::instance();
        nav.setTab(tab);
        nav.setHomeCanUndo(homeCanUndo);
        // With -1 nothing is registered for the tab, which is a different case from a handler that
        // answers false, though both end on Home.
        if (handler >= 0)
            nav.registerBack(tab, this->handler(handler == 1));
        // Another tab's handler is never asked.
        nav.registerBack(tab == 4 ? 2 : 4, this->handler(true));

        QCOMPARE(nav.handleBack(), consumed);
        QCOMPARE(nav.tab(), tabAfter);
        // The foreign handler shares the counter, so 1 here also proves that it did not run;
        // without an own handler the count must stay 0.
        QCOMPARE(calls(), handler >= 0 ? 1 : 0);

        // The first step may have moved to Home, so the starting tab is set again before the
        // second entry point is tried.
        nav.setTab(tab);
        QCOMPARE(nav.backOnShellRoute(), shellRouteTakesIt);
        // The route that may pop is left to the platform: no handler runs.
        QCOMPARE(calls(), handler >= 0 ? (shellRouteTakesIt ? 2 : 1) : 0);
    }

    void aLaterHandlerSurvivesTheEarlierOnesRemoval()
    {
        ShellNav &nav = ShellNav::instance();
        nav.setTab(1);
        // The returned value is the token for unregisterBack(). Two pages may overlap while one
        // replaces the other, so a removal has to name the handler it means and not just the tab.
        const QJSValue first = nav.registerBack(1, handler(false));
        const QJSValue second = nav.registerBack(1, handler(true));
        nav.unregisterBack(1, first);
        QVERIFY(nav.hasBackHandler(1));
        // Staying on tab 1 shows that the second handler answered: the first one declines, which
        // would have led Home.
        QVERIFY(nav.handleBack());
        QCOMPARE(nav.tab(), 1);
        nav.unregisterBack(1, second);
        QVERIFY(!nav.hasBackHandler(1));
        // handleBack() returns true with or without the handler here, so the tab is what tells the
        // cases apart: 1 before, 0 now.
        QVERIFY(nav.handleBack());
        QCOMPARE(nav.tab(), 0);
    }

    void aThrowingHandlerDeclines()
    {
        ShellNav &nav = ShellNav::instance();
        nav.setTab(2);
        // Evaluating this merely creates the function; the error is raised when handleBack() calls
        // it. It must not escape or block the step, which goes Home as after a plain false.
        nav.registerBack(2, _js->evaluate(QStringLiteral("(function () { throw new Error('x'); })")));
        QVERIFY(nav.handleBack());
        QCOMPARE(nav.tab(), 0);
    }

    void sectionsAndCategoriesAreHandedOver()
    {
        ShellNav &nav = ShellNav::instance();
        // Section names map to tabs: "movie" to 2, "series" to 3 and, through openCategory()
        // below, live to 1.
        nav.openSection(QStringLiteral("movie"), QStringLiteral("matrix"));
        QCOMPARE(nav.tab(), 2);
        const QVariantMap query = nav.pendingQuery().toMap();
        QCOMPARE(query.value(QStringLiteral("section")).toString(), QStringLiteral("movie"));
        QCOMPARE(query.value(QStringLiteral("query")).toString(), QStringLiteral("matrix"));

        // Without a query the earlier hand-over stays as it was.
        nav.setPendingQuery({});
        // The hand-over was emptied just before, so an openSection() that stored an empty query
        // would show up as a non-null value here.
        nav.openSection(QStringLiteral("series"));
        QCOMPARE(nav.tab(), 3);
        QVERIFY(nav.pendingQuery().isNull());

        // openCategory() is given no section: it selects the live tab and writes "live" into the
        // hand-over itself.
        nav.openCategory(QStringLiteral("__fav"));
        QCOMPARE(nav.tab(), 1);
        const QVariantMap category = nav.pendingCategory().toMap();
        QCOMPARE(category.value(QStringLiteral("section")).toString(), QStringLiteral("live"));
        QCOMPARE(category.value(QStringLiteral("category")).toString(), QStringLiteral("__fav"));

        // An unknown tab is ignored, not clamped to the nearest one: the tab stays 1.
        nav.setTab(9);
        QCOMPARE(nav.tab(), 1);
    }

    void railLabelMode_data()
    {
        QTest::addColumn<qreal>("h");
        QTest::addColumn<qreal>("height");
        QTest::addColumn<int>("mode");
        QTest::newRow("short of h + 324") << 16.0 << 339.9 << int(NavRail::NoLabels);
        // Both limits are inclusive. With h = 16 the first is 16 + 324 = 340 and the second 7 * 16
        // + 348 = 460.
        QTest::newRow("h + 324") << 16.0 << 340.0 << int(NavRail::SelectedLabel);
        QTest::newRow("short of 7h + 348") << 16.0 << 459.0 << int(NavRail::SelectedLabel);
        QTest::newRow("7h + 348") << 16.0 << 460.0 << int(NavRail::AllLabels);
        // With h = 20 the second limit moves to 7 * 20 + 348 = 488, so a rail that had room for
        // all labels at the smaller text may lose them.
        QTest::newRow("larger text, 7h + 348") << 20.0 << 488.0 << int(NavRail::AllLabels);
        QTest::newRow("larger text, just short") << 20.0 << 487.5 << int(NavRail::SelectedLabel);
    }

    void railLabelMode()
    {
        QFETCH(qreal, h);
        QFETCH(qreal, height);
        QFETCH(int, mode);
        // labelMode() takes the rail's height first and the label height second, the reverse of
        // the columns.
        QCOMPARE(NavRail::labelMode(height, h), mode);
    }

    // Widths measured once in DejaVu Sans (the font the test services
    // install) at 12 px semibold.
    void railWidth_data()
    {
        QTest::addColumn<QStringList>("labels");
        QTest::addColumn<int>("mode");
        QTest::addColumn<qreal>("scale");
        QTest::addColumn<int>("width");
        // Sixty wide letters would need far more than 72, so this row fails if the labels are
        // measured at all in this mode.
        QTest::newRow("no labels: 72 whatever they are") << QStringList{QString(60, QLatin1Char('W'))}
                                                         << int(NavRail::NoLabels) << 1.0 << 72;
        QTest::newRow("short labels: at least 72") << QStringList{QStringLiteral("Home"), QStringLiteral("Live")}
                                                   << int(NavRail::AllLabels) << 1.0 << 72;
        // The label accounts for 205 - 16 = 189. The widest label counts even when just the
        // selected one is shown; width() is not told which that is, so the rail keeps its width as
        // the selection moves.
        QTest::newRow("a long label: its width plus 16")
            << QStringList{QStringLiteral("Home"), QStringLiteral("A much longer section label")}
            << int(NavRail::SelectedLabel) << 1.0 << 205;
        // 393 - 16 = 377, about twice the 189 above: the text grows with the scale, the 16 is
        // added once and does not.
        QTest::newRow("a long label, text twice as large")
            << QStringList{QStringLiteral("A much longer section label")} << int(NavRail::AllLabels) << 2.0 << 393;
    }

    void railWidth()
    {
        QFETCH(QStringList, labels);
        QFETCH(int, mode);
        QFETCH(qreal, scale);
        QFETCH(int, width);
        // The font stays at 12 pixels in all rows; larger text reaches width() through the scale
        // alone.
        QFont font(QStringLiteral("DejaVu Sans"));
        font.setPixelSize(12);
        font.setWeight(QFont::DemiBold);
        QCOMPARE(NavRail::width(labels, font, scale, mode), width);
    }

    void railLabelHeightGrowsWithTheText()
    {
        const qreal h = NavRail::labelHeight(1.0);
        // A range, not an exact number, because the height comes from the font. The factor 1.8
        // below likewise leaves room for rounding where 2 would be too strict.
        QVERIFY(h >= 12 && h < 24);
        QVERIFY(NavRail::labelHeight(2.0) > 1.8 * h);
    }

    void sectionPlaces()
    {
        // Tab 5 is left out of this list, so the position on the rail and the tab number part ways
        // after 4: tab 6 sits at position 5.
        QCOMPARE(NavRail::railTabs(), (QList<int>{0, 1, 2, 3, 4, 6}));
        for (int tab = 0; tab < 5; ++tab)
            QCOMPARE(NavRail::barIndex(tab), tab);
        // The bar has places for tabs 0 to 4. The other two answer with Home's place, whereas
        // railIndex() reports a missing tab as -1.
        QCOMPARE(NavRail::barIndex(5), 0);
        QCOMPARE(NavRail::barIndex(6), 0);
        QCOMPARE(NavRail::railIndex(6), 5);
        QCOMPARE(NavRail::railIndex(5), -1);
    }

    void pendingTarget_data()
    {
        QTest::addColumn<bool>("emptyCatalog");
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("targetAccount"); // empty: none
        QTest::addColumn<QString>("openAccount");   // empty: none open
        QTest::addColumn<QString>("item");
        QTest::addColumn<bool>("missing");
        // An empty catalogue gives neither an item nor "missing": the list may still be loading,
        // so it is too early to call the item gone.
        QTest::newRow("empty catalogue") << true << "series:7" << "" << "a" << "" << false;
        // The key does exist in the catalogue. It is the account that differs, so a key match
        // alone must not open the item.
        QTest::newRow("another account's") << false << "series:7" << "b" << "a" << "" << true;
        QTest::newRow("no account open") << false << "series:7" << "b" << "" << "" << true;
        QTest::newRow("this account's") << false << "series:7" << "a" << "a" << "series:7" << false;
        // A target without an account is looked up in whichever account is open.
        QTest::newRow("old notification") << false << "series:7" << "" << "a" << "series:7" << false;
        QTest::newRow("gone from the list") << false << "series:8" << "a" << "a" << "" << true;
    }

    void pendingTarget()
    {
        QFETCH(bool, emptyCatalog);
        QFETCH(QString, key);
        QFETCH(QString, targetAccount);
        QFETCH(QString, openAccount);
        QFETCH(QString, item);
        QFETCH(bool, missing);
        // The table writes "none" as an empty string; here it becomes a real nullopt, so the
        // function is not handed an empty account id.
        const FollowTarget target{key, targetAccount.isEmpty() ? std::nullopt : std::optional(targetAccount)};
        const auto [found, isMissing] = ShellNavTargets::pendingTarget(
            emptyCatalog ? Catalog::empty() : smallCatalog(), target,
            openAccount.isEmpty() ? std::nullopt : std::optional(openAccount));
        // A null result is compared as an empty string, which QString treats as equal to the "" of
        // the table.
        QCOMPARE(found ? found->key : QString(), item);
        QCOMPARE(isMissing, missing);
    }
};

ZELVO_TEST_FUNCTION(tst_shellnav)(int argc, char **argv)
{
    // QFont needs an application object, so railWidth could not run without one even though no
    // window is opened.
    QGuiApplication app(argc, argv);
    ShellNavTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_shellnav.moc"
} // namespace tst_shellnav
