// The account list in the real root view under Xvfb: one tile per saved
// account with the open one marked, taps that open an account and go Home,
// and removal through the question, the adult PIN and the state's delete.
#include "support/testmain.h"
#include "ui/shell/shelltestkit.h"
#include "app/startup.h"
#include "data/profile.h"
#include "data/securestorage.h"
#include "data/settings/settingsstore.h"
#include "features/adult/adultlock.h"
#include "state/appstate.h"
#include "features/downloads/downloadservice.h"
#include "support/testenv.h"

#include <QCoroTask>
#include <QSignalSpy>
#include <QTest>

#include <memory>

// Its own namespace: the files of a test folder compile together.
namespace tst_profiles {

using namespace zelvo;

namespace {

// The same value is stored through setPin and typed digit by digit in removal(), so the two cannot
// drift apart.
const QString kPin = QStringLiteral("1234");

// Holds one download of account "a" in the given state.
class OneDownload : public DownloadService {
public:
    explicit OneDownload(OfflineStatus status) : _status(status) {}
    // Keyed by account: only "a" has an item, so a question that asked about the wrong account
    // would lack the downloads line.
    QList<OfflineItem> itemsFor(const QString &profileId) const override
    {
        if (profileId != QLatin1String("a"))
            return {};
        OfflineItem item;
        item.profile = profileId;
        item.st = _status;
        return {item};
    }

private:
    OfflineStatus _status;
};

// Accounts whose server is never reached: nothing refreshes on open.
Profile account(const QString &id, const QString &name)
{
    return Profile(id, name, QStringLiteral("http://127.0.0.1:9"), QStringLiteral("user"), QStringLiteral("pw"));
}

} // namespace

class ProfilesTest : public test::ShellViewTest {
    Q_OBJECT

    MemorySecureStorage *_storage = nullptr;

    // Brings the application up in a fixed order: storage, services, settings, accounts, then the
    // view. A non-empty stored text stands for what an earlier run left behind, while accounts go
    // in through the running profile store.
    void startApp(const QList<Profile> &accounts, const QString &stored = {})
    {
        auto storage = std::make_unique<MemorySecureStorage>();
        // The pointer is taken before the unique_ptr is moved away. Ownership goes to
        // SecureStorage, and the test keeps this one to look at the raw values later.
        _storage = storage.get();
        // The text has to be in place before the services start, because the damaged list is
        // reported and set aside within startApp().
        if (!stored.isEmpty())
            storage->values.insert(QString(ProfileStore::storageKey), stored);
        SecureStorage::setInstanceForTest(std::move(storage));
        QCoro::waitFor(StartUp::_services());
        AppState &state = AppState::instance();
        // Turned off before any test opens an account.
        state.settings().setAutoRefreshOnOpen(false);
        // With no accounts nothing is written through the store, so the empty and the unreadable
        // case keep the state that start-up produced.
        if (!accounts.isEmpty())
            QCoro::waitFor(state.profiles().upsertAll(accounts));
        openRootView(QStringLiteral("shellRail"));
    }

    void openList()
    {
        QString error;
        // The list is opened by the shell's own navigation call, not by a tap. A script error
        // comes back in the string and fails here with its text instead of as a timeout on the
        // page name.
        evaluateInShell(QStringLiteral("Nav.openAccounts(shell)"), &error);
        QVERIFY2(error.isEmpty(), qPrintable(error));
        QTRY_COMPARE(topPage(), QStringLiteral("profilesScreen"));
        // The page name can match while the stack is still moving. Waiting for the end of the
        // transition keeps later clicks from landing where a tile no longer is.
        QTRY_VERIFY(!stack()->property("busy").toBool());
    }

    QQuickItem *tile(const QString &id) const { return item(QStringLiteral("accountTile_") + id); }
    // Each tile has parts with the same object names, so the search starts at the tile. From the
    // window it could return another account's button.
    QQuickItem *inTile(const QString &id, const QString &name) const { return test::findItem(tile(id), name); }

