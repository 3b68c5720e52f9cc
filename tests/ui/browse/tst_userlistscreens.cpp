// My List, history and following in the real root view under Xvfb, with
// real clicks and keys, on an account of the loopback provider and the
// session's secret service: each page's actions run against the account's
// user file, and the file read back holds their result.
#include "support/testmain.h"
#include "ui/shell/shelltestkit.h"
#include "app/startup.h"
#include "data/profilestore.h"
#include "data/securestorage.h"
#include "features/follow/followservice.h"
#include "data/userstore/userstore.h"
#include "features/adult/adultlock.h"
#include "state/appstate.h"
#include "support/fakeprovider.h"
#include "support/testenv.h"

#include <QCoroTask>
#include <QDateTime>
#include <QSignalSpy>
#include <QTest>

#include <memory>

// Its own namespace: the files of a test folder compile together.
namespace tst_userlistscreens {

using namespace zelvo;
using namespace Qt::StringLiterals;

namespace {

// Does to the open store what the follow service does.
class StoreFollows : public FollowService {
public:
    // With no account open, the store pointer is null and the call does nothing.
    void unfollowSeries(qint64 id) override
    {
        if (UserStore *store = AppState::instance().userStore())
            store->unfollowSeries(id);
    }
    // Works on the open store before it returns control: nothing in the body waits, so the removal
    // is already done when the caller first gets the task.
    QCoro::Task<void> cancelReminder(qint64 id) override
    {
        if (UserStore *store = AppState::instance().userStore())
            store->removeReminder(id);
        // Makes the body a coroutine although it awaits nothing; without it the function would
        // have to build and return a task itself.
        co_return;
    }
};

} // namespace

// Each case fills the open store first, then opens the view and works it by object names. Results
// are checked in three places: the items shown, the page controller's properties, and a second
// store that file() reads back from disk.
class UserListScreensTest : public test::ShellViewTest {
    Q_OBJECT

    std::unique_ptr<test::FakeProvider> _provider;
    // The keychain service name of the running case, stamped with the time in milliseconds. It is
    // kept so that cleanup() can open the same name again and delete what was stored under it.
    QString _service;

    // The visible item of that name (a closed dialog may linger beside a new one).
    QQuickItem *shown(const QString &name) const { return visibleItem(_window->contentItem(), name); }

    // Searches depth first and cuts off a whole branch at an invisible item, so nothing below a
    // hidden parent is found. Of several visible items with the name, the first in child order
    // wins.
    static QQuickItem *visibleItem(QQuickItem *from, const QString &name)
    {
        if (!from || !from->isVisible())
            return nullptr;
        if (from->objectName() == name)
            return from;
        for (QQuickItem *child : from->childItems()) {
            if (QQuickItem *found = visibleItem(child, name))
                return found;
        }
        return nullptr;
    }

    void frameDrawn()
    {
        QVERIFY(test::waitFrameSwapped(_window));
    }

    // Presses only once the item is both visible and still, because the point is computed once and
    // an item that is sliding would have moved away from it.
    void click(const QString &name, Qt::MouseButton button = Qt::LeftButton)
    {
        // The name is the failure message, so a timeout tells which item was missing.
        QTRY_VERIFY2(shown(name) && settled(name), qPrintable(name));
        QQuickItem *target = shown(name);
        // The click goes to window coordinates, so the item's own centre is first mapped to the
        // scene.
        const QPointF centre = target->mapToScene(QPointF(target->width() / 2, target->height() / 2));
        QTest::mouseClick(_window, button, {}, centre.toPoint());
    }

    // Placed: the item stays put from one frame to the next.
    bool settled(const QString &name)
    {
        // Looked up anew on every call, since the wait in click() repeats this while pages and
        // dialogs come and go. A missing item counts as not settled.
        QQuickItem *target = shown(name);
        if (!target)
            return false;
        // Only the position of the top left corner is compared, before and after one frame; a
        // change of size alone is not noticed.
        const QPointF before = target->mapToScene(QPointF(0, 0));
        const bool drawn = test::waitFrameSwapped(_window);
        return drawn && target->mapToScene(QPointF(0, 0)) == before;
    }

