// Home in the real root view under Xvfb: without an account its welcome;
// with an account opened on the loopback provider and the session's secret
// service, the dashboard's rows
// and the account line, a search typed into the header's field with its
// rows, "See all" handing the typed text to the Movies tab, the back
// step clearing the search, and a row card's menu.
#include "support/testmain.h"
#include "ui/kit/kitaccount.h"
#include "ui/shell/shelltestkit.h"
#include "ui/shell/shellnav.h"
#include "state/appstate.h"

#include <QSignalSpy>
#include <QTest>
#include <QThreadPool>

// Its own namespace: the files of a test folder compile together.
namespace tst_homescreen {

using namespace zelvo;

class HomeScreenTest : public test::ShellViewTest {
    Q_OBJECT

    std::unique_ptr<test::KitAccount> _account;

    QQuickItem *shown(const QString &name) const
    {
        QQuickItem *found = item(name);
        return found && found->isVisible() ? found : nullptr;
    }

    void click(const QString &name)
    {
        QTRY_VERIFY2(shown(name), qPrintable(name));
        QQuickItem *target = item(name);
        QVERIFY(test::waitFrameSwapped(_window));
        const QPointF centre = target->mapToScene(QPointF(target->width() / 2, target->height() / 2));
        QTest::mouseClick(_window, Qt::LeftButton, {}, centre.toPoint());
    }

    QString rowTitle(const QString &key) const
    {
        QQuickItem *title = test::findItem(shown(QStringLiteral("homeRow:") + key), QStringLiteral("homeRowTitle"));
        return title ? title->property("text").toString() : QString();
    }

    QStringList cards(const QString &key) const
    {
        QStringList keys;
        QQuickItem *strip = test::findItem(shown(QStringLiteral("homeRow:") + key), QStringLiteral("homeRowStrip"));
        if (!strip)
            return keys;
        QQuickItem *content = strip->property("contentItem").value<QQuickItem *>();
        for (QQuickItem *child : content->childItems()) {
            if (child->isVisible() && child->objectName().startsWith(QLatin1String("homeCard:")))
                keys.append(child->objectName().mid(9));
        }
        keys.sort();
        return keys;
    }

private Q_SLOTS:
    void initTestCase()
    {
        requireDisplay();
        const QString missing = test::missingSessionBus();
        if (!missing.isEmpty())
            QFAIL(qPrintable(missing));
    }

    void init()
    {
        beginCase();
        _account = std::make_unique<test::KitAccount>();
        QVERIFY(_account->start());
    }

    void cleanup()
    {
        endCase();
        _account.reset();
    }

    void withoutAccount()
    {
        QVERIFY(openRootView(QStringLiteral("shellRail")));
        QTRY_VERIFY(shown(QStringLiteral("homeWelcome")));
        QCOMPARE(item(QStringLiteral("homeAccountLine"))->property("text").toString(),
                 QStringLiteral("No IPTV account"));
        QVERIFY(!shown(QStringLiteral("homeSearchField")));
        QVERIFY(!shown(QStringLiteral("homeMultiview")));
        QVERIFY(shown(QStringLiteral("homeDownloads")));
        // The menu offers only the account list.
        click(QStringLiteral("homeMoreMenu"));
        QTRY_VERIFY(shown(QStringLiteral("homeMenuAccounts")));
        QVERIFY(!shown(QStringLiteral("homeMenuRefresh")));
        QTest::keyClick(_window, Qt::Key_Escape);
    }

