// The navigation functions in the root view under Xvfb: each opens its
// page (or switches the shell's section) with the arguments the page
// takes, takes the keyboard focus away first, and the account form opens
// the account it saved.
#include "support/testmain.h"
#include "ui/shell/shelltestkit.h"
#include "app/entry.h"
#include "ui/shell/shellnav.h"
#include "app/startup.h"
#include "data/profile.h"
#include "data/settings/settingsstore.h"
#include "features/adult/adultlock.h"
#include "data/securestorage.h"
#include "state/appstate.h"
#include "support/testenv.h"
#include "ui/viewtestkit.h"

#include <QCoroTask>
#include <QGuiApplication>
#include <QJSValue>
#include <QJsonValue>
#include <QQmlApplicationEngine>
#include <QQmlContext>
#include <QQmlExpression>
#include <QQuickItem>
#include <QQuickWindow>
#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTest>

#include <memory>

// Its own namespace: the files of a test folder compile together.
namespace tst_navigation {

using namespace zelvo;

// Calls the functions of Nav on the real root view and checks the page on top, the depth of the
// page stack and the shell's tab. A case calls start, leaves if that failed, then alternates run
// and settle, because the stack may be read once its transition has ended. run evaluates a script
// in the shell's own scope, or calls the Nav singleton when another page is the caller. Accounts,
// settings and the tab live in singletons shared with the view, so init and cleanup reset that
// state around each case.
class NavigationTest : public test::ShellViewTest {
    Q_OBJECT

    void start()
    {
        // Waits for the start-up's services before the view is loaded on top of them.
        QCoro::waitFor(StartUp::_services());
        // The result is not passed on: openRootView has already marked the case as failed, and the
        // cases ask currentTestFailed().
        openRootView(QStringLiteral("shellRail"));
    }

    // Runs script in the shell's scope, "context" naming the caller's view
    // (the shell unless given; another caller goes through the singleton).
    QVariant run(const QString &script, QQuickItem *context = nullptr)
    {
        if (context) {
            // Takes the function name out of the script, so "Nav.openDownloads(context)" gives
            // openDownloads. A call with further arguments, such as openItem, does not match and
            // so cannot be made for another caller.
            static const QRegularExpression call(QStringLiteral("^Nav\\.(\\w+)\\(context\\)$"));
            const QString function = call.match(script).captured(1);
            // Asks the engine for its singleton, so the call reaches the same Nav object that the
            // view's own QML uses.
            QObject *nav = _engine->singletonInstance<QObject *>(qmlTypeId("Zelvo.Shell", 1, 0, "Nav"));
            // This function's answer is needed, so it has its own call with a return argument. The
            // others give back an invalid QVariant.
            if (function == QLatin1String("inWideShell")) {
                bool wide = false;
                QMetaObject::invokeMethod(nav, "inWideShell", Q_RETURN_ARG(bool, wide), Q_ARG(QQuickItem *, context));
                return wide;
            }
            QMetaObject::invokeMethod(nav, qPrintable(function), Q_ARG(QQuickItem *, context));
            return {};
        }
        QString text = script;
        // The opening bracket limits the replacement to a first argument: Nav.openItem(context,
        // 'movie:5') becomes Nav.openItem(shell, 'movie:5').
        text.replace(QStringLiteral("(context"), QStringLiteral("(shell"));
        QString error;
        const QVariant value = evaluateInShell(text, &error);
        if (!error.isEmpty())
            qCritical().noquote() << error;
        return value;
    }

    void resize(int width)
    {
        // The window system may apply the new size later. Without the wait, a call that depends on
        // the width could still see the old one.
        _window->resize(width, _window->height());
        QTRY_COMPARE(_window->width(), width);
    }

    void settle()
    {
        // Depth and top page are read after this. If a call pushed nothing, the stack is not busy
        // and the wait ends at once.
        QTRY_VERIFY(!stack()->property("busy").toBool());
    }

    // Stores accounts a and b without opening either. The cases that open the first account rely
    // on a coming first, and the server address stays on the local machine.
    void saveAccounts()
    {
        AppState &state = AppState::instance();
        for (const QString &id : {QStringLiteral("a"), QStringLiteral("b")})
            QCoro::waitFor(state.profiles().upsert(Profile(id, QStringLiteral("Account ") + id,
                                                           QStringLiteral("http://127.0.0.1:9"), QStringLiteral("u"),
                                                           QStringLiteral("p"))));
    }

private Q_SLOTS:
    void initTestCase() { requireDisplay(); }

    void init() { beginCase(); }
    void cleanup() { endCase(); }

