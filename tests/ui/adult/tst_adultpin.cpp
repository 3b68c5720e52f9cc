// The adult PIN dialogs and the launch gate layer under Xvfb with real key
// and mouse input, over the process-wide adult lock wired to memory storage,
// loaded settings and a clock the test moves.
#include "support/testmain.h"
#include "ui/viewtestkit.h"
#include "data/settings/settingsstore.h"
#include "features/adult/adultlock.h"
#include "core/pbkdf2.h"
#include "player/slots/openplaybacks.h"
#include "support/testenv.h"

#include <QCoroTask>
#include <QGuiApplication>
#include <QQmlContext>
#include <QQmlExpression>
#include <QRegularExpression>
#include <QtConcurrent>

#include <memory>

// Its own namespace: the files of a test folder compile together.
namespace tst_adultpin {

using namespace zelvo;

namespace {

const QString kPin = QStringLiteral("1234");
constexpr int kPasswordEcho = 2; // TextInput.Password
// Serves as the address of the M3U account and as the proof typed in the forgotten-PIN tests,
// which pass because the two are equal.
const QString kLink = QStringLiteral("http://p.example/get.php?username=u&password=secret");

// The id root is what the scripts passed to run() refer to. answer() collects each callback value
// in order, so a test can tell no answer from one and one from two. A new array is assigned each
// time because changing a var array in place sends no change signal.
const QByteArray kDialogWindow = R"(
import QtQuick
import QtQuick.Controls
import Zelvo.Kit
import Zelvo.Adult
ApplicationWindow {
    id: root
    width: 900; height: 700; visible: true
    property var answers: []
    function answer(value) { answers = answers.concat([value]) }
}
)";

// The layer over an application page that counts how often it is built.
const QByteArray kGateWindow = R"(
import QtQuick
import QtQuick.Controls
import Zelvo.Kit
import Zelvo.Adult
ApplicationWindow {
    id: root
    width: 900; height: 700; visible: true
    property int builds: 0
    property var answers: []
    function answer(value) { answers = answers.concat([value]) }
    AdultGateLayer {
        anchors.fill: parent
        FocusScope {
            objectName: "appPage"
            Component.onCompleted: root.builds++
            TextField { objectName: "appField"; x: 40; y: 40; width: 200 }
        }
    }
}
)";

// Stands in for a player: it reports whether it plays adult content and counts how often the gate
// asked it to pause.
struct FakePlayback : OpenPlayback {
    explicit FakePlayback(bool adult) : adult(adult) {}
    bool closeNow(bool) override { return false; }
    bool playsAdult() const override { return adult; }
    void pauseForGate() override { ++pauses; }
    bool adult;
    int pauses = 0;
};

Profile m3uAccount(const QString &id = QStringLiteral("m1"), const QString &name = QStringLiteral("Home"))
{
    // An M3U account has its link in the address place and neither user name nor password, so the
    // link is the one thing it can offer as proof.
    return Profile(id, name, kLink, {}, {}, ProfileKind::m3u);
}

// An empty password makes an account that is saved but has nothing to prove ownership with, as
// forgotWithoutAProof() needs.
Profile xtreamAccount(const QString &password)
{
    return Profile(QStringLiteral("x1"), QStringLiteral("Server"), QStringLiteral("http://x.example"),
                   QStringLiteral("u"), password);
}

// An item with a text property of that value, anywhere in the window.
QQuickItem *findText(QQuickItem *from, const QString &text)
{
    if (!from)
        return nullptr;
    // Depth first, the item itself before its children, and the match must be exact. An item
    // without a text property reads as an empty string, so an empty search text would match nearly
    // anything.
    if (from->isVisible() && from->property("text").toString() == text)
        return from;
    const auto children = from->childItems();
    for (QQuickItem *child : children) {
        if (QQuickItem *found = findText(child, text))
            return found;
    }
    return nullptr;
}

} // namespace

// The lock is one object for the whole process while its storage, settings and accounts belong to
// this class. init() therefore builds everything anew and cleanup() takes it apart in a fixed
// order, so no case sees the PIN, failures or gate of the one before.
class AdultPinTest : public QObject {
    Q_OBJECT

    std::unique_ptr<test::SupportDir> _dir;
    std::unique_ptr<SettingsStore> _settings;
    std::unique_ptr<MemorySecureStorage> _storage;
    std::unique_ptr<test::QmlHarness> _qml;
    // The lock's time in milliseconds. It stands still unless a test adds to it, which makes the
    // countdown texts exact.
    qint64 _now = 1'000'000'000;
    // Counts calls of the hasher, which shows whether a typed PIN got as far as the lock or was
    // turned down by the dialog.
    int _hashes = 0;
    // Empty means no account is open; the forgotten-PIN text then speaks of the saved accounts in
    // general.
    std::optional<Profile> _open;
    QList<Profile> _saved;
    CatalogPtr _catalog;

