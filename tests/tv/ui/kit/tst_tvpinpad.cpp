// The PIN pad's state over the real adult lock: typing, sending, the
// length rule, wrong PINs and the wrong-try wait counted down on the
// test's clock, and answers that arrive after the pad went.
#include "support/testmain.h"
#include "app/entry.h"
#include "tv/ui/kit/pin/tvpinpadstate.h"
#include "tv/ui/kit/tvpinfixture.h"

#include <QGuiApplication>
#include <QCoroFuture>
#include <QPromise>
#include <QSignalSpy>

namespace tst_tvpinpad {

using namespace zelvo;

namespace {

const QString kPin = QStringLiteral("2468");

// A hook that records what it was given and accepts it.
struct Recorder {
    QStringList pins;
    TvPinPadState::PinHook hook()
    {
        return [this](QString pin) { return take(std::move(pin)); };
    }
    QCoro::Task<std::optional<QString>> take(QString pin)
    {
        pins.append(pin);
        co_return std::nullopt;
    }
};

// A hook whose answer (a refusal) waits until the test releases it.
struct Held {
    Held() { release.start(); }
    QPromise<void> release;
    TvPinPadState::PinHook hook()
    {
        return [this](QString) { return answerWhen(release.future()); };
    }
    static QCoro::Task<std::optional<QString>> answerWhen(QFuture<void> released)
    {
        co_await released;
        co_return QStringLiteral("Wrong PIN");
    }
};

void typeAll(TvPinPadState &pad, const QString &digits, bool fromKey = true)
{
    for (const QChar c : digits)
        pad.type(c.digitValue(), fromKey);
}

} // namespace

class TvPinPadTest : public QObject {
    Q_OBJECT

    std::unique_ptr<test::TvPinFixture> _f;

    // A pad that checks the stored PIN, as the prompt and the launch page do.
    std::unique_ptr<TvPinPadState> checkingPad(bool isGate = false)
    {
        auto pad = std::make_unique<TvPinPadState>();
        pad->setChecksStoredPin(true);
        pad->setIsGate(isGate);
        pad->checkStoredPin(true);
        return pad;
    }

    // Sends a wrong PIN and waits for its answer.
    void wrong(TvPinPadState &pad)
    {
        typeAll(pad, QStringLiteral("1357"));
        pad.send();
        // The hash may be ready before the check awaits it: then it answers at once.
        QTRY_VERIFY(!pad.busy());
        QCOMPARE(pad.count(), 0);
    }

private Q_SLOTS:
    void init() { _f = std::make_unique<test::TvPinFixture>(); }
    void cleanup() { _f.reset(); }

    void typingSendsAtTheFifthAndFocusesOkAfterFourFromTheRemote_data()
    {
        QTest::addColumn<bool>("fromKey");
        QTest::newRow("remote digit keys") << true;
        QTest::newRow("the pad's own keys") << false;
    }

    void typingSendsAtTheFifthAndFocusesOkAfterFourFromTheRemote()
    {
        QFETCH(bool, fromKey);
        Recorder recorder;
        TvPinPadState pad;
        pad.onPin = recorder.hook();
        QSignalSpy okFocus(&pad, &TvPinPadState::okFocusWanted);
        QSignalSpy accepted(&pad, &TvPinPadState::accepted);
        typeAll(pad, QStringLiteral("1234"), fromKey);
        QCOMPARE(pad.count(), 4);
        QCOMPARE(pad.dots(), 4);
        QCOMPARE(okFocus.size(), fromKey ? 1 : 0);
        QVERIFY(recorder.pins.isEmpty());
        pad.type(5, fromKey);
        QCOMPARE(recorder.pins, QStringList{QStringLiteral("12345")});
        QCOMPARE(pad.dots(), 5);
        // A sixth digit is never taken, and the pad closes with the five.
        pad.type(6, fromKey);
        QCOMPARE(pad.count(), 5);
        QTRY_COMPARE(accepted.size(), 1);
        QCOMPARE(accepted.first().first().toString(), QStringLiteral("12345"));
        QCOMPARE(recorder.pins.size(), 1);
    }