    void itemsOpenTheirPages_data()
    {
        // A row names the script, the page expected on top, and one property of that page with its
        // value. An empty property marks a script that must open nothing.
        QTest::addColumn<QString>("script");
        QTest::addColumn<QString>("page");
        QTest::addColumn<QString>("property");
        QTest::addColumn<QVariant>("value");
        const QStringList around{QStringLiteral("movie:4"), QStringLiteral("movie:5"), QStringLiteral("movie:6")};
        QTest::newRow("movie, with the list around it")
            << "Nav.openItem(context, 'movie:5', ['movie:4', 'movie:5', 'movie:6'])" << "movieDetailScreen"
            << "list" << QVariant(around);
        QTest::newRow("series") << "Nav.openItem(context, 'series:7', ['series:8'])" << "seriesDetailScreen"
                                << "series" << QVariant(QStringLiteral("series:7"));
        // The item is given as an object here. Of the three listed channels the player gets just
        // this one, still as an object with its key.
        QTest::newRow("live channel from a list: that channel alone")
            << "Nav.openItem(context, {key: 'live:1'}, ['live:1', 'live:2', 'live:3'])" << "playerScreen"
            << "channels" << QVariant(QVariantList{QVariantMap{{QStringLiteral("key"), QStringLiteral("live:1")}}});
        QTest::newRow("channel with its list") << "Nav.openChannel(context, 'live:2', ['live:1', 'live:2'])"
                                               << "playerScreen" << "channels"
                                               << QVariant(QStringList{QStringLiteral("live:1"), QStringLiteral("live:2")});
        // With nothing pushed, the top page is the stack's first one, whose object name is
        // analyticsConsentGate.
        QTest::newRow("an unknown kind: nothing") << "Nav.openItem(context, 'ep:3')" << "analyticsConsentGate"
                                                  << "" << QVariant();
    }

    void itemsOpenTheirPages()
    {
        QFETCH(QString, script);
        QFETCH(QString, page);
        QFETCH(QString, property);
        QFETCH(QVariant, value);
        start();
        if (QTest::currentTestFailed())
            return; // no window to work on
        run(script);
        settle();
        QCOMPARE(topPage(), page);
        if (property.isEmpty()) {
            QCOMPARE(depth(), 1);
            return;
        }
        QCOMPARE(depth(), 2);
        // A "var" property holding a script array reads back as a QJSValue.
        QVariant actual = top()->property(qPrintable(property));
        if (actual.metaType() == QMetaType::fromType<QJSValue>())
            actual = actual.value<QJSValue>().toVariant();
        // Both sides are turned into JSON so that the content is compared and not the container: a
        // QStringList and a QVariantList with the same strings come out equal.
        QCOMPARE(QJsonValue::fromVariant(actual), QJsonValue::fromVariant(value));
    }

    void settingsAndHomeMedia_data()
    {
        QTest::addColumn<QString>("function");
        QTest::addColumn<int>("width");
        QTest::addColumn<bool>("fromPushedPage");
        QTest::addColumn<int>("tab");      // the tab after it
        QTest::addColumn<QString>("page"); // empty: nothing pushed
        // The widths 600 and 599 sit on the two sides of the limit. At 600 the shell switches its
        // tab (5 or 6) and pushes nothing; at 599 the tab stays 0 and a page is pushed.
        QTest::newRow("settings, wide") << "openSettings" << 600 << false << 5 << "";
        QTest::newRow("settings, narrow") << "openSettings" << 599 << false << 0 << "settingsPage";
        // At 1000 the window is wide enough for a tab, so this row shows that a caller outside the
        // shell gets a pushed page at any width tested.
        QTest::newRow("settings, from a page") << "openSettings" << 1000 << true << 0 << "settingsPage";
        QTest::newRow("home media, wide") << "openHomeMedia" << 600 << false << 6 << "";
        QTest::newRow("home media, narrow") << "openHomeMedia" << 599 << false << 0 << "serverScreen";
        QTest::newRow("home media, from a page") << "openHomeMedia" << 1000 << true << 0 << "serverScreen";
    }

    void settingsAndHomeMedia()
    {
        QFETCH(QString, function);
        QFETCH(int, width);
        QFETCH(bool, fromPushedPage);
        QFETCH(int, tab);
        QFETCH(QString, page);
        start();
        if (QTest::currentTestFailed())
            return; // no window to work on
        resize(width);
        // Null stands for the shell as the caller.
        QQuickItem *caller = nullptr;
        if (fromPushedPage) {
            run(QStringLiteral("Nav.openDownloads(context)"));
            settle();
            caller = top();
        }
        // Taken after the optional downloads page, so the check is relative: from that page the
        // depth goes from 2 to 3, while a wide shell stays at 1.
        const int before = depth();
        run(QStringLiteral("Nav.%1(context)").arg(function), caller);
        settle();
        QCOMPARE(ShellNav::instance().tab(), tab);
        if (page.isEmpty()) {
            QCOMPARE(depth(), before);
        } else {
            QCOMPARE(depth(), before + 1);
            QCOMPARE(topPage(), page);
        }
    }

