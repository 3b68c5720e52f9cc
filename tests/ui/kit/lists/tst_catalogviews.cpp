// The catalogue's state views, banners, refresh strip and refresh on a
// demo page under Xvfb, bound to the application state and the user store
// of a real account on the loopback provider: every status, the banners of
// an expired account and of a list that failed to update, and the message
// bar each refresh outcome ends with (none for an overtaken one). Texts
// about failures are the state's user sentences, never an error's text.
#include "ui/kit/kitaccount.h"

#include "data/userstore/userstore.h"
#include "l10n/applocalizations.h"
#include "support/heldstorage.h"
#include "support/testmain.h"
#include "ui/kit/lists/catalogviews.h"
#include "ui/kit/kitnav.h"
#include "ui/viewtestkit.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

// Its own namespace: the files of a test folder compile together.
namespace tst_catalogviews {

using namespace zelvo;
using namespace Qt::StringLiterals;

namespace {

// The root repeats revision and the account id so that the cases can read them with
// window()->property(). Both banner columns see the same state and differ only in
// showAccountIssue, so one situation can be checked with and without the account's notice.
const QByteArray kPage = R"(
import QtQuick
import QtQuick.Controls
import Zelvo.Kit

ApplicationWindow {
    id: root
    width: 900
    height: 700
    visible: true

    readonly property int revision: bound.revision
    readonly property string boundAccount: bound.accountId

    Item {
        id: page
        objectName: "page"
        anchors.fill: parent

        AccountBound {
            id: bound
            listenables: ["listsVersion", "historyVersion"]
        }
        CatalogRefresh {
            id: refresher
            view: page
        }

        Column {
            id: top
            width: parent.width
            spacing: 8

            RefreshStrip { width: parent.width }
            ToolIcon {
                objectName: "refreshButton"
                iconName: "refresh"
                tooltip: "Refresh"
                onClicked: refresher.refreshWithConfirm()
            }
            CatalogIssueBanners {
                objectName: "homeBanners"
                width: parent.width
                showAccountIssue: true
            }
            CatalogIssueBanners {
                objectName: "browseBanners"
                width: parent.width
            }
        }
        CatalogStateView {
            anchors.top: top.bottom
            anchors.bottom: parent.bottom
            width: parent.width
        }
    }
}
)";

// Every call looks the texts up anew. In *english() the pointer is a temporary that lives to the
// end of the full expression, so a result kept longer must own its strings.
L10nPtr english() { return lookupAppLocalizations(QLocale(QLocale::English)); }
L10nPtr turkish() { return lookupAppLocalizations(QLocale(QLocale::Turkish)); }

// The delays, error status and early close of these cases are all laid on this one request, so a
// refresh is held up or fails at a known step.
const QString kListsPattern = u"/player_api.php?*action=get_live_streams*"_s;

// The texts the window shows (items that are visible and hold text).
QStringList shownTexts(QQuickItem *root)
{
    QStringList texts;
    // The search is recursive and follows QObject parents, so it starts from the window's content
    // item to cover the page.
    const auto all = root->findChildren<QQuickItem *>();
    for (QQuickItem *item : all) {
        // An item without a text property gives an invalid QVariant, whose string is empty, so the
        // test below drops it without a type check.
        const QString text = item->property("text").toString();
        // isVisible() is the effective state: it is false under a hidden parent too, so the texts
        // of a hidden view are not reported.
        if (item->isVisible() && !text.isEmpty())
            texts.append(text);
    }
    return texts;
}

} // namespace

// One object runs all the cases, so whatever a case leaves in a member reaches the next one unless
// init() or cleanup() clears it. Most cases call start() and then open an account or leave it out
// on purpose; rules() needs neither, and the last case builds its own services.
class CatalogViewsTest : public QObject {
    Q_OBJECT

    QTemporaryDir _data;
    std::unique_ptr<test::KitAccount> _account;
    std::unique_ptr<test::QmlHarness> _h;
    // The shell steps asked for, in click order, so a comparison with the whole list also shows
    // that no other step ran.
    QStringList _routes;