    AdultLock &lock() { return AdultLock::instance(); }

    // Connects the lock to this object. The lambdas read the members when they are called, so a
    // test may change the clock, accounts or catalogue afterwards without wiring again.
    void wireLock()
    {
        AdultLock &lock = this->lock();
        // A plain pointer: the storage must outlive the lock's use of it, which is why cleanup()
        // resets the lock first.
        lock.setStorage(_storage.get());
        lock.setClock([this] { return _now; });
        // The count goes up at once on the calling side, then the real PBKDF2 runs on a pool
        // thread. Results therefore arrive later, and tests retry their checks after Enter.
        lock.setHasher([this](QString pin, QString salt, int rounds) {
            ++_hashes;
            return QtConcurrent::run(&pbkdf2Hex, std::move(pin), std::move(salt), rounds);
        });
        AdultLockHooks hooks;
        hooks.settings = [this] { return _settings.get(); };
        hooks.openAccount = [this] { return _open; };
        hooks.savedAccounts = [this] { return _saved; };
        // A test that sets no catalogue gets the empty one, so the lock is never handed a null
        // pointer.
        hooks.catalog = [this] { return _catalog ? _catalog : Catalog::empty(); };
        lock.setHooks(std::move(hooks));
        lock.watchApp();
    }

    // A PIN set; atLaunch raises the gate as a start-up would.
    void setPin(bool atLaunch = false)
    {
        // The PIN is stored before the launch setting is turned on, and load() then runs once more
        // with both present, which is what raises the gate.
        QCoro::waitFor(lock().setPin(kPin));
        QVERIFY(lock().hasPin());
        if (atLaunch) {
            lock().setPinAtLaunch(true);
            QCoro::waitFor(lock().load());
            QVERIFY(lock().gateRaised());
        }
        // Reset after the PIN is in place, so later counts cover just what the test itself types.
        _hashes = 0;
    }

    // The other way to the gate: the application was hidden for longer than the limit. It needs a
    // PIN from setPin() beforehand, and the launch setting is turned on here.
    void raiseGateAfterTimeAway()
    {
        lock().setPinAtLaunch(true);
        lock().appHidden();
        // One second past the limit, so the result does not hang on whether the limit itself
        // counts. No real time passes.
        _now += AdultLock::kAwayMs + 1000;
        lock().appShown();
        QVERIFY(lock().gateRaised());
    }

    // A catalogue with one adult and one ordinary movie.
    void useCatalog()
    {
        auto catalog = std::make_shared<Catalog>();
        for (const auto &[id, name] : {std::pair{"1", "18+ Movies"}, std::pair{"2", "Action"}}) {
            Category category;
            category.id = QLatin1String(id);
            category.name = QLatin1String(name);
            catalog->movieCategories.append(category);
        }
        // Adult content is marked by category id in this set. Category "1" is in it and "2" is
        // not, so movie:1 is guarded and movie:2 is ordinary.
        catalog->adultIds.insert(Section::movies, {QStringLiteral("1")});
        // The key has the form "movie:1", the same text the scripts hand to adultGate(). The
        // category list is what ties a movie to the adult set.
        const auto movie = [&](const QString &id, const QString &category) {
            auto item = std::make_shared<Movie>();
            item->section = Section::movies;
            item->key = QStringLiteral("movie:") + id;
            item->categoryIds = {category};
            catalog->byKey.insert(item->key, item);
        };
        movie(QStringLiteral("1"), QStringLiteral("1"));
        movie(QStringLiteral("2"), QStringLiteral("2"));
        _catalog = catalog;
        // Adult content is switched on here, so a test that wants it hidden has to set that after
        // this call.
        _settings->setShowAdult(true);
    }

    QQuickWindow *window() const { return _qml->window(); }
    QQuickItem *item(const QString &name) const { return _qml->item(name); }
    // Null for an item that is missing and for one that is hidden, so a negated check accepts
    // either. Tests that need the item to be gone use item() instead.
    QQuickItem *shownItem(const QString &name) const
    {
        QQuickItem *found = item(name);
        return found && found->isVisible() ? found : nullptr;
    }

    QVariant run(const QString &js)
    {
        QObject *root = window();
        if (!root)
            return {};
        // Evaluated in the context of the loaded window, so root and the imported modules can be
        // used in the script. An error is printed with its text, and the caller gets whatever
        // value came back.
        QQmlExpression expression(qmlContext(root), root, js);
        const QVariant value = expression.evaluate();
        if (expression.hasError())
            qCritical().noquote() << expression.error().toString();
        return value;
    }
    QVariantList answers() { return window()->property("answers").toList(); }