    void listPages_data()
    {
        QTest::addColumn<QString>("function");
        QTest::addColumn<QString>("page");
        QTest::newRow("accounts") << "openAccounts" << "profilesScreen";
        QTest::newRow("downloads") << "openDownloads" << "downloadsScreen";
        QTest::newRow("watched") << "openWatched" << "historyScreen";
        QTest::newRow("following") << "openFollows" << "followsScreen";
    }

    void listPages()
    {
        QFETCH(QString, function);
        QFETCH(QString, page);
        start();
        if (QTest::currentTestFailed())
            return; // no window to work on
        // Twice: a new page each time, even over the same one.
        run(QStringLiteral("Nav.%1(context)").arg(function));
        settle();
        // The second call comes from the page just opened and so goes through the singleton.
        run(QStringLiteral("Nav.%1(context)").arg(function), top());
        settle();
        // The shell's own page and the two pushed ones.
        QCOMPARE(depth(), 3);
        QCOMPARE(topPage(), page);
        if (page == QLatin1String("historyScreen"))
            QCOMPARE(top()->property("list").toString(), QStringLiteral("watched"));
    }

    void navigatingTakesTheFocusFirst()
    {
        start();
        if (QTest::currentTestFailed())
            return; // no window to work on
        // Home's search field stands only while an account is open.
        saveAccounts();
        AppState &state = AppState::instance();
        QCoro::waitFor(state.openProfile(state.profiles().profiles().first()));
        QQuickItem *field = item(QStringLiteral("homeSearchField"));
        // The field shows up once the account is open, and a click before that would not reach it.
        QTRY_VERIFY(field->isVisible());
        QTest::mouseClick(_window, Qt::LeftButton, {},
                          field->mapToScene(QPointF(field->width() / 2, field->height() / 2)).toPoint());
        QTRY_VERIFY(field->hasActiveFocus());
        run(QStringLiteral("Nav.openSettings(context)"));
        // Checked without waiting: the focus must be gone when the call returns, not later as a
        // result of the tab change.
        QVERIFY(!field->hasActiveFocus());
        QCOMPARE(ShellNav::instance().tab(), 5);
    }

    void accountFormOpensWhatItSaved()
    {
        start();
        if (QTest::currentTestFailed())
            return; // no window to work on
        saveAccounts();
        // No account open: editing is adding.
        run(QStringLiteral("Nav.openEditAccount(context)"));
        settle();
        QCOMPARE(topPage(), QStringLiteral("profileEditScreen"));
        // An empty profile may read back as null or as an invalid value, and both mean that the
        // form adds an account.
        QVERIFY(top()->property("profile").isNull() || !top()->property("profile").isValid());
        // A cancelled form changes nothing.
        QMetaObject::invokeMethod(top(), "finish", Q_ARG(QVariant, QVariant()));
        settle();
        QCOMPARE(depth(), 1);
        QVERIFY(!AppState::instance().profile());

        run(QStringLiteral("Nav.openAddAccount(context)"));
        settle();
        // finish takes the id of the saved account as the form's result. Account b is already
        // stored, so no fields need filling in, and since it is not the first account, its opening
        // shows that the id decided.
        QMetaObject::invokeMethod(top(), "finish", Q_ARG(QVariant, QStringLiteral("b")));
        // The account opens after finish has returned, so the pointer is waited for before the
        // next line uses it.
        QTRY_VERIFY(AppState::instance().profile());
        QCOMPARE(AppState::instance().profile()->id(), QStringLiteral("b"));
        QCOMPARE(depth(), 1);

        // Editing the open account: the form gets it, and the saved one is
        // opened again.
        run(QStringLiteral("Nav.openEditAccount(context)"));
        settle();
        QCOMPARE(top()->property("profile").toString(), QStringLiteral("b"));
        // Ends the form with a while b is open, so the check below fails if the open account were
        // simply kept.
        QMetaObject::invokeMethod(top(), "finish", Q_ARG(QVariant, QStringLiteral("a")));
        QTRY_COMPARE(AppState::instance().profile()->id(), QStringLiteral("a"));
        QCOMPARE(depth(), 1);
    }

