// The adult content section of the settings page in the real root view
// under Xvfb, with real clicks and keys, over the real adult lock and
// settings file: every switch and action, without and with a PIN, after a
// correct, a wrong, a cancelled PIN check and after the forgotten-PIN
// recovery. After each, the settings file and the lock's state, and no
// switch shows a value that is not stored. The PIN record lives in the
// test services' real secure storage.
#include "settingstestkit.h"
#include "data/profile.h"
#include "data/securestorage.h"
#include "features/adult/adultlock.h"
#include "support/testmain.h"

#include <QCoreApplication>

#include <QCoroTask>
#include <QTest>

// Its own namespace: the files of a test folder compile together.
namespace tst_settingsadult {

using namespace zelvo;

namespace {

const QString kPin = QStringLiteral("1234");
const QString kNewPin = QStringLiteral("54321");

struct Outcome {
    bool showAdult;
    bool hideWatched;
    bool atLaunch;
    bool hasPin;
    bool unlocked;
};

} // namespace

class SettingsAdultTest : public test::SettingsViewTest {
    Q_OBJECT

    AdultLock &lock() { return AdultLock::instance(); }

    // The PIN dialog answered one way: "correct", "wrong" (then cancelled),
    // "cancel" or "forgot" (the saved account's password removes the PIN).
    void answerPin(const QString &how)
    {
        QTRY_VERIFY(shownItem(QStringLiteral("adultPinField")));
        QTRY_VERIFY(item(QStringLiteral("adultPinField"))->hasActiveFocus());
        if (how == QLatin1String("correct")) {
            type(kPin);
            click(QStringLiteral("adultPinOk"));
        } else if (how == QLatin1String("wrong")) {
            type(QStringLiteral("9999"));
            QTest::keyClick(_window, Qt::Key_Return);
            QTRY_COMPARE(item(QStringLiteral("adultPinField"))->property("text").toString(), QString());
            click(QStringLiteral("adultPinCancel"));
        } else if (how == QLatin1String("cancel")) {
            click(QStringLiteral("adultPinCancel"));
        } else {
            click(QStringLiteral("adultPinForgot"));
            QTRY_VERIFY(shownItem(QStringLiteral("adultForgotField")));
            QTRY_VERIFY(item(QStringLiteral("adultForgotField"))->hasActiveFocus());
            type(QStringLiteral("p"));
            click(QStringLiteral("adultForgotOk"));
            QTRY_VERIFY(!lock().hasPin());
        }
        QTRY_VERIFY(!shownItem(QStringLiteral("adultPinField")));
    }

    void newPin(const QString &pin)
    {
        QTRY_VERIFY(shownItem(QStringLiteral("adultPinNew")));
        QTRY_VERIFY(item(QStringLiteral("adultPinNew"))->hasActiveFocus());
        type(pin);
        click(QStringLiteral("adultPinRepeat"));
        type(pin);
        click(QStringLiteral("adultPinSave"));
        QTRY_VERIFY(!shownItem(QStringLiteral("adultPinNew")));
    }

    void addRow(const char *name, bool pin, const char *answer, const char *action, Outcome outcome,
                const char *after = "")
    {
        QTest::newRow(name) << pin << QString::fromLatin1(answer) << QString::fromLatin1(action) << outcome
                            << QString::fromLatin1(after);
    }

private Q_SLOTS:
    void initTestCase() { requireDisplay(); }
    // The PIN record in real secure storage, a fresh service per case.
    void init()
    {
        beginSettingsCase();
        static int cases = 0;
        SecureStorage::setInstanceForTest(std::make_unique<KeychainStorage>(
            QStringLiteral("ZelvoAdultSettingsTest%1_%2").arg(QCoreApplication::applicationPid()).arg(++cases)));
    }
    void cleanup() { endSettingsCase(); }