    // Fills the text prompt and confirms it. Characters go out as Latin-1 key clicks, so the text
    // must stay within that range.
    void answer(const QString &text)
    {
        QTRY_VERIFY(shown(u"textPromptField"_s));
        QTRY_VERIFY(item(u"textPromptField"_s)->hasActiveFocus());
        // The rename prompt may open with the old name in it; with everything selected, the first
        // key typed replaces it.
        QTest::keySequence(_window, QKeySequence::SelectAll);
        for (const QChar c : text)
            QTest::keyClick(_window, c.toLatin1());
        QTest::keyClick(_window, Qt::Key_Return);
        // Waiting for the field to go keeps the next click from landing on a prompt that is still
        // closing.
        QTRY_VERIFY(!shown(u"textPromptField"_s));
    }

    // What the account's file holds now.
    std::unique_ptr<UserStore> file()
    {
        // An account must be open here: the store is used without a check.
        UserStore *open = AppState::instance().userStore();
        // Pending changes must reach the disk first, or the second store below would read an older
        // state. A failed write aborts the whole run, since no later comparison would mean
        // anything.
        if (!QCoro::waitFor(open->flush()))
            qFatal("the user file was not written");
        // A separate store on the same path, so the caller compares what was saved and not what
        // the open store holds in memory. Each call loads the file again, which lets QTRY_COMPARE
        // poll it.
        auto read = std::make_unique<UserStore>(open->path());
        QCoro::waitFor(read->load());
        return read;
    }

    // Null when the page is absent or has no such property, so callers can check the result.
    QObject *controllerOf(const QString &page, const char *property) const
    {
        QQuickItem *screen = item(page);
        return screen ? screen->property(property).value<QObject *>() : nullptr;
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
        // The order matters: the provider must listen before its address goes into the profile,
        // and the storage is replaced before the services start, so that what they read comes from
        // this case's own keychain name.
        beginCase();
        _service = u"zelvo-test-userlists-%1"_s.arg(QDateTime::currentMSecsSinceEpoch());
        _provider = std::make_unique<test::FakeProvider>(test::fixturesDir() + u"/provider"_s);
        QVERIFY(_provider->listen());
        SecureStorage::setInstanceForTest(std::make_unique<KeychainStorage>(_service));
        QCoro::waitFor(StartUp::_services());
        // Installed after the services have started, so that it is the instance the pages find.
        FollowService::setInstance(std::make_unique<StoreFollows>());
        AppState &state = AppState::instance();
        const Profile profile(u"a"_s, u"Account a"_s, _provider->baseUrl(), u"demo"_s, u"demo-pass"_s);
        QCoro::waitFor(state.profiles().upsert(profile));
        QCoro::waitFor(state.openProfile(profile));
        // The cases refer to catalogue entries such as movie:1001, so a failed or empty refresh
        // stops the case here and not at some tile that never appears.
        QCOMPARE(QCoro::waitFor(state.refresh()).kind, RefreshOutcomeKind::ok);
        QVERIFY(!state.catalog()->isEmpty());
    }

    void cleanup()
    {
        // The view and state are ended first, while the provider still answers; the keychain
        // entries go afterwards, so they are not removed under a running case.
        endCase();
        FollowService::setInstance(nullptr);
        KeychainStorage keychain(_service);
        QCoro::waitFor(keychain.remove(QString(ProfileStore::storageKey)));
        QCoro::waitFor(keychain.remove(QString(AdultLock::storageKey)));
        _provider.reset();
    }