    void loadDialogs()
    {
        QVERIFY(_qml->load(kDialogWindow));
        // Typed keys and focus checks need an active window, so nothing else is done before the
        // activation has come through.
        window()->requestActivate();
        QVERIFY(QTest::qWaitForWindowActive(window()));
    }

    // The PIN dialog opened through askAdultPin, its field focused.
    void openPin(bool unlock = true)
    {
        // The flag is pasted into the script as the word true or false. The callback is
        // root.answer, so the outcome lands in answers().
        run(QStringLiteral("AdultPin.askAdultPin(root.contentItem, 'Prompt', %1, root.answer)")
                .arg(unlock ? QStringLiteral("true") : QStringLiteral("false")));
        QTRY_VERIFY(shownItem(QStringLiteral("adultPinField")));
        // Being visible is not enough: keys typed before the field has focus would go elsewhere.
        QTRY_VERIFY(item(QStringLiteral("adultPinField"))->hasActiveFocus());
    }

    void type(const QString &text)
    {
        for (const QChar c : text)
            QTest::keyClick(window(), c.toLatin1());
    }
    void enter() { QTest::keyClick(window(), Qt::Key_Return); }
    void click(const QString &name)
    {
        QQuickItem *target = shownItem(name);
        QVERIFY2(target, qPrintable(name));
        _qml->click(target);
    }
    QString pinError() const
    {
        // Empty both when the line does not exist and when it is hidden, so comparing with an
        // empty string means that no error is shown.
        QQuickItem *line = item(QStringLiteral("adultPinFieldError"));
        return line && line->isVisible() ? line->property("text").toString() : QString();
    }
    // The item must exist, since it is used without a null check.
    bool enabled(const QString &name) const { return item(name)->isEnabled(); }

    // A refused PIN clears the field.
    void wrongPin()
    {
        QQuickItem *field = item(QStringLiteral("adultPinField"));
        type(QStringLiteral("9999"));
        // Shows that the digits really went in. Otherwise the later wait for an empty field would
        // also pass if nothing had been typed.
        QCOMPARE(field->property("text").toString(), QStringLiteral("9999"));
        enter();
        // Hashing runs on another thread, so the cleared field is the sign that the answer has
        // arrived.
        QTRY_COMPARE(field->property("text").toString(), QString());
    }

private Q_SLOTS:
    void initTestCase()
    {
        const QString missing = test::missingDisplay();
        if (!missing.isEmpty())
            QFAIL(qPrintable(missing));
    }

    void init()
    {
        // Any warning fails the case, QML binding errors included. Qt Test drops the pattern after
        // each test function, so it is set in init() and not once for the class.
        QTest::failOnWarning(QRegularExpression(QStringLiteral(".*")));
        _dir = std::make_unique<test::SupportDir>();
        _settings = std::make_unique<SettingsStore>(_dir->file(QStringLiteral("settings.json")));
        QCoro::waitFor(_settings->load());
        _storage = std::make_unique<MemorySecureStorage>();
        _now = 1'000'000'000;
        _hashes = 0;
        _open.reset();
        _saved.clear();
        _catalog.reset();
        // The old lock goes before the new one is wired, and storage and settings already exist by
        // then because wireLock() hands them over. The view comes last, as it works on the wired
        // lock.
        AdultLock::resetInstanceForTest();
        wireLock();
        _qml = std::make_unique<test::QmlHarness>();
    }

    void cleanup()
    {
        // The view goes first because its items use the lock, then the lock because it points at
        // the storage, and the settings and their folder after both.
        _qml.reset();
        OpenPlaybacks::resetForTest();
        AdultLock::resetInstanceForTest();
        _storage.reset();
        // A pending write must land before its folder goes.
        QCoro::waitFor(_settings->flush());
        _settings.reset();
        _dir.reset();
    }

    // Each row has a different reason for not asking: no PIN, adult content hidden, already
    // unlocked, or an item outside the adult categories. In all of them the callback gets true.
    void answersAtOnceWithoutAGuard_data()
    {
        QTest::addColumn<bool>("pin");
        QTest::addColumn<bool>("unlocked");
        QTest::addColumn<bool>("showAdult");
        QTest::addColumn<QString>("call");
        const QString ask = QStringLiteral("AdultPin.askAdultPin(root.contentItem, 'P', %1, root.answer)");
        const QString item = QStringLiteral("AdultPin.adultGate(root.contentItem, '%1', root.answer)");
        const QString category =
            QStringLiteral("AdultPin.adultCategoryGate(root.contentItem, 'movie', '1', root.answer)");
        QTest::newRow("no PIN, unlock") << false << false << true << ask.arg(QStringLiteral("true"));
        QTest::newRow("no PIN, confirm only") << false << false << true << ask.arg(QStringLiteral("false"));
        QTest::newRow("adult hidden: item") << true << false << false << item.arg(QStringLiteral("movie:1"));
        QTest::newRow("adult hidden: category") << true << false << false << category;
        QTest::newRow("unlocked: item") << true << true << true << item.arg(QStringLiteral("movie:1"));
        QTest::newRow("unlocked: category") << true << true << true << category;
        QTest::newRow("ordinary item") << true << false << true << item.arg(QStringLiteral("movie:2"));
    }