    void dashboardThenSearch()
    {
        QCOMPARE(_account->open().kind, RefreshOutcomeKind::ok);
        QVERIFY(openRootView(QStringLiteral("shellRail")));

        // The dashboard: the account's rows and the section cards.
        QTRY_VERIFY(shown(QStringLiteral("homeRow:homeChannels")));
        // Merged channels; the adult one is hidden with adult content.
        QTRY_COMPARE(cards(QStringLiteral("homeChannels")),
                     (QStringList{QStringLiteral("live:sports arena"), QStringLiteral("live:tr: trt 1"),
                                  QStringLiteral("live:uk: bbc one")}));
        QCOMPARE(rowTitle(QStringLiteral("homeTopMovies")), QStringLiteral("Top 20 Movies"));
        QTRY_COMPARE(cards(QStringLiteral("homeTopMovies")),
                 (QStringList{QStringLiteral("movie:1001"), QStringLiteral("movie:1002")}));
        QCOMPARE(rowTitle(QStringLiteral("homeTopSeries")), QStringLiteral("Top 20 Series"));
        QVERIFY(shown(QStringLiteral("homeSectionCards")));
        QVERIFY(item(QStringLiteral("homeAccountLine"))->property("text").toString().startsWith(
            QStringLiteral("Account a")));

        // A search: the section rows with their counts, no section cards.
        click(QStringLiteral("homeSearchField"));
        QTRY_VERIFY(item(QStringLiteral("homeSearchField"))->hasActiveFocus());
        for (const char c : QByteArray(" a"))
            QTest::keyClick(_window, c);
        QTRY_COMPARE(rowTitle(QStringLiteral("homeSearch.movie")), QStringLiteral("Movies (2)"));
        // The adult title that also matches is hidden with adult content.
        QTRY_COMPARE(cards(QStringLiteral("homeSearch.movie")),
                 (QStringList{QStringLiteral("movie:1001"), QStringLiteral("movie:1002")}));
        QCOMPARE(rowTitle(QStringLiteral("homeSearch.series")), QStringLiteral("Series (1)"));
        QCOMPARE(rowTitle(QStringLiteral("homeSearch.live")), QStringLiteral("Live TV (1)"));
        QVERIFY(!shown(QStringLiteral("homeRow:homeChannels")));
        QVERIFY(!shown(QStringLiteral("homeSectionCards")));
        QVERIFY(ShellNav::instance().homeCanUndo());

        // See all: the Movies tab with the text as typed.
        click(QStringLiteral("homeRowAction:homeSearch.movie:seeAll"));
        QTRY_COMPARE(ShellNav::instance().tab(), 2);
        QTRY_VERIFY(shown(QStringLiteral("browseScreen:movie")));
        QTRY_COMPARE(item(QStringLiteral("browseSearchField"))->property("text").toString(), QStringLiteral(" a"));
        QCOMPARE(item(QStringLiteral("browseScreen:movie"))->property("query").toString(), QStringLiteral("a"));

        // Back on Home, the back step clears the search and the dashboard returns.
        ShellNav::instance().setTab(0);
        QTRY_VERIFY(shown(QStringLiteral("homeScreen")));
        QVERIFY(ShellNav::instance().handleBack());
        QTRY_VERIFY(shown(QStringLiteral("homeRow:homeChannels")));
        QCOMPARE(item(QStringLiteral("homeSearchField"))->property("text").toString(), QString());
        QVERIFY(!ShellNav::instance().homeCanUndo());
    }

    // A search still under way when a newer text comes never shows: the
    // search cleared meanwhile keeps the dashboard.
    void searchOvertaken()
    {
        QCOMPARE(_account->open().kind, RefreshOutcomeKind::ok);
        QVERIFY(openRootView(QStringLiteral("shellRail")));
        QTRY_VERIFY(shown(QStringLiteral("homeRow:homeChannels")));
        QObject *home = item(QStringLiteral("homeScreen"))->property("homeController").value<QObject *>();
        QVERIFY(home);
        auto ask = [home](const QString &text) {
            bool changed = false;
            QVERIFY(QMetaObject::invokeMethod(home, "setQuery", Q_RETURN_ARG(bool, changed), Q_ARG(QString, text)));
            QVERIFY(changed);
        };
        ask(QStringLiteral("a"));
        QTRY_COMPARE(rowTitle(QStringLiteral("homeSearch.movie")), QStringLiteral("Movies (2)"));
        ask(QStringLiteral("b"));
        ask(QString());
        QCOMPARE(home->property("query").toString(), QString());
        // The scan of "b" ends and its result is handed over.
        QVERIFY(QThreadPool::globalInstance()->waitForDone(5000));
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
        QVERIFY(test::waitFrameSwapped(_window));
        QCOMPARE(home->property("query").toString(), QString());
        QVERIFY(shown(QStringLiteral("homeRow:homeChannels")));
        QVERIFY(!shown(QStringLiteral("homeRow:homeSearch.movie")));
        QVERIFY(!shown(QStringLiteral("homeNoResults")));
    }

    // A row card's menu (a secondary click) opens the item's actions.
    void cardMenu()
    {
        QCOMPARE(_account->open().kind, RefreshOutcomeKind::ok);
        QVERIFY(openRootView(QStringLiteral("shellRail")));
        QTRY_COMPARE(cards(QStringLiteral("homeTopMovies")),
                     (QStringList{QStringLiteral("movie:1001"), QStringLiteral("movie:1002")}));
        QQuickItem *card = test::findItem(shown(QStringLiteral("homeRow:homeTopMovies")),
                                          QStringLiteral("homeCard:movie:1001"));
        QVERIFY(card);
        QVERIFY(test::waitFrameSwapped(_window));
        const QPointF centre = card->mapToScene(QPointF(card->width() / 2, card->height() / 2));
        QTest::mouseClick(_window, Qt::RightButton, {}, centre.toPoint());
        QTRY_VERIFY(shown(QStringLiteral("itemActionsSheet")));
        QVERIFY(shown(QStringLiteral("itemActionsName")));
        QTest::keyClick(_window, Qt::Key_Escape);
        QTRY_VERIFY(!shown(QStringLiteral("itemActionsSheet")));
    }
};

ZELVO_TEST_MAIN(HomeScreenTest)

#include "tst_homescreen.moc"
} // namespace tst_homescreen