    void myListActions()
    {
        UserStore &store = *AppState::instance().userStore();
        // Stored newest first: 1001, 1002, 501, then 1003, which is adult
        // and hidden (no card, no count).
        for (const QString &key : {u"movie:1003"_s, u"series:501"_s, u"movie:1002"_s, u"movie:1001"_s})
            store.toggleFavorite(key);
        QVERIFY(openRootView(u"shellRail"_s));
        click(u"shellRailItem4"_s);
        QTRY_VERIFY(shown(u"myListScreen"_s));
        QObject *list = controllerOf(u"myListScreen"_s, "myListController");
        QVERIFY(list);
        QTRY_VERIFY(shown(u"browseTile:movie:1001"_s));
        // Four favorites are stored but the hidden adult one is not counted, which leaves 3.
        QTRY_COMPARE(item(u"folderTile:fav"_s)->property("count").toInt(), 3);

        // A new folder, named with spaces around, is shown at once and empty.
        click(u"myListNewFolder"_s);
        answer(u"  Kids "_s);
        // The new folder's id is not known beforehand. The controller leaving "fav" tells that it
        // exists, and its id then names the folder's tile and its entry in the picker.
        QTRY_VERIFY(list->property("folder").toString() != u"fav"_s);
        const QString kids = list->property("folder").toString();
        QTRY_VERIFY(shown(u"myListEmptyFolder"_s));
        // The name was typed with spaces around it and is stored without them.
        QCOMPARE(file()->folders().first().name, u"Kids"_s);

        // Edit mode on Favorites: copy one into the folder, drag one, remove one.
        click(u"folderTile:fav"_s);
        click(u"myListEditToggle"_s);
        QTRY_VERIFY(shown(u"myListEditList"_s));
        click(u"editTick:movie:1001"_s);
        QTRY_COMPARE(list->property("selected").toStringList(), QStringList{u"movie:1001"_s});
        click(u"myListCopy"_s);
        click(u"folderPick:"_s + kids);
        // The selection empties when the copy is done. The title stays in Favorites too, as the
        // order checked after the drag shows.
        QTRY_VERIFY(list->property("selected").toStringList().isEmpty());
        QTRY_COMPARE(file()->folderItems(kids), QStringList{u"movie:1001"_s});

        // The handle drags a row one place down.
        QTRY_VERIFY(shown(u"editHandle:movie:1001"_s) && settled(u"editHandle:movie:1001"_s));
        QQuickItem *handle = item(u"editHandle:movie:1001"_s);
        const QPoint from = handle->mapToScene(QPointF(handle->width() / 2, handle->height() / 2)).toPoint();
        // Six moves of 10 pixels each, with a pause before each, make up the 60 pixel drag, so the
        // handler sees a gradual movement and not one jump. The release is at the last point
        // reached.
        QTest::mousePress(_window, Qt::LeftButton, {}, from);
        for (int step = 1; step <= 6; ++step)
            QTest::mouseMove(_window, from + QPoint(0, step * 10), 10);
        QTest::mouseRelease(_window, Qt::LeftButton, {}, from + QPoint(0, 60));
        // movie:1001 went from the first place to the second. The hidden movie:1003 is still last,
        // so reordering the visible rows did not drop it.
        QTRY_COMPARE(file()->favorites(),
                     (QStringList{u"movie:1002"_s, u"movie:1001"_s, u"series:501"_s, u"movie:1003"_s}));

        click(u"editTick:series:501"_s);
        click(u"myListRemove"_s);
        QTRY_COMPARE(file()->favorites(), (QStringList{u"movie:1002"_s, u"movie:1001"_s, u"movie:1003"_s}));
        // Back leaves edit mode and stays on the tab.
        QTest::keyClick(_window, Qt::Key_Escape);
        QTRY_VERIFY(!list->property("editing").toBool());
        QCOMPARE(ShellNav::instance().tab(), 4);

        // The folder's sheet: rename, then delete the shown folder.
        click(u"folderTile:"_s + kids);
        // The left click before this one shows the folder, so the deletion further down hits the
        // folder on screen.
        click(u"folderTile:"_s + kids, Qt::RightButton);
        QTRY_VERIFY(shown(u"folderMenuSheet"_s));
        // With a single folder there is nowhere to move it, so these two actions are not created
        // at all.
        QVERIFY(!item(u"folderAction:up"_s) && !item(u"folderAction:down"_s));
        click(u"folderAction:rename"_s);
        answer(u"Children"_s);
        QTRY_COMPARE(file()->folders().first().name, u"Children"_s);
        // The tile is still found under the same id: renaming changed the name only.
        click(u"folderTile:"_s + kids, Qt::RightButton);
        click(u"folderAction:delete"_s);
        click(u"confirmYes"_s);
        QTRY_COMPARE(list->property("folder").toString(), u"fav"_s);
        QTRY_VERIFY(file()->folders().isEmpty());
        // Deleting the folder took only its copy of movie:1001; the three favorites left after the
        // removal above are untouched.
        QCOMPARE(file()->favorites().size(), 3);
    }