    void answersAtOnceWithoutAGuard()
    {
        QFETCH(bool, pin);
        QFETCH(bool, unlocked);
        QFETCH(bool, showAdult);
        QFETCH(QString, call);
        useCatalog();
        // Comes after useCatalog(), which has just switched adult content on; the other way round
        // the hidden rows would test nothing.
        _settings->setShowAdult(showAdult);
        if (pin)
            setPin();
        // The true argument makes a right PIN unlock the lock as well as confirm it, so the
        // unlocked rows start without a prompt.
        if (unlocked)
            QCOMPARE(QCoro::waitFor(lock().check(kPin, true)), PinCheck::ok);
        loadDialogs();
        run(call);
        // Compared without a retry: the callback must have run by the time the script returns, and
        // exactly once.
        QCOMPARE(answers(), QVariantList{true});
        // Leaves time for a dialog that opens late, which the check after the script alone would
        // miss.
        QTest::qWait(50);
        QVERIFY(!item(QStringLiteral("adultPinField")));
    }

    void guardedItemAndCategoryAsk_data()
    {
        QTest::addColumn<QString>("call");
        QTest::newRow("item") << QStringLiteral("AdultPin.adultGate(root.contentItem, 'movie:1', root.answer)");
        QTest::newRow("category")
            << QStringLiteral("AdultPin.adultCategoryGate(root.contentItem, 'movie', '1', root.answer)");
    }

    void guardedItemAndCategoryAsk()
    {
        QFETCH(QString, call);
        useCatalog();
        // The PIN is set but never checked, so the lock is still closed and movie:1 is really
        // guarded.
        setPin();
        loadDialogs();
        run(call);
        QTRY_VERIFY(shownItem(QStringLiteral("adultPinField")));
        QVERIFY(findText(window()->contentItem(), QStringLiteral("Enter the PIN for adult content.")));
        // The dialog is up and nothing has been answered, so the caller cannot go on before the
        // PIN is in.
        QVERIFY(answers().isEmpty());
        QTRY_VERIFY(item(QStringLiteral("adultPinField"))->hasActiveFocus());
        type(kPin);
        enter();
        QTRY_COMPARE(answers(), QVariantList{true});
        // Passing a gate also unlocks the lock, so it is more than a yes for this one item.
        QVERIFY(lock().unlocked());
        QTRY_VERIFY(!item(QStringLiteral("adultPinField")));
    }

    void pinFieldAndWrongPins()
    {
        setPin();
        loadDialogs();
        openPin();
        QQuickItem *field = item(QStringLiteral("adultPinField"));
        QCOMPARE(field->property("echoMode").toInt(), kPasswordEcho);
        // Letters and a sixth digit cannot be typed.
        type(QStringLiteral("12a3456"));
        // From 12a3456 the letter is dropped, 1 to 5 are taken and the 6 no longer fits, which
        // leaves 12345.
        QCOMPARE(field->property("text").toString(), QStringLiteral("12345"));
        // Select all and delete, so the next digits start from an empty field.
        QTest::keyClick(window(), Qt::Key_A, Qt::ControlModifier);
        QTest::keyClick(window(), Qt::Key_Backspace);
        // Three digits never reach the lock.
        type(QStringLiteral("123"));
        click(QStringLiteral("adultPinOk"));
        QCOMPARE(pinError(), QStringLiteral("The PIN must be 4 or 5 digits"));
        // The length is checked in the dialog, so a short PIN costs no hash and cannot use up one
        // of the tries.
        QCOMPARE(_hashes, 0);
        // The press on OK may have moved the focus, so the field is clicked before more keys are
        // sent.
        _qml->click(field);
        QTest::keyClick(window(), Qt::Key_A, Qt::ControlModifier);
        QTest::keyClick(window(), Qt::Key_Backspace);
        wrongPin();
        QCOMPARE(pinError(), QStringLiteral("Wrong PIN"));
        QCOMPARE(field->property("text").toString(), QString());
        // 9999 has a valid length, so it did reach the lock, and it was hashed once.
        QCOMPARE(_hashes, 1);
        QVERIFY(answers().isEmpty());
    }