    void click(QQuickItem *target)
    {
        QVERIFY(target && target->isVisible());
        // A swapped frame means the scene has been laid out and drawn, so the position computed
        // next is the one on screen.
        QVERIFY(test::waitFrameSwapped(_window));
        // Mouse events take window coordinates. An unscaled item of 40 by 20 placed at (100, 50)
        // in the scene is clicked at (120, 60).
        const QPointF centre = target->mapToScene(QPointF(target->width() / 2, target->height() / 2));
        QTest::mouseClick(_window, Qt::LeftButton, {}, centre.toPoint());
    }

    // Popups are objects, not items.
    QObject *dialog() const
    {
        // findChildren follows QObject ownership, and the popup may hang below the window or below
        // its content item, so both are searched.
        for (QObject *root : {static_cast<QObject *>(_window), static_cast<QObject *>(_window->contentItem())}) {
            for (QObject *found : root->findChildren<QObject *>(QStringLiteral("confirmDialog"))) {
                // A dialog that has closed may still exist as an object. Only a visible one
                // counts, which lets removal() wait for !dialog() after No.
                if (found->property("visible").toBool())
                    return found;
            }
        }
        return nullptr;
    }

    QString toast() const
    {
        // The text is read whether or not the bar is visible, and a missing bar gives an empty
        // string. A test that needs to see a second message must first get the old bar out of the
        // way.
        QQuickItem *bar = item(QStringLiteral("appToast"));
        return bar ? bar->property("text").toString() : QString();
    }

private Q_SLOTS:
    void initTestCase() { requireDisplay(); }
    void init() { beginCase(); }
    void cleanup() { endCase(); }

    void tilesShowTheSavedAccounts()
    {
        // Three kinds of tile: a lower-case name whose initial is shown as "I", an empty name that
        // falls back to "?", and an M3U account whose line has its kind and host in place of a
        // user.
        startApp({account("a", "iptv"), account("b", ""),
                  Profile("c", "List", "http://list.example/a.m3u", {}, {}, ProfileKind::m3u)});
        // The middle account is opened, so neither "first" nor "last" could pass for the open
        // mark.
        QCoro::waitFor(AppState::instance().openProfile(*AppState::instance().profiles().byId("b")));
        openList();
        QVERIFY(!item(QStringLiteral("accountsEmpty"))->isVisible());
        QVERIFY(item(QStringLiteral("accountsAdd"))->isVisible());
        // Each row is the account id, the expected initial and the expected second line.
        const QList<QStringList> rows{{"a", "I", "user • 127.0.0.1"}, {"b", "?", "user • 127.0.0.1"},
                                      {"c", "L", "M3U • list.example"}};
        for (const QStringList &row : rows) {
            QVERIFY2(tile(row[0]), qPrintable(row[0]));
            QCOMPARE(inTile(row[0], "accountTileInitial")->property("text").toString(), row[1]);
            QCOMPARE(inTile(row[0], "accountTileLine")->property("text").toString(), row[2]);
            const bool open = row[0] == u"b";
            QCOMPARE(inTile(row[0], "accountTileActive")->isVisible(), open);
            QCOMPARE(tile(row[0])->property("active").toBool(), open);
            QQuickItem *card = inTile(row[0], "accountTileCard");
            // border is a grouped QML property, so it is read as an object first and its width
            // from there. The comparison is retried until the width settles at 2 for the open
            // account or 1 for the others.
            QTRY_COMPARE(card->property("border").value<QObject *>()->property("width").toReal(), open ? 2.0 : 1.0);
        }
        // The list follows the store.
        QCoro::waitFor(AppState::instance().profiles().upsert(account("d", "Dört")));
        // The list page is still the same one; the new tile has to appear without opening it
        // again.
        QTRY_VERIFY(tile("d"));
    }

    void tappingATile()
    {
        startApp({account("a", "One"), account("b", "Two")});
        QCoro::waitFor(AppState::instance().openProfile(*AppState::instance().profiles().byId("a")));
        // Any tab but 0 will do: Home is tab 0, so staying on 2 and going Home give different
        // results.
        ShellNav::instance().setTab(2);
        openList();
        // The open account: the list only closes.
        click(tile("a"));
        // A depth of 1 means just the root page is left on the stack, so the account list is gone.
        QTRY_COMPARE(depth(), 1);
        QCOMPARE(ShellNav::instance().tab(), 2);
        QCOMPARE(AppState::instance().profile()->id(), QStringLiteral("a"));

        openList();
        click(tile("b"));
        // The switch is waited for first, then the closing of the list. The tab is compared
        // without a retry, as it must be right once both have happened.
        QTRY_COMPARE(AppState::instance().profile()->id(), QStringLiteral("b"));
        QTRY_COMPARE(depth(), 1);
        QCOMPARE(ShellNav::instance().tab(), 0);
    }