    QQuickWindow *window() const { return _h->window(); }
    QQuickItem *item(const QString &name) const { return _h->item(name); }
    AppState &state() { return _account->state(); }

    // The services on a provider folder (the plain fixtures unless an edit
    // is given), then the page.
    void start(const std::function<void(const QString &, QJsonDocument &)> &edit = {},
               const QByteArray &page = kPage)
    {
        // _data lasts as long as the test object, so two cases with an edit write into the same
        // folder. providerCopy() rewrites every fixture file from the source, so the later copy
        // carries nothing of the earlier edit.
        const QString data = edit ? test::providerCopy(_data.path(), edit)
                                  : test::fixturesDir() + u"/provider"_s;
        QVERIFY(!data.isEmpty());
        // cleanup() must have emptied _account by now: the assignment builds the new account
        // before it destroys an old one, whose destructor would reset the start-up and the secrets
        // under the new one.
        _account = std::make_unique<test::KitAccount>(data);
        // The services come before the page, and start() waits for the saved accounts, so the page
        // does not open on the view shown while they are read.
        QVERIFY(_account->start());
        _h = std::make_unique<test::QmlHarness>();
        QVERIFY(_h->load(page, u"CatalogPage.qml"_s));
        QVERIFY(QTest::qWaitForWindowActive(window()));
    }

    // The shell's steps as these cases see them (the engine set-up
    // installed the real ones).
    void recordRoutes()
    {
        // Call it after start(): loading the page sets up the engine, which would replace steps
        // installed earlier. The steps are matched by position: add, edit, home media.
        KitNav::install({[this](QQuickItem *) { _routes.append(u"addAccount"_s); },
                         [this](QQuickItem *) { _routes.append(u"editAccount"_s); },
                         [this](QQuickItem *) { _routes.append(u"homeMedia"_s); }});
    }

    // Popups are no items: found among the window's objects.
    QObject *confirmDialog() const
    {
        // The dialog is found as long as its object exists, open or closed, so null means that it
        // is gone or was never made, not merely hidden.
        return window()->contentItem()->findChild<QObject *>(u"confirmDialog"_s);
    }
    QString toastText() const
    {
        // No message bar and a hidden one both give an empty text, so a case can poll this before
        // the bar exists.
        QQuickItem *toast = item(u"appToast"_s);
        return toast && toast->isVisible() ? toast->property("text").toString() : QString();
    }
    // The bar must exist here, as the item is used without a check; the cases first wait for its
    // text.
    bool toastIsError() const { return item(u"appToast"_s)->property("error").toBool(); }
    void closeToast()
    {
        // Deleted at once rather than left to time out, so the next text read must come from a new
        // message bar.
        if (QQuickItem *toast = item(u"appToast"_s))
            delete toast;
    }
    QVariantList banners(const char *which) const
    {
        QVariantList kinds;
        // Only direct children count, and those without the prefix are passed over, such as a
        // repeater. The prefix has 7 characters: "banner:staleList" gives "staleList". The order
        // of the children is kept, so the comparisons check the order of the banners too.
        for (QQuickItem *child : item(QString::fromLatin1(which))->childItems()) {
            if (child->objectName().startsWith(u"banner:"_s))
                kinds.append(child->objectName().mid(7));
        }
        return kinds;
    }
    void answerConfirm(bool yes)
    {
        // The dialog opens some time after the click that asks for it, so the button is awaited
        // before it is used.
        QTRY_VERIFY(item(u"confirmYes"_s) && item(u"confirmYes"_s)->isVisible());
        QVERIFY(confirmDialog());
        _h->click(item(yes ? u"confirmYes"_s : u"confirmNo"_s));
        // Waiting for the object to go keeps a later question, or a check that none was asked,
        // from finding this dialog.
        QTRY_VERIFY(!confirmDialog());
    }
    void noCredentialsShown()
    {
        // Looks for the password that KitAccount::profile() gives every account and for the
        // loopback host. It sees only what is shown at the moment of the call, so the failure's
        // text must already be on the page.
        for (const QString &text : shownTexts(window()->contentItem())) {
            QVERIFY2(!text.contains(u"demo-pass"_s) && !text.contains(u"127.0.0.1"_s), qPrintable(text));
        }
    }

private Q_SLOTS:
    void initTestCase()
    {
        // Each helper returns what is missing, or an empty text. A failure in initTestCase() keeps
        // Qt Test from running any case, so a machine without a display or session bus gives one
        // clear reason.
        QVERIFY2(test::missingDisplay().isEmpty(), qPrintable(test::missingDisplay()));
        QVERIFY2(test::missingSessionBus().isEmpty(), qPrintable(test::missingSessionBus()));
    }