    void fiveWrongPinsWaitAndComeBack()
    {
        setPin();
        loadDialogs();
        openPin();
        // One try fewer than the limit, each through wrongPin(). With the limit at 5 that is four
        // here and the last one below, which gives the five hashes checked later.
        for (int i = 0; i < AdultLock::kMaxFailures - 1; ++i) {
            wrongPin();
            // The field has to get its focus back after a refusal, or the next 9999 would not
            // arrive.
            QTRY_VERIFY(item(QStringLiteral("adultPinField"))->hasActiveFocus());
        }
        // Typed by hand and not through wrongPin(), because this try ends in the countdown and a
        // disabled field.
        type(QStringLiteral("9999"));
        enter();
        // The fifth answer already counts down from 30 s.
        const QString full = QStringLiteral("Too many wrong tries. Try again in 30 s.");
        QTRY_COMPARE(pinError(), full);
        QVERIFY(!enabled(QStringLiteral("adultPinOk")));
        QVERIFY(!enabled(QStringLiteral("adultPinField")));
        QCOMPARE(_hashes, 5);

        // A dialog opened during the wait shows it at once.
        QTest::keyClick(window(), Qt::Key_Escape);
        // Closing with Escape counts as not passed. The wait belongs to the lock and not to the
        // dialog, so it goes on after the dialog is gone.
        QTRY_COMPARE(answers(), QVariantList{false});
        QTRY_VERIFY(!item(QStringLiteral("adultPinField")));
        run(QStringLiteral("AdultPin.askAdultPin(root.contentItem, 'Prompt', true, root.answer)"));
        QTRY_VERIFY(shownItem(QStringLiteral("adultPinField")));
        // No retry here: the new dialog must show the wait from the start, and still the full 30 s
        // because the clock has not moved.
        QCOMPARE(pinError(), full);
        QVERIFY(!enabled(QStringLiteral("adultPinOk")));

        // The countdown advances, and the controls come back when it ends.
        _now += 28'500;
        QTRY_COMPARE(pinError(), QStringLiteral("Too many wrong tries. Try again in 2 s."));
        QVERIFY(!enabled(QStringLiteral("adultPinOk")));
        // 28,500 and 1,500 ms make exactly 30 s, and at that point the wait is already over.
        _now += 1'500;
        QTRY_VERIFY(enabled(QStringLiteral("adultPinOk")));
        QVERIFY(enabled(QStringLiteral("adultPinField")));
        QCOMPARE(pinError(), QString());
        QTRY_VERIFY(item(QStringLiteral("adultPinField"))->hasActiveFocus());
        type(kPin);
        click(QStringLiteral("adultPinOk"));
        // The list runs across both dialogs: false from the one closed with Escape, true from the
        // one that took the PIN.
        QTRY_COMPARE(answers(), (QVariantList{false, true}));
    }

    void pinDialogAnswers_data()
    {
        QTest::addColumn<bool>("unlock");
        QTest::addColumn<QString>("how"); // "pin", "cancel", "outside"
        QTest::addColumn<bool>("passed");
        QTest::newRow("right PIN unlocks") << true << "pin" << true;
        QTest::newRow("right PIN, confirm only") << false << "pin" << true;
        QTest::newRow("cancel") << true << "cancel" << false;
        QTest::newRow("press outside") << true << "outside" << false;
    }

    void pinDialogAnswers()
    {
        QFETCH(bool, unlock);
        QFETCH(QString, how);
        QFETCH(bool, passed);
        setPin();
        loadDialogs();
        openPin(unlock);
        if (how == QLatin1String("pin")) {
            type(kPin);
            click(QStringLiteral("adultPinOk"));
        } else if (how == QLatin1String("cancel")) {
            click(QStringLiteral("adultPinCancel"));
        } else {
            // A point near the window's corner, which the dialog does not cover, so the press
            // lands outside it.
            QTest::mouseClick(window(), Qt::LeftButton, {}, QPoint(5, 5));
        }
        QTRY_COMPARE(answers(), QVariantList{passed});
        QTRY_VERIFY(!item(QStringLiteral("adultPinField")));
        // A right PIN given just to confirm answers true but leaves the lock closed. It opens when
        // the PIN was right and unlocking was asked for.
        QCOMPARE(lock().unlocked(), passed && unlock);
    }

    void newPinRules_data()
    {
        QTest::addColumn<QString>("first");
        QTest::addColumn<QString>("second");
        QTest::addColumn<QString>("firstError");
        QTest::addColumn<QString>("secondError");
        const QString form = QStringLiteral("The PIN must be 4 or 5 digits");
        // Both entries are alike, so the length is the one thing wrong and the second line stays
        // empty.
        QTest::newRow("too short") << "123" << "123" << form << QString();
        QTest::newRow("empty") << QString() << "1234" << form << QString();
        // Both are valid on their own, 4 and 5 digits, so the error belongs to the repeated field.
        QTest::newRow("different") << "1234" << "12345" << QString() << "The two PINs don't match";
        QTest::newRow("alike, four") << "4321" << "4321" << QString() << QString();
        QTest::newRow("alike, five") << "54321" << "54321" << QString() << QString();
    }