    void narrowPickerAndBackSteps()
    {
        UserStore &store = *AppState::instance().userStore();
        store.toggleFavorite(u"movie:1002"_s);
        const QString late = store.createFolder(u"Late"_s);
        // movie:1001 is in this folder but not in Favorites, so its tile appearing later proves
        // that the folder's content is shown.
        store.addToFolder(late, {u"movie:1001"_s, u"movie:1002"_s});
        QVERIFY(openRootView(u"shellRail"_s));
        _window->resize(500, 800);
        QTRY_COMPARE(_window->width(), 500);
        ShellNav::instance().setTab(4);
        QTRY_VERIFY(shown(u"myListScreen"_s));
        QObject *list = controllerOf(u"myListScreen"_s, "myListController");
        QTRY_VERIFY(!shown(u"myListFolders"_s));

        // The picker's menu shows the folder; its label follows.
        click(u"myListFolderPicker"_s);
        click(u"folderPick:"_s + late);
        QTRY_COMPARE(list->property("folder").toString(), late);
        QCOMPARE(list->property("folderLabel").toString(), u"Late"_s);
        QTRY_VERIFY(shown(u"browseTile:movie:1001"_s));

        // Back: edit mode first, then the search, then the shell's own rule.
        click(u"myListEditToggle"_s);
        QTRY_VERIFY(list->property("editing").toBool());
        click(u"myListSearchField"_s);
        QTRY_VERIFY(item(u"myListSearchField"_s)->hasActiveFocus());
        // Looping over the literal also visits its closing zero, which the check skips: six
        // characters, five key presses.
        for (const char c : "paper")
            if (c)
                QTest::keyClick(_window, c);
        QTRY_COMPARE(list->property("query").toString(), u"paper"_s);
        // A filtered list cannot be reordered: the row is there, but a note takes the place of the
        // drag handles.
        QTRY_VERIFY(shown(u"editRow:movie:1002"_s));
        QVERIFY(shown(u"myListReorderNote"_s));
        QVERIFY(!shown(u"editHandle:movie:1002"_s));
        QTest::keyClick(_window, Qt::Key_Escape); // leaves the field
        QTRY_VERIFY(!item(u"myListSearchField"_s)->hasActiveFocus());
        QTest::keyClick(_window, Qt::Key_Escape);
        QTRY_VERIFY(!list->property("editing").toBool());
        // The second Escape ended edit mode only; the search text is left for the third.
        QCOMPARE(list->property("query").toString(), u"paper"_s);
        QTest::keyClick(_window, Qt::Key_Escape);
        QTRY_COMPARE(list->property("query").toString(), QString());
        QCOMPARE(item(u"myListSearchField"_s)->property("text").toString(), QString());
        // Three presses were used up by the page itself, so none of them reached the shell and
        // changed the tab.
        QCOMPARE(ShellNav::instance().tab(), 4);
    }