    void init()
    {
        // Any warning fails the case, unless the case announces it with ignoreMessage(). Qt Test
        // drops the pattern after each test function, so it is set again here.
        QTest::failOnWarning(QRegularExpression(u".*"_s));
        _routes.clear();
    }

    void cleanup()
    {
        // The page goes first, while the state and the user store it is bound to still exist; the
        // account's destructor then resets the services.
        _h.reset();
        _account.reset();
    }

    void rules()
    {
        // Without a failure's sentence the message has a fallback of its own. In English it reads
        // the same as the title; only the Turkish texts below show that the two are separate.
        const CatalogErrorTexts en = catalogErrorTexts(*english(), std::nullopt);
        QCOMPARE(en.title, u"Couldn't load the list"_s);
        QCOMPARE(en.message, u"Couldn't load the list"_s);
        const CatalogErrorTexts tr = catalogErrorTexts(*turkish(), std::nullopt);
        QCOMPARE(tr.title, u"Liste yüklenemedi"_s);
        QCOMPARE(tr.message, u"Liste alınamadı"_s);
        QCOMPARE(catalogErrorTexts(*english(), u"Timed out."_s).message, u"Timed out."_s);

        QCOMPARE(refreshToast(RefreshOutcome::ok(), *english()), (RefreshToast{u"List updated"_s, false}));
        // A missing account is told as a hint, not as an error: the flag stays false.
        QCOMPARE(refreshToast(RefreshOutcome::noAccount(), *turkish()),
                 (RefreshToast{u"Önce bir IPTV hesabı ekleyin."_s, false}));
        QCOMPARE(refreshToast(RefreshOutcome::failed(u"The server is busy."_s), *english()),
                 (RefreshToast{u"The server is busy."_s, true}));
        // An empty sentence counts as none, so the bar falls back to the general text instead of
        // showing nothing.
        QCOMPARE(refreshToast(RefreshOutcome::failed(QString()), *english()),
                 (RefreshToast{u"Refresh failed"_s, true}));
        QCOMPARE(refreshToast(RefreshOutcome::superseded(), *english()), std::nullopt);

        const AccountIssue expired{AccountIssueKind::expired};
        // Both notices apply here: the account's comes first, then the stale list's. With the
        // fourth argument false, as in browse below, only the stale list's is left.
        const auto home = catalogIssueBanners(true, expired, u"Timed out."_s, true, *english());
        QCOMPARE(home.size(), 2);
        QCOMPARE(home[0].kind, IssueBanner::Kind::account);
        QCOMPARE(home[0].icon, u"event_busy"_s);
        QCOMPARE(home[0].tone, u"bad"_s);
        QCOMPARE(home[0].title, u"Your IPTV subscription has expired"_s);
        QCOMPARE(home[1].kind, IssueBanner::Kind::staleList);
        QCOMPARE(home[1].tone, u"warn"_s);
        QCOMPARE(home[1].message, u"Showing the saved list. Couldn't update: Timed out."_s);
        QVERIFY(home[1].title.isEmpty());
        const auto browse = catalogIssueBanners(true, expired, u"Timed out."_s, false, *english());
        QCOMPARE(browse.size(), 1);
        QCOMPARE(browse[0].kind, IssueBanner::Kind::staleList);
        QCOMPARE(catalogIssueBanners(true, AccountIssue{AccountIssueKind::disabled}, std::nullopt, true,
                                     *english())[0].icon,
                 u"person_off"_s);
        // The first argument outranks the rest: when it is false there is no banner, even with an
        // issue and a reason at hand.
        QVERIFY(catalogIssueBanners(false, expired, u"x"_s, true, *english()).isEmpty());
        QVERIFY(catalogIssueBanners(true, std::nullopt, std::nullopt, true, *english()).isEmpty());
    }