    void newPinRules()
    {
        QFETCH(QString, first);
        QFETCH(QString, second);
        QFETCH(QString, firstError);
        QFETCH(QString, secondError);
        loadDialogs();
        run(QStringLiteral("AdultPin.askNewAdultPin(root.contentItem, root.answer)"));
        QTRY_VERIFY(shownItem(QStringLiteral("adultPinNew")));
        QTRY_VERIFY(item(QStringLiteral("adultPinNew"))->hasActiveFocus());
        type(first);
        _qml->click(item(QStringLiteral("adultPinRepeat")));
        type(second);
        click(QStringLiteral("adultPinSave"));
        // Empty for a missing or hidden line, so the rows can say "no error" with an empty string.
        const auto error = [this](const char *name) {
            QQuickItem *line = item(QLatin1String(name));
            return line && line->isVisible() ? line->property("text").toString() : QString();
        };
        if (firstError.isEmpty() && secondError.isEmpty()) {
            // This dialog answers with the chosen PIN as text, unlike askAdultPin, which answers
            // true or false.
            QTRY_COMPARE(answers(), QVariantList{first});
            QTRY_VERIFY(!item(QStringLiteral("adultPinNew")));
            QVERIFY(!lock().hasPin()); // storing it is the caller's
            return;
        }
        QCOMPARE(error("adultPinNewError"), firstError);
        QCOMPARE(error("adultPinRepeatError"), secondError);
        // A refused pair keeps the dialog open and sends no answer, so the user can correct it.
        QVERIFY(answers().isEmpty());
        QTest::keyClick(window(), Qt::Key_Escape);
        // Closing without a PIN answers with an empty string, which a caller can tell from any
        // valid PIN of 4 or 5 digits.
        QTRY_COMPARE(answers(), QVariantList{QString()});
    }

    // The wording depends on two things: an open account is named while saved ones are not, and
    // the link is mentioned as soon as one of the accounts is an M3U one.
    void forgotWithAnAccountProof_data()
    {
        QTest::addColumn<QList<Profile>>("saved");
        QTest::addColumn<bool>("openFirst");
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("label");
        QTest::addColumn<QString>("wrongError");
        QTest::addColumn<QString>("proof");
        QTest::newRow("the open M3U account")
            << QList<Profile>{m3uAccount()} << true
            << "To remove the PIN, enter the M3U link of the IPTV account Home."
            << "Password or M3U link" << "Wrong password or link" << kLink;
        // With both kinds saved and none open, the proof of either will do; this row uses the
        // password of the first.
        QTest::newRow("password and M3U accounts")
            << QList<Profile>{xtreamAccount(QStringLiteral("pw1")), m3uAccount()} << false
            << "To remove the PIN, enter the password or the M3U link of one of your saved IPTV accounts."
            << "Password or M3U link" << "Wrong password or link" << "pw1";
        QTest::newRow("the open password account")
            << QList<Profile>{xtreamAccount(QStringLiteral("pw1"))} << true
            << "To remove the PIN, enter the password of the IPTV account Server."
            << "IPTV account password" << "Wrong password" << "pw1";
        QTest::newRow("password accounts")
            << QList<Profile>{xtreamAccount(QStringLiteral("pw1"))} << false
            << "To remove the PIN, enter the password of one of your saved IPTV accounts."
            << "IPTV account password" << "Wrong password" << "pw1";
    }