    // The form's result: an edited account other than the open one only
    // shows in the list; the open one is opened again and Home shown.
    void editingReturnsToTheList_data()
    {
        QTest::addColumn<QString>("edited");
        QTest::addColumn<bool>("reopened");
        QTest::newRow("another account") << "b" << false;
        QTest::newRow("the open account") << "a" << true;
    }
    void editingReturnsToTheList()
    {
        QFETCH(QString, edited);
        QFETCH(bool, reopened);
        startApp({account("a", "One"), account("b", "Two")});
        AppState &state = AppState::instance();
        QCoro::waitFor(state.openProfile(*state.profiles().byId("a")));
        ShellNav::instance().setTab(3);
        openList();
        click(inTile(edited, "accountTileEdit"));
        QTRY_COMPARE(topPage(), QStringLiteral("profileEditScreen"));
        QTRY_VERIFY(!stack()->property("busy").toBool());
        // The form received the id of the tapped tile, which shows that the edit button did not
        // open the account itself.
        QCOMPARE(top()->property("profile").toString(), edited);
        // Created after the first openProfile(), so the count holds just the changes that follow
        // the form's result.
        QSignalSpy opened(&state, &AppState::changed);
        // The form's closing function is called directly, without filling in fields. QML functions
        // take their untyped arguments as QVariant, so the id has to be passed as one.
        QMetaObject::invokeMethod(top(), "finish", Q_ARG(QVariant, edited));
        if (reopened) {
            // Account "a" is the open one before and after, so its id proves nothing here. The
            // signal is what shows that it was opened again.
            QTRY_VERIFY(opened.count() > 0);
            QTRY_COMPARE(depth(), 1);
            QCOMPARE(ShellNav::instance().tab(), 0);
        } else {
            QTRY_COMPARE(topPage(), QStringLiteral("profilesScreen"));
            // A signal that must not come cannot be waited for, so a late one gets 100 ms to show
            // up before the count is read.
            QTest::qWait(100);
            QCOMPARE(opened.count(), 0);
            QCOMPARE(ShellNav::instance().tab(), 3);
        }
        QCOMPARE(state.profile()->id(), QStringLiteral("a"));
    }

    void noAccountsShowTheEmptyState()
    {
        startApp({});
        openList();
        QVERIFY(item(QStringLiteral("accountsEmpty"))->isVisible());
        // With no accounts the separate add button is hidden, and the empty state's own action
        // leads to the form.
        QVERIFY(!item(QStringLiteral("accountsAdd"))->isVisible());
        QVERIFY(item(QStringLiteral("accountsContentNotice"))->isVisible());
        // Home below has an empty state of its own.
        click(test::findItem(item(QStringLiteral("profilesScreen")), QStringLiteral("emptyStateAction")));
        QTRY_COMPARE(topPage(), QStringLiteral("profileEditScreen"));
    }