    void noAccount()
    {
        start();
        recordRoutes();
        // No wait is needed: start() returned after the saved accounts were read, and the page was
        // loaded after that.
        QVERIFY(item(u"catalogNoAccount"_s));
        QCOMPARE(item(u"emptyStateTitle"_s)->property("text").toString(), u"No IPTV account yet"_s);
        QVERIFY(item(u"emptyStateMessage"_s)->property("text").toString().startsWith(u"Add your IPTV account"_s));
        QCOMPARE(item(u"refreshStrip"_s)->height(), 0.0);
        QVERIFY(banners("homeBanners").isEmpty());
        _h->click(item(u"emptyStateAction"_s));
        _h->click(item(u"emptyStateSecondaryAction"_s));
        QCOMPARE(_routes, (QStringList{u"addAccount"_s, u"homeMedia"_s}));
        // Refresh without an account: the message bar, no question.
        _h->click(item(u"refreshButton"_s));
        // With nothing to refresh the answer comes straight away, so the case must not call
        // answerConfirm() here.
        QTRY_COMPARE(toastText(), u"Add an IPTV account first."_s);
        QVERIFY(!confirmDialog());
    }

    void buttonsOpenTheShellsPages()
    {
        // A narrow window under the shell's module: the pages are pushed on
        // the view's navigator.
        start({}, R"(
import QtQuick
import QtQuick.Controls
import Zelvo.Kit
import Zelvo.Shell

ApplicationWindow {
    width: 500
    height: 600
    visible: true
    function back() { stack.pop() }
    StackView {
        id: stack
        objectName: "stack"
        anchors.fill: parent
        initialItem: CatalogStateView {}
    }
}
)");
        // recordRoutes() is left out in this case, so the buttons run the steps that the engine
        // set-up installed.
        QQuickItem *stack = item(u"stack"_s);
        const auto top = [stack] { return stack->property("currentItem").value<QQuickItem *>(); };
        QQuickItem *first = top();
        _h->click(item(u"emptyStateAction"_s));
        QTRY_COMPARE(stack->property("depth").toInt(), 2);
        // The depth changes as soon as the push begins, while busy lasts until the transition
        // ends; going back waits for both.
        QTRY_VERIFY(!stack->property("busy").toBool());
        QCOMPARE(top()->objectName(), u"profileEditScreen"_s);
        QMetaObject::invokeMethod(window(), "back");
        // The same item must come back, not a new one like it, and the transition must be over
        // before the next click.
        QTRY_VERIFY(top() == first && !stack->property("busy").toBool());
        _h->click(item(u"emptyStateSecondaryAction"_s));
        QTRY_COMPARE(stack->property("depth").toInt(), 2);
        QTRY_VERIFY(!stack->property("busy").toBool());
        QCOMPARE(top()->objectName(), u"serverScreen"_s);
    }