    void forgotWithAnAccountProof()
    {
        QFETCH(QList<Profile>, saved);
        QFETCH(bool, openFirst);
        QFETCH(QString, message);
        QFETCH(QString, label);
        QFETCH(QString, wrongError);
        QFETCH(QString, proof);
        _saved = saved;
        // The open account is one of the saved ones, as in the application. Without it the lock
        // sees none as open.
        if (openFirst)
            _open = saved.first();
        setPin();
        loadDialogs();
        openPin();
        click(QStringLiteral("adultPinForgot"));
        QTRY_VERIFY(shownItem(QStringLiteral("adultForgotField")));
        QQuickItem *field = item(QStringLiteral("adultForgotField"));
        QVERIFY(findText(window()->contentItem(), message));
        QVERIFY(findText(window()->contentItem(), label));
        QTRY_VERIFY(field->hasActiveFocus());

        // Whatever is typed, a link included, never shows in clear.
        type(QStringLiteral("http://wrong.example/x"));
        QCOMPARE(field->property("echoMode").toInt(), kPasswordEcho);
        enter();
        QTRY_COMPARE(item(QStringLiteral("adultForgotFieldError"))->property("text").toString(), wrongError);
        // A wrong proof changes nothing: the PIN is still set and the dialog still takes input.
        QVERIFY(lock().hasPin());

        // Selects the wrong text so that the first typed character of the proof replaces it.
        QTest::keyClick(window(), Qt::Key_A, Qt::ControlModifier);
        type(proof);
        QCOMPARE(field->property("echoMode").toInt(), kPasswordEcho);
        click(QStringLiteral("adultForgotOk"));
        // The PIN must be gone from the lock itself; the dialogs closing would not show that.
        QTRY_VERIFY(!lock().hasPin());
        // The PIN dialog closes as passed and says the PIN is gone.
        QTRY_COMPARE(answers(), QVariantList{true});
        QTRY_VERIFY(findText(window()->contentItem(), QStringLiteral("PIN removed")));
        QTRY_VERIFY(!item(QStringLiteral("adultForgotField")));
        QVERIFY(!item(QStringLiteral("adultPinField")));
    }

    void forgotWithoutAProof()
    {
        // Accounts are saved but none has a password or a link: only a note.
        _saved = {xtreamAccount(QString())};
        setPin();
        loadDialogs();
        openPin();
        click(QStringLiteral("adultPinForgot"));
        QTRY_VERIFY(shownItem(QStringLiteral("adultForgotInfoOk")));
        // Neither a field nor a reset button is offered. Saved accounts exist, so the PIN may not
        // simply be dropped, and there is nothing to compare a typed proof with.
        QVERIFY(!item(QStringLiteral("adultForgotField")));
        QVERIFY(!shownItem(QStringLiteral("adultForgotReset")));
        click(QStringLiteral("adultForgotInfoOk"));
        QTRY_VERIFY(!item(QStringLiteral("adultForgotInfoOk")));
        QVERIFY(lock().hasPin());
        // The note closes alone. The PIN dialog below is still open and unanswered, so the same
        // dialog is used for the second half.
        QVERIFY(shownItem(QStringLiteral("adultPinField")));
        QVERIFY(answers().isEmpty());

        // No account at all: the PIN can go, and adult content is hidden.
        _saved.clear();
        // Switched on first, or the later check that the reset hides adult content would pass
        // without it.
        _settings->setShowAdult(true);
        click(QStringLiteral("adultPinForgot"));
        QTRY_VERIFY(shownItem(QStringLiteral("adultForgotReset")));
        click(QStringLiteral("adultForgotReset"));
        QTRY_VERIFY(!lock().hasPin());
        QVERIFY(!_settings->showAdult());
        // Here the caller gets false, while a proved removal answers true: nobody has shown a
        // right to the content, and it is hidden now.
        QTRY_COMPARE(answers(), QVariantList{false});
        QTRY_VERIFY(findText(window()->contentItem(), QStringLiteral("PIN removed")));
    }

    void gateAtLaunchBuildsNothingUntilTheRightPin()
    {
        // The gate is raised before the window loads, so the page must be held back from the very
        // first frame.
        setPin(true);
        QVERIFY(_qml->load(kGateWindow));
        window()->requestActivate();
        QVERIFY(QTest::qWaitForWindowActive(window()));
        QVERIFY(shownItem(QStringLiteral("adultGate")));
        QVERIFY(findText(window()->contentItem(), QStringLiteral("Enter the PIN to open Zelvo Player.")));
        // There is nothing to go back to at launch, so the gate offers no way out without the PIN.
        QVERIFY(!shownItem(QStringLiteral("adultPinCancel")));
        QVERIFY(shownItem(QStringLiteral("adultPinLogo")));
        QTRY_VERIFY(item(QStringLiteral("adultPinField"))->hasActiveFocus());
        wrongPin();
        QCOMPARE(pinError(), QStringLiteral("Wrong PIN"));
        // The counter shows that the page was never created, which a hidden page would not.
        QCOMPARE(window()->property("builds").toInt(), 0);
        QVERIFY(!item(QStringLiteral("appPage")));

        QTRY_VERIFY(item(QStringLiteral("adultPinField"))->hasActiveFocus());
        type(kPin);
        enter();
        QTRY_VERIFY(!item(QStringLiteral("adultGate")));
        QVERIFY(!lock().gateRaised());
        // Passing the launch gate also unlocks adult content, so the same PIN is not asked for
        // twice.
        QVERIFY(lock().unlocked());
        QVERIFY(shownItem(QStringLiteral("appPage")));
        QCOMPARE(window()->property("builds").toInt(), 1);
    }