    // Before each case: showAdult is the opposite of what "showOn" or
    // "showOff" asks, hideAdultWatched on, adultPinAtLaunch off. after: what
    // follows the check ("notNow" or "setPin" for the PIN offer, "newPin"
    // for the new-PIN dialog).
    void scenarios_data()
    {
        QTest::addColumn<bool>("pin");
        QTest::addColumn<QString>("answer"); // "" without a PIN: no dialog
        QTest::addColumn<QString>("action");
        QTest::addColumn<Outcome>("outcome");
        QTest::addColumn<QString>("after");
        // showAdult, hideWatched, atLaunch, hasPin, unlocked
        addRow("no PIN: show, not now", false, "", "showOn", {true, true, false, false, true}, "notNow");
        addRow("no PIN: show, then set a PIN", false, "", "showOn", {true, true, false, true, false}, "setPin");
        addRow("no PIN: hide", false, "", "showOff", {false, true, false, false, true});
        addRow("no PIN: history", false, "", "hide", {false, false, false, false, true});
        addRow("no PIN: at start (disabled)", false, "", "atLaunch", {false, true, false, false, true});
        addRow("no PIN: set PIN", false, "", "set", {false, true, false, true, false}, "newPin");

        const struct {
            const char *answer;
            bool passes;
        } answers[] = {{"correct", true}, {"wrong", false}, {"cancel", false}, {"forgot", true}};
        for (const auto &a : answers) {
            const bool forgot = QLatin1String(a.answer) == QLatin1String("forgot");
            const bool keep = !forgot; // the recovery removes the PIN
            const auto name = [&a](const char *action) { return QByteArray("PIN, ") + a.answer + ": " + action; };
            if (!a.passes) {
                addRow(name("show"), true, a.answer, "showOn", {false, true, false, true, false});
                addRow(name("hide"), true, a.answer, "showOff", {true, true, false, true, false});
                addRow(name("history"), true, a.answer, "hide", {false, true, false, true, false});
                addRow(name("at start"), true, a.answer, "atLaunch", {false, true, false, true, false});
                addRow(name("change"), true, a.answer, "change", {false, true, false, true, false});
                addRow(name("remove"), true, a.answer, "remove", {false, true, false, true, false});
                continue;
            }
            // A correct PIN turning adult content on also unlocks it; without
            // a PIN any more everything is open, and the PIN is offered.
            addRow(name("show"), true, a.answer, "showOn", {true, true, false, keep, true}, forgot ? "notNow" : "");
            addRow(name("hide"), true, a.answer, "showOff", {false, true, false, keep, forgot});
            addRow(name("history"), true, a.answer, "hide", {false, false, false, keep, forgot});
            addRow(name("at start"), true, a.answer, "atLaunch", {false, true, keep, keep, forgot});
            addRow(name("change"), true, a.answer, "change", {false, true, false, true, false}, "newPin");
            addRow(name("remove"), true, a.answer, "remove", {false, true, false, false, true});
        }
    }
    void scenarios()
    {
        QFETCH(bool, pin);
        QFETCH(QString, answer);
        QFETCH(QString, action);
        QFETCH(Outcome, outcome);
        QFETCH(QString, after);
        if (!startSettings())
            return;
        AppState &state = AppState::instance();
        // The recovery proof: the password of a saved account.
        QCoro::waitFor(state.profiles().upsert(Profile(QStringLiteral("a"), QStringLiteral("Evim"),
                                                       QStringLiteral("http://127.0.0.1:9"), QStringLiteral("u"),
                                                       QStringLiteral("p"))));
        QCoro::waitFor(lock().setShowAdult(action == QLatin1String("showOff")));
        if (pin)
            QCoro::waitFor(lock().setPin(kPin));
        const std::optional<QJsonObject> recordBefore = lock().pinRecord();
        QTRY_COMPARE(item(QStringLiteral("settingsAdultPinChange"))->isVisible(), pin);

        const QHash<QString, QString> rows{{QStringLiteral("showOn"), QStringLiteral("settingsShowAdult")},
                                           {QStringLiteral("showOff"), QStringLiteral("settingsShowAdult")},
                                           {QStringLiteral("hide"), QStringLiteral("settingsHideAdultWatched")},
                                           {QStringLiteral("atLaunch"), QStringLiteral("settingsAdultPinAtLaunch")},
                                           {QStringLiteral("change"), QStringLiteral("settingsAdultPinChange")},
                                           {QStringLiteral("remove"), QStringLiteral("settingsAdultPinRemove")},
                                           {QStringLiteral("set"), QStringLiteral("settingsAdultPinSet")}};
        const QString row = rows.value(action);
        if (action == QLatin1String("atLaunch") && !pin) {
            QVERIFY(!item(row)->isEnabled());
            QCOMPARE(rowText(row, "settingsRowSubtitle"), QStringLiteral("Set a PIN first to use this."));
        }
        click(row);
        if (!answer.isEmpty())
            answerPin(answer);
        if (after == QLatin1String("notNow") || after == QLatin1String("setPin")) {
            QTRY_VERIFY(shownItem(QStringLiteral("adultPinOfferSet")));
            click(after == QLatin1String("notNow") ? QStringLiteral("adultPinOfferNotNow")
                                                   : QStringLiteral("adultPinOfferSet"));
            QTRY_VERIFY(!shownItem(QStringLiteral("adultPinOfferNotNow")));
            if (after == QLatin1String("setPin"))
                newPin(kNewPin);
        } else if (after == QLatin1String("newPin")) {
            newPin(kNewPin);
        }
        if (outcome.hasPin)
            QTRY_VERIFY(lock().hasPin());
        QTRY_COMPARE(settings().showAdult(), outcome.showAdult);
        QTest::qWait(200); // nothing else follows
        QVERIFY(!shownItem(QStringLiteral("adultPinField")));
        QVERIFY(!shownItem(QStringLiteral("adultPinOfferSet")));

        // The settings file and the lock.
        const QJsonObject stored = file();
        QCOMPARE(stored.value(QStringLiteral("showAdult")).toBool(false), outcome.showAdult);
        QCOMPARE(stored.value(QStringLiteral("hideAdultWatched")).toBool(true), outcome.hideWatched);
        QCOMPARE(stored.value(QStringLiteral("adultPinAtLaunch")).toBool(false), outcome.atLaunch);
        QCOMPARE(stored.value(QStringLiteral("adultPinSet")).toBool(false), outcome.hasPin);
        QCOMPARE(lock().hasPin(), outcome.hasPin);
        QCOMPARE(lock().unlocked(), outcome.unlocked);
        QCOMPARE(lock().pinAtLaunch(), outcome.atLaunch);
        if (outcome.hasPin) {
            // A new PIN replaced the record; otherwise the old one is kept.
            const bool renewed = !after.isEmpty() && after != QLatin1String("notNow");
            QCOMPARE(lock().pinRecord() != recordBefore, renewed);
            QCOMPARE(QCoro::waitFor(lock().check(renewed ? kNewPin : kPin, false)), PinCheck::ok);
        }
        // The rows show what is stored.
        QTRY_COMPARE(checked(QStringLiteral("settingsShowAdult")), outcome.showAdult);
        QCOMPARE(checked(QStringLiteral("settingsHideAdultWatched")), outcome.hideWatched);
        QCOMPARE(checked(QStringLiteral("settingsAdultPinAtLaunch")), outcome.atLaunch);
        QCOMPARE(item(QStringLiteral("settingsAdultPinAtLaunch"))->isEnabled(), outcome.hasPin);
        QCOMPARE(item(QStringLiteral("settingsAdultPinSet"))->isVisible(), !outcome.hasPin);
        QCOMPARE(item(QStringLiteral("settingsAdultPinChange"))->isVisible(), outcome.hasPin);
        QCOMPARE(item(QStringLiteral("settingsAdultPinRemove"))->isVisible(), outcome.hasPin);
    }

    // Removing the PIN turns "Ask for PIN at Start" off by itself.
    void removingThePinTurnsTheLaunchPinOff()
    {
        if (!startSettings())
            return;
        QCoro::waitFor(lock().setPin(kPin));
        lock().setPinAtLaunch(true);
        QTRY_VERIFY(checked(QStringLiteral("settingsAdultPinAtLaunch")));
        click(QStringLiteral("settingsAdultPinRemove"));
        answerPin(QStringLiteral("correct"));
        QTRY_VERIFY(!lock().hasPin());
        QTRY_VERIFY(!checked(QStringLiteral("settingsAdultPinAtLaunch")));
        QVERIFY(!item(QStringLiteral("settingsAdultPinAtLaunch"))->isEnabled());
        QVERIFY(!file().value(QStringLiteral("adultPinAtLaunch")).toBool(true));
        QTRY_VERIFY(shownItem(QStringLiteral("appToast")));
    }
};

ZELVO_TEST_MAIN(SettingsAdultTest)

#include "tst_settingsadult.moc"
} // namespace tst_settingsadult