    void loadingThenReady()
    {
        start();
        // Long enough for a loaded machine to see the download's text.
        _account->provider().setDelay(kListsPattern, 3000);
        QCoro::waitFor(state().profiles().upsert(_account->profile(u"a"_s)));
        // The task is dropped on purpose: a QCoro task starts at once and runs on without its
        // owner. KitAccount::open() would wait for the refresh to end, and the loading view would
        // be gone by then.
        state().openProfile(_account->profile(u"a"_s));
        QTRY_VERIFY(item(u"catalogLoading"_s));
        QCOMPARE(item(u"refreshStrip"_s)->height(), 2.0);
        // The loading view goes once the lists are in: read it null-safe.
        const auto loadingText = [this] {
            QQuickItem *text = item(u"catalogLoadingText"_s);
            return text ? text->property("text").toString() : QString();
        };
        // The state's progress as it stands: "Downloading list", then with
        // the list's number.
        QTRY_VERIFY2(loadingText().startsWith(u"Downloading list"_s), qPrintable(loadingText()));
        // Ready: the state view gives the page back, the strip goes.
        QTRY_COMPARE(CatalogViews().status(), u"ready"_s);
        // The status is read from the state itself and can be ready before the page has dropped
        // its loading view, so this is awaited as well.
        QTRY_VERIFY(!item(u"catalogLoading"_s));
        QCOMPARE(item(u"refreshStrip"_s)->height(), 0.0);
        QVERIFY(banners("homeBanners").isEmpty());
        QCOMPARE(window()->property("boundAccount").toString(), u"a"_s);
        // The page follows the open account's user store.
        const int revision = window()->property("revision").toInt();
        state().userStore()->toggleFavorite(u"movie:1001"_s);
        // One toggle moves the revision by exactly one, although the page follows two versions.
        // The signal is delivered during the call, so there is nothing to wait for.
        QCOMPARE(window()->property("revision").toInt(), revision + 1);
    }

    void errorPage()
    {
        start();
        recordRoutes();
        // The fault is in place before the first load, so there is no saved list to fall back on
        // and the whole page turns into the error view.
        _account->provider().setStatus(kListsPattern, 500);
        const RefreshOutcome failed = _account->open();
        QCOMPARE(failed.kind, RefreshOutcomeKind::failed);
        // The message is optional; it is dereferenced in the comparisons below, so it has to be
        // there.
        QVERIFY(failed.message && !failed.message->isEmpty());
        QTRY_VERIFY(item(u"catalogError"_s));
        QCOMPARE(item(u"emptyStateTitle"_s)->property("text").toString(), u"Couldn't load the list"_s);
        // The failure's friendly sentence, not the fallback.
        QCOMPARE(item(u"emptyStateMessage"_s)->property("text").toString(), *failed.message);
        // The error phase takes no strip.
        QCOMPARE(item(u"refreshStrip"_s)->height(), 0.0);
        QVERIFY(banners("homeBanners").isEmpty());
        noCredentialsShown();

        // Try again: no question, and the failure's own sentence.
        _h->click(item(u"emptyStateAction"_s));
        // The fault is still set, so the second try fails in the same way and must end with the
        // same sentence.
        QTRY_COMPARE(toastText(), *failed.message);
        QVERIFY(toastIsError());
        QVERIFY(!confirmDialog());
        _h->click(item(u"emptyStateSecondaryAction"_s));
        QCOMPARE(_routes, QStringList{u"editAccount"_s});
    }

    void emptyPage()
    {
        // Only the files whose names begin with "get_" become empty arrays. The account's own
        // answer stays as it is, so the account opens normally.
        start([](const QString &path, QJsonDocument &json) {
            if (path.startsWith(u"get_"_s))
                json.setArray({});
        });
        // An empty list is a successful refresh, not a failure, which is why the page shows its
        // empty view and not the error.
        QCOMPARE(_account->open().kind, RefreshOutcomeKind::ok);
        QTRY_VERIFY(item(u"catalogEmpty"_s));
        QCOMPARE(item(u"emptyStateTitle"_s)->property("text").toString(), u"This list is empty"_s);
        QVERIFY(item(u"emptyStateMessage"_s)->property("text").toString().startsWith(u"Your provider sent no"_s));
        _h->click(item(u"emptyStateAction"_s));
        // The button refreshes without a question, and the result is reported as updated though
        // the lists are empty again.
        QTRY_COMPARE(toastText(), u"List updated"_s);
    }