    void threeDigitsAreRefusedOnThePad()
    {
        _f->setPin(kPin);
        auto pad = checkingPad();
        typeAll(*pad, QStringLiteral("135"));
        pad->send();
        QCOMPARE(pad->message(), QStringLiteral("The PIN must be 4 or 5 digits"));
        QCOMPARE(pad->count(), 3);
        QVERIFY(!pad->busy());
        QCOMPARE(_f->hashes, 0);
        // Typing clears the message, deleting takes the last digit.
        pad->type(7);
        QCOMPARE(pad->message(), QString());
        pad->erase();
        pad->erase();
        QCOMPARE(pad->count(), 2);
    }

    void wrongPinsThenTheWaitCountsDown()
    {
        _f->setPin(kPin);
        auto pad = checkingPad();
        QSignalSpy accepted(pad.get(), &TvPinPadState::accepted);
        wrong(*pad);
        QCOMPARE(pad->message(), QStringLiteral("Wrong PIN"));
        QCOMPARE(_f->hashes, 1);
        for (int i = 1; i < AdultLock::kMaxFailures; ++i)
            wrong(*pad);
        QVERIFY(pad->waiting());
        QCOMPARE(pad->message(), QStringLiteral("Too many wrong tries. Try again in 30 s."));

        // Nothing is taken during the wait, and the line counts down each second.
        pad->type(2);
        pad->send();
        QCOMPARE(pad->count(), 0);
        QCOMPARE(_f->hashes, AdultLock::kMaxFailures);
        QSignalSpy ticks(pad.get(), &TvPinPadState::changed);
        _f->now += 1000;
        QVERIFY(ticks.wait(1500));
        QCOMPARE(pad->message(), QStringLiteral("Too many wrong tries. Try again in 29 s."));

        // A pad opened during the wait shows it at once; a new-PIN pad ignores it.
        auto late = checkingPad();
        QVERIFY(late->waiting());
        QCOMPARE(late->message(), QStringLiteral("Too many wrong tries. Try again in 29 s."));
        late->type(1);
        QCOMPARE(late->count(), 0);
        TvPinPadState newPin;
        QVERIFY(!newPin.waiting());
        newPin.type(1);
        QCOMPARE(newPin.count(), 1);

        // At the end the next tick gives the pad back.
        _f->now += 29'000;
        ticks.clear();
        QVERIFY(ticks.wait(1500));
        QVERIFY(!pad->waiting());
        typeAll(*pad, kPin);
        pad->send();
        QTRY_COMPARE(accepted.size(), 1);
        QCOMPARE(accepted.first().first().toString(), kPin);
        QVERIFY(_f->lock().unlocked());
    }

    void theLaunchPageStaysBusyAfterTheRightPin()
    {
        _f->setPin(kPin, true);
        QVERIFY(_f->lock().gateRaised());
        auto pad = checkingPad(true);
        QSignalSpy accepted(pad.get(), &TvPinPadState::accepted);
        typeAll(*pad, kPin);
        pad->send();
        QTRY_VERIFY(!_f->lock().gateRaised());
        QVERIFY(pad->busy());
        QTest::qWait(20);
        QVERIFY(accepted.isEmpty());
        // Busy: neither typing nor deleting.
        pad->erase();
        QCOMPARE(pad->count(), 4);
    }

    void anAnswerAfterThePadWentIsDropped()
    {
        Held held;
        TvPinPadState pad;
        pad.onPin = held.hook();
        QSignalSpy changed(&pad, &TvPinPadState::changed);
        typeAll(pad, QStringLiteral("1357"));
        pad.send();
        QVERIFY(pad.busy());
        pad.dispose();
        changed.clear();
        held.release.finish();
        QTest::qWait(50);
        QVERIFY(changed.isEmpty());
        QCOMPARE(pad.count(), 4);
    }
};

ZELVO_TEST_FUNCTION(tst_tvpinpad)(int argc, char **argv)
{
    QGuiApplication app(argc, argv);
    prepareProcess(app);
    TvPinPadTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_tvpinpad.moc"
} // namespace tst_tvpinpad