    // Remove: a question (with the downloads line when the account has
    // unfinished ones), then the PIN when one is set, then the delete.
    void removal_data()
    {
        QTest::addColumn<bool>("pin");
        QTest::addColumn<int>("download"); // an OfflineStatus, -1 for none
        QTest::addColumn<bool>("confirm");
        QTest::addColumn<bool>("removed");
        QTest::newRow("no PIN") << false << -1 << true << true;
        QTest::newRow("with PIN, a running download") << true << int(OfflineStatus::running) << true << true;
        QTest::newRow("a paused download") << false << int(OfflineStatus::paused) << true << true;
        QTest::newRow("a finished download: no line") << false << int(OfflineStatus::done) << true << true;
        QTest::newRow("cancelled") << false << -1 << false << false;
    }
    void removal()
    {
        QFETCH(bool, pin);
        QFETCH(int, download);
        QFETCH(bool, confirm);
        QFETCH(bool, removed);
        // The name "Ev" comes back in the dialog title. The second account is there to show that
        // removing one leaves the other alone.
        startApp({account("a", "Ev"), account("b", "Two")});
        // -1 keeps the service that start-up left in place; any other value is turned back into
        // the status of the one fake item.
        if (download >= 0)
            DownloadService::setInstance(std::make_unique<OneDownload>(OfflineStatus(download)));
        if (pin)
            QCoro::waitFor(AdultLock::instance().setPin(kPin));
        openList();
        click(inTile("a", "accountTileRemove"));
        QTRY_VERIFY(dialog());
        QTRY_VERIFY(item(QStringLiteral("confirmYes")));
        const QString message = item(QStringLiteral("confirmMessage"))->property("text").toString();
        // Running and paused count as unfinished, done and -1 do not. The message must end with
        // the downloads line exactly when this is true, so the check works in both directions.
        const bool unfinished = download == int(OfflineStatus::running) || download == int(OfflineStatus::paused);
        QCOMPARE(message.endsWith(QStringLiteral("\n\nIts unfinished downloads stop; finished downloads stay in Downloads.")),
                 unfinished);
        QVERIFY(message.startsWith(QStringLiteral("The account and its favorites, folders and watch history")));
        QCOMPARE(dialog()->property("title").toString(), QStringLiteral("Remove Ev?"));
        click(item(confirm ? QStringLiteral("confirmYes") : QStringLiteral("confirmNo")));
        if (pin) {
            QTRY_VERIFY(item(QStringLiteral("adultPinField")));
            // Key events go to the item with focus, so digits typed before the field has it would
            // be lost.
            QTRY_VERIFY(item(QStringLiteral("adultPinField"))->hasActiveFocus());
            for (const QChar c : kPin)
                QTest::keyClick(_window, c.toLatin1());
            QTest::keyClick(_window, Qt::Key_Return);
        }
        if (removed) {
            // Removal is checked in three places: the message, the tile in the view and the entry
            // in the store.
            QTRY_COMPARE(toast(), QStringLiteral("IPTV account removed"));
            QTRY_VERIFY(!tile("a"));
            QVERIFY(!AppState::instance().profiles().byId("a"));
        } else {
            QTRY_VERIFY(!dialog());
            // Gives a removal that wrongly went ahead after No some time to reach the store and
            // the list.
            QTest::qWait(50);
            QVERIFY(AppState::instance().profiles().byId("a"));
            QVERIFY(tile("a"));
        }
        QVERIFY(tile("b"));
    }

    // A stored list that can never be read is set aside: the list starts
    // empty, and the first account screen says so once.
    void unreadableListIsToldOnce()
    {
        // Must be registered before startApp(), since the warning is printed while the list loads.
        // Qt Test also fails the case when the expected message never comes.
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("the saved account list is damaged")));
        // The JSON breaks off after the key "name", so it cannot be parsed. The next check wants
        // this exact text kept under the set-aside key.
        startApp({}, QStringLiteral("[{\"id\":\"a\",\"name\""));
        QCOMPARE(_storage->values.value(QString(ProfileStore::setAsideKey)), QStringLiteral("[{\"id\":\"a\",\"name\""));
        openList();
        QTRY_COMPARE(toast(), QStringLiteral("Your saved IPTV accounts could not be read, so the account list starts "
                                             "empty. Please add your accounts again."));
        QVERIFY(item(QStringLiteral("accountsEmpty"))->isVisible());
        click(item(QStringLiteral("pageBack")));
        QTRY_COMPARE(depth(), 1);
        item(QStringLiteral("appToast"))->setVisible(false);
        // toast() finds the bar by its object name and ignores visibility, so hiding alone would
        // still return the first message. Without the name the old bar is out of its reach.
        item(QStringLiteral("appToast"))->setObjectName(QString());
        openList();
        QTest::qWait(100);
        QCOMPARE(toast(), QString());
    }
};

ZELVO_TEST_MAIN(ProfilesTest)

#include "tst_profiles.moc"
} // namespace tst_profiles