    void staleListAndExpiredAccount()
    {
        // The subscription ran out a day ago.
        start([](const QString &path, QJsonDocument &json) {
            if (path != u"player_api.json")
                return;
            // Qt's JSON objects are values: user is a copy, so the change counts only once it is
            // put back into account and account into json.
            QJsonObject account = json.object();
            QJsonObject user = account.value(u"user_info").toObject();
            // The time is given relative to now, so the fixture does not age: 1440 minutes are 24
            // × 60, one day back.
            user.insert(u"exp_date", u"{{epoch:-1440}}"_s);
            account.insert(u"user_info", user);
            json.setObject(account);
        });
        recordRoutes();
        // An expired subscription does not stop the lists from loading; it only adds the account's
        // banner.
        QCOMPARE(_account->open().kind, RefreshOutcomeKind::ok);
        QTRY_COMPARE(banners("homeBanners"), QVariantList{u"account"_s});
        QVERIFY(banners("browseBanners").isEmpty());

        // The next refresh fails while the saved list stays.
        _account->provider().setCloseAfter(kListsPattern, 10);
        _h->click(item(u"refreshButton"_s));
        answerConfirm(true);
        QTRY_VERIFY(!toastText().isEmpty());
        QVERIFY(toastIsError());
        // The state's reason is the reference: the message bar must show this very sentence, and
        // the stale banner must end with it.
        const QString sentence = state().staleListReason().value_or(QString());
        QVERIFY(!sentence.isEmpty());
        QCOMPARE(toastText(), sentence);
        QTRY_COMPARE(banners("homeBanners"), (QVariantList{u"account"_s, u"staleList"_s}));
        QCOMPARE(banners("browseBanners"), QVariantList{u"staleList"_s});
        QCOMPARE(CatalogViews().status(), u"ready"_s);
        // Both columns hold a banner of this name, so the search starts inside the browse column.
        QQuickItem *stale = test::findItem(item(u"browseBanners"_s), u"banner:staleList"_s);
        QCOMPARE(test::findItem(stale, u"statusBannerMessage"_s)->property("text").toString(),
                 u"Showing the saved list. Couldn't update: "_s + sentence);
        noCredentialsShown();

        // The banners' buttons: edit the account, try again.
        QQuickItem *account = test::findItem(item(u"homeBanners"_s), u"banner:account"_s);
        _h->click(test::findItem(account, u"bannerEditAccount"_s));
        QCOMPARE(_routes, QStringList{u"editAccount"_s});
        // The failed refresh's bar is removed, so the text awaited below can only come from the
        // retry.
        closeToast();
        _account->provider().clearFaults();
        _h->click(test::findItem(stale, u"bannerRetry"_s));
        QTRY_COMPARE(toastText(), u"List updated"_s);
        // The account is still expired; this column is empty only because it never shows the
        // account's banner.
        QTRY_COMPARE(banners("browseBanners"), QVariantList{});
    }

    void refreshAsksFirst()
    {
        start();
        QCOMPARE(_account->open().kind, RefreshOutcomeKind::ok);
        // No: nothing is fetched.
        _account->provider().clearRequests();
        _h->click(item(u"refreshButton"_s));
        answerConfirm(false);
        // That nothing happens cannot be awaited, so an unwanted request gets 200 ms to show up
        // before the list is checked.
        QTest::qWait(200);
        QVERIFY(_account->provider().requests().isEmpty());
        QVERIFY(toastText().isEmpty());
        // Yes: the list is fetched again.
        _h->click(item(u"refreshButton"_s));
        answerConfirm(true);
        QTRY_COMPARE(toastText(), u"List updated"_s);
        QVERIFY(!toastIsError());
        // The record was cleared after the account had opened, and the refused question added
        // nothing, so these requests belong to the confirmed refresh.
        QVERIFY(!_account->provider().requests().isEmpty());
    }

    void refreshWhileRefreshing()
    {
        start();
        QCOMPARE(_account->open().kind, RefreshOutcomeKind::ok);
        _account->provider().setDelay(kListsPattern, 800);
        // The task starts at once and is kept so that the case can wait for its end. The delay is
        // set only after the account has opened, so it does not slow the first load.
        QCoro::Task<RefreshOutcome> running = state().refresh();
        QTRY_COMPARE(state().loadPhase(), LoadPhase::refreshing);
        _h->click(item(u"refreshButton"_s));
        QTRY_COMPARE(toastText(), u"The list is already refreshing…"_s);
        QVERIFY(!confirmDialog());
        // The refresh must end before cleanup() takes the account and the provider away.
        QCoro::waitFor(std::move(running));
    }