    void gateRisingOverTheAppPausesAdultPlayers()
    {
        // No gate at launch this time: the page has to be built and in use before the gate rises
        // over it.
        setPin();
        QVERIFY(_qml->load(kGateWindow));
        window()->requestActivate();
        QVERIFY(QTest::qWaitForWindowActive(window()));
        QQuickItem *page = shownItem(QStringLiteral("appPage"));
        QVERIFY(page);
        QQuickItem *field = item(QStringLiteral("appField"));
        _qml->click(field);
        // The field must hold the keys now, because the end of the test checks that they come back
        // to it.
        QVERIFY(field->hasActiveFocus());
        FakePlayback adult(true), plain(false);
        // The list gets plain pointers to objects on this stack, so both are taken out again
        // before the function ends.
        OpenPlaybacks::add(&adult);
        OpenPlaybacks::add(&plain);

        raiseGateAfterTimeAway();
        // Checked without a retry: pausing happens while the gate is being raised, not at some
        // later frame.
        QCOMPARE(adult.pauses, 1);
        QCOMPARE(plain.pauses, 0);
        QTRY_VERIFY(shownItem(QStringLiteral("adultGate")));
        // The application stays, hidden and out of reach of the keys.
        QCOMPARE(item(QStringLiteral("appPage")), page);
        QVERIFY(!page->isVisible());
        QVERIFY(!field->hasActiveFocus());
        QTRY_VERIFY(item(QStringLiteral("adultPinField"))->hasActiveFocus());

        type(kPin);
        enter();
        QTRY_VERIFY(!item(QStringLiteral("adultGate")));
        QVERIFY(page->isVisible());
        // Still one build: whatever the user had open or typed in the page survives the gate.
        QCOMPARE(window()->property("builds").toInt(), 1);
        // The field that had the keys has them again; the players stay paused.
        QTRY_VERIFY(field->hasActiveFocus());
        // One pause in all, so lowering the gate did not ask for another.
        QCOMPARE(adult.pauses, 1);
        OpenPlaybacks::remove(&adult);
        OpenPlaybacks::remove(&plain);
    }

    void gateRisingClosesTheApplicationsPopups()
    {
        setPin();
        QVERIFY(_qml->load(kGateWindow));
        window()->requestActivate();
        QVERIFY(QTest::qWaitForWindowActive(window()));
        // An ordinary question of the application, not one of the adult dialogs, with its outcome
        // sent to the same list of answers.
        run(QStringLiteral("AppDialogs.confirm(root.contentItem, 'Remove account?', 'It goes.', '', '', false, root.answer)"));
        QTRY_VERIFY(findText(window()->contentItem(), QStringLiteral("Remove account?")));

        raiseGateAfterTimeAway();
        // Cancelled, as a press outside would; the gate alone is left.
        QTRY_COMPARE(answers(), QVariantList{false});
        QTRY_VERIFY(!findText(window()->contentItem(), QStringLiteral("Remove account?")));
        QVERIFY(shownItem(QStringLiteral("adultGate")));
        QTRY_VERIFY(item(QStringLiteral("adultPinField"))->hasActiveFocus());
    }

    void gateForgotRemovesThePin()
    {
        // Set before the PIN and the window, so that Forgot on the gate finds an account with a
        // link.
        _saved = {m3uAccount()};
        setPin(true);
        QVERIFY(_qml->load(kGateWindow));
        window()->requestActivate();
        QVERIFY(QTest::qWaitForWindowActive(window()));
        click(QStringLiteral("adultPinForgot"));
        QTRY_VERIFY(shownItem(QStringLiteral("adultForgotField")));
        QTRY_VERIFY(item(QStringLiteral("adultForgotField"))->hasActiveFocus());
        type(kLink);
        QCOMPARE(item(QStringLiteral("adultForgotField"))->property("echoMode").toInt(),
                 kPasswordEcho);
        enter();
        QTRY_VERIFY(!lock().hasPin());
        // Without a PIN the gate has no reason to stay, so it goes and the page is built without
        // any PIN being typed.
        QTRY_VERIFY(!item(QStringLiteral("adultGate")));
        QVERIFY(shownItem(QStringLiteral("appPage")));
        QTRY_VERIFY(findText(window()->contentItem(), QStringLiteral("PIN removed")));
    }
};

// A named function and not a plain main, with the application object made here: it must exist
// before prepareProcess() and outlive the test object. The result of qExec is the number of failed
// checks, so 0 means passed.
ZELVO_TEST_FUNCTION(tst_adultpin)(int argc, char **argv)
{
    QGuiApplication app(argc, argv);
    prepareProcess(app);
    AdultPinTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_adultpin.moc"
} // namespace tst_adultpin