    void lockedAdultItemsLeaveTheList_data()
    {
        QTest::addColumn<bool>("pin");
        QTest::addColumn<bool>("showAdult");
        QTest::addColumn<QStringList>("list");
        const QStringList both{QStringLiteral("movie:4"), QStringLiteral("movie:5")};
        QTest::newRow("locked") << true << true << QStringList{QStringLiteral("movie:5")};
        QTest::newRow("no PIN: nothing to unlock") << false << true << both;
        // With adult content hidden the lock is not guarding, so the list is passed on unchanged,
        // movie:4 included.
        QTest::newRow("adult content hidden") << true << false << both;
    }

    void lockedAdultItemsLeaveTheList()
    {
        QFETCH(bool, pin);
        QFETCH(bool, showAdult);
        QFETCH(QStringList, list);
        // A cached catalogue with an adult movie (4) and an ordinary one (5);
        // the account's server is never reached (no refresh on open).
        const QString folder = _dir->file(QStringLiteral("catalog/a"));
        QVERIFY(QDir().mkpath(folder));
        // Gives true when the file opened and bytes were written. The QFile closes at the end of
        // the call, so the content is on disk before anything reads it.
        const auto write = [&folder](const char *name, const char *json) {
            QFile file(folder + QLatin1Char('/') + QLatin1String(name));
            return file.open(QIODevice::WriteOnly) && file.write(json) > 0;
        };
        QVERIFY(write("get_vod_categories.json", R"([{"category_id": "1", "category_name": "Adult"},
                                                     {"category_id": "2", "category_name": "Action"}])"));
        // The stream id becomes the item key and the category id links it to the list above:
        // stream 4 in category 1, "Adult", is movie:4.
        QVERIFY(write("get_vod_streams.json", R"([{"stream_id": 4, "name": "Night", "category_id": "1"},
                                                  {"stream_id": 5, "name": "Day", "category_id": "2"}])"));
        start();
        if (QTest::currentTestFailed())
            return; // no window to work on
        AppState &state = AppState::instance();
        state.settings().setAutoRefreshOnOpen(false);
        // Turned on in all rows while the account opens, so they start from the same catalogue.
        // The row's own value is set after the loading.
        state.settings().setShowAdult(true);
        if (pin)
            QCoro::waitFor(AdultLock::instance().setPin(QStringLiteral("4321")));
        saveAccounts();
        QCoro::waitFor(state.openProfile(state.profiles().profiles().first()));
        // The catalogue loads in the background. Its items must be there before the adult check
        // below can say anything about movie:4.
        QTRY_VERIFY(state.catalog()->item(QStringLiteral("movie:5")));
        QVERIFY(state.catalog()->isAdultKey(QStringLiteral("movie:4")));
        state.settings().setShowAdult(showAdult);
        // The lock guards when a PIN is set and adult content is shown; of the three rows that
        // holds for the first alone.
        QCOMPARE(AdultLock::instance().guarding(), pin && showAdult);

        run(QStringLiteral("Nav.openItem(context, 'movie:5', ['movie:4', 'movie:5'])"));
        settle();
        QCOMPARE(topPage(), QStringLiteral("movieDetailScreen"));
        QVariant actual = top()->property("list");
        if (actual.metaType() == QMetaType::fromType<QJSValue>())
            actual = actual.value<QJSValue>().toVariant();
        // The opened movie:5 stays in the list in all rows; movie:4 drops out when the lock is
        // guarding.
        QCOMPARE(actual.toStringList(), list);
    }

    void wideShellIsTheShellsRouteInAWideWindow()
    {
        start();
        if (QTest::currentTestFailed())
            return; // no window to work on
        QCOMPARE(run(QStringLiteral("Nav.inWideShell(context)")).toBool(), true);
        run(QStringLiteral("Nav.openDownloads(context)"));
        settle();
        // The window is still wide, so the answer is false because the caller is a pushed page and
        // not the shell.
        QCOMPARE(run(QStringLiteral("Nav.inWideShell(context)"), top()).toBool(), false);
        // The downloads page stays on top here. The shell is the caller again, so the width alone
        // turns the answer to false.
        resize(599);
        QCOMPARE(run(QStringLiteral("Nav.inWideShell(context)")).toBool(), false);
    }
};

ZELVO_TEST_FUNCTION(tst_navigation)(int argc, char **argv)
{
    // The application object comes first, because prepareProcess takes it and the windows of the
    // cases need it.
    QGuiApplication app(argc, argv);
    prepareProcess(app);
    NavigationTest test;
    // qExec returns the number of failed cases, so 0 means that all passed.
    return QTest::qExec(&test, argc, argv);
}

#include "tst_navigation.moc"
} // namespace tst_navigation