    void overtakenRefreshSaysNothing()
    {
        start();
        QCOMPARE(_account->open().kind, RefreshOutcomeKind::ok);
        _account->provider().setDelay(kListsPattern, 800);
        _h->click(item(u"refreshButton"_s));
        answerConfirm(true);
        QTRY_COMPARE(state().loadPhase(), LoadPhase::refreshing);
        // Another account opens meanwhile: the first refresh is superseded.
        QCoro::waitFor(state().profiles().upsert(_account->profile(u"b"_s)));
        QCoro::waitFor(state().openProfile(_account->profile(u"b"_s)));
        QTRY_COMPARE(window()->property("boundAccount").toString(), u"b"_s);
        QTRY_COMPARE(state().loadPhase(), LoadPhase::idle);
        // Longer than the 800 ms delay, so the late answer of the overtaken refresh has had time
        // to come in and show a message if it were going to.
        QTest::qWait(1200);
        QVERIFY2(toastText().isEmpty(), qPrintable(toastText()));
    }

    // A secret service that does not answer: the loading view while the
    // saved accounts are read, then the notice that they cannot be read
    // (never the invitation to add one), and a late answer ends it. Last:
    // it leaves the program's default secure storage in place.
    void accountsThatCannotBeRead()
    {
        // Built before the storage is swapped: the constructor removes the kit's secrets and waits
        // for each removal, which a storage that gives no answer would hold up.
        _account = std::make_unique<test::KitAccount>();
        auto held = std::make_unique<test::HeldStorage>();
        // Ownership moves to the secure storage below; this plain pointer is for release() and is
        // valid only while that instance is installed.
        test::HeldStorage *storage = held.get();
        SecureStorage::setInstanceForTest(std::move(held));
        // Without false, start() would keep waiting while the accounts are being read, and the
        // loading view could not be seen.
        QVERIFY(_account->start(false));
        _h = std::make_unique<test::QmlHarness>();
        QVERIFY(_h->load(kPage, u"CatalogPage.qml"_s));
        QVERIFY(QTest::qWaitForWindowActive(window()));
        QVERIFY(item(u"catalogLoading"_s));
        QCOMPARE(item(u"catalogLoadingText"_s)->property("text").toString(), u"Opening your saved accounts…"_s);

        // Announced before the wait, since init() makes every warning fail the case. Qt Test
        // compares the whole text and also fails the case if the message never comes.
        QTest::ignoreMessage(QtWarningMsg, "[ZELVO][state] the saved accounts cannot be read: secure storage gave "
                                           "no answer within 5 s");
        // The limit is the state's own waiting time plus 3 s, as the notice cannot appear before
        // that time has run out.
        QTRY_VERIFY_WITH_TIMEOUT(item(u"catalogStorageUnavailable"_s), AppState::kAccountsWaitMs + 3000);
        const QString told = u"Secure storage isn't available, so saved accounts and passwords can't be read. "_s;
        QTRY_VERIFY(item(u"emptyStateMessage"_s)->property("text").toString().startsWith(told));
        QVERIFY(!item(u"catalogNoAccount"_s));
        QVERIFY(storageUnavailableText(*turkish()).startsWith(
            u"Güvenli depolama kullanılamıyor, bu yüzden kayıtlı hesaplar ve parolalar okunamıyor."_s));

        _h->click(item(u"emptyStateAction"_s));
        storage->release();
        // The late answer brings an empty account list, so only now is the invitation to add an
        // account the right view.
        QTRY_VERIFY(item(u"catalogNoAccount"_s));
        QCOMPARE(state().accountsRead(), AppState::AccountsRead::read);
        // The page and the account go here rather than in cleanup(): the account's destructor
        // still uses the secure storage, which answers since release(). Only then is the test
        // storage taken out, and cleanup() finds both pointers empty.
        _h.reset();
        _account.reset();
        SecureStorage::setInstanceForTest(nullptr);
    }
};

ZELVO_TEST_MAIN(CatalogViewsTest)

#include "tst_catalogviews.moc"
} // namespace tst_catalogviews