    void historyActions()
    {
        UserStore &store = *AppState::instance().userStore();
        // movie:1003 is adult and hidden: not shown, yet cleared with the rest.
        for (const QString &key : {u"movie:1003"_s, u"series:501"_s, u"movie:1002"_s, u"movie:1001"_s})
            store.addRecent(RecentEntry{key, 0, {}, {}});
        // Gives the Watched tab its one entry; the other three titles are only recent.
        store.markWatched(u"movie:1002"_s, 60000);
        QVERIFY(openRootView(u"shellRail"_s));
        click(u"shellRailItem4"_s);
        click(u"myListWatched"_s);
        QTRY_COMPARE(topPage(), u"historyScreen"_s);
        QObject *history = controllerOf(u"historyScreen"_s, "historyController");
        QTRY_VERIFY(shown(u"watchedTile:movie:1002"_s));
        QVERIFY(!shown(u"historyClearAll"_s));

        click(u"historyTabRecent"_s);
        QTRY_VERIFY(shown(u"recentTile:movie:1001"_s));
        // A secondary click selects; select all, then none.
        click(u"recentTile:movie:1001"_s, Qt::RightButton);
        QTRY_VERIFY(history->property("selecting").toBool());
        QVERIFY(!shown(u"historyTabs"_s));
        click(u"historySelectAll"_s);
        // With everything selected the same button changes its label and its effect, so the next
        // click on it clears the selection.
        QTRY_COMPARE(item(u"historySelectAll"_s)->property("text").toString(), u"None"_s);
        click(u"historySelectAll"_s);
        // An empty selection does not end the selecting mode; that takes the Escape below.
        QTRY_VERIFY(history->property("selected").toStringList().isEmpty());
        // Back while selecting keeps the page and ends the selection.
        QTest::keyClick(_window, Qt::Key_Escape);
        QTRY_VERIFY(!history->property("selecting").toBool());
        QCOMPARE(topPage(), u"historyScreen"_s);

        click(u"recentTile:series:501"_s, Qt::RightButton);
        // Once a secondary click has started selecting, a plain click adds to the selection and
        // does not open the title.
        click(u"recentTile:movie:1001"_s);
        QTRY_COMPARE(history->property("selected").toStringList().size(), 2);
        click(u"historyRemoveSelected"_s);
        // Four entries less the two selected leave movie:1002 and the hidden movie:1003.
        QTRY_COMPARE(file()->recent().size(), 2);
        QCOMPARE(file()->recent().first().key, u"movie:1002"_s);

        // Clear all asks first; dismissing keeps the list.
        click(u"historyClearAll"_s);
        click(u"confirmNo"_s);
        QTRY_VERIFY(!shown(u"confirmNo"_s));
        QCOMPARE(file()->recent().size(), 2);
        click(u"historyClearAll"_s);
        click(u"confirmYes"_s);
        QTRY_VERIFY(file()->recent().isEmpty());
        QTRY_VERIFY(shown(u"recentEmpty"_s));
        // With nothing left to clear, the button stays on the page but is disabled.
        QVERIFY(!item(u"historyClearAll"_s)->isEnabled());
    }

    void followsActions()
    {
        UserStore &store = *AppState::instance().userStore();
        store.followSeries(501, u"Harbour Lights"_s, 4, 0);
        // Stored without a name, so its row has to fall back to the id and reads "#777".
        store.followSeries(777, QString(), 0, 0);
        // One hour ahead in milliseconds. Adding the id gives the two reminders different values,
        // 11 and 12 ms past it, both still in the future during the test.
        const qint64 soon = QDateTime::currentMSecsSinceEpoch() + 3600 * 1000;
        for (qint64 id : {11, 12}) {
            QCborMap r;
            r.insert(u"id"_s, id);
            r.insert(u"ch"_s, u"live:sports arena"_s);
            r.insert(u"cn"_s, u"Sports Arena"_s);
            r.insert(u"t"_s, u"Match %1"_s.arg(id));
            r.insert(u"s"_s, soon + id);
            store.addReminder(r);
        }
        QVERIFY(openRootView(u"shellRail"_s));
        click(u"shellRailItem4"_s);
        // Two series and two reminders are stored, so 2 means that the count is not the sum of
        // both.
        QTRY_COMPARE(item(u"myListFollowing"_s)->property("count").toInt(), 2);
        click(u"myListFollowing"_s);
        QTRY_COMPARE(topPage(), u"followsScreen"_s);
        QTRY_VERIFY(shown(u"followSeries:777"_s));
        QCOMPARE(item(u"followSeries:777"_s)->property("title").toString(), u"#777"_s);
        QCOMPARE(item(u"followsSeriesHeader"_s)->property("text").toString(), u"SERIES"_s);

        click(u"unfollow:777"_s);
        // item() also finds hidden items, so this holds only when the row is really gone.
        QTRY_VERIFY(!item(u"followSeries:777"_s));
        // The click went through StoreFollows to the open store, and file() then flushed it. The
        // other series must have survived.
        QVERIFY(!file()->isFollowingSeries(777));
        QVERIFY(file()->isFollowingSeries(501));
        click(u"removeReminder:11"_s);
        QTRY_VERIFY(!item(u"reminder:11"_s));
        QCOMPARE(file()->reminders().size(), 1);

        click(u"unfollow:501"_s);
        click(u"removeReminder:12"_s);
        // The page counts as empty here only after both the last series and the last reminder are
        // gone.
        QTRY_VERIFY(shown(u"followsEmpty"_s));
        QVERIFY(file()->followedSeries().isEmpty());
        QVERIFY(file()->reminders().isEmpty());
    }
};

ZELVO_TEST_MAIN(UserListScreensTest)

#include "tst_userlistscreens.moc"
} // namespace tst_userlistscreens
