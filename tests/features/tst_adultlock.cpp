// The adult PIN: its record, throttled checks, the launch gate and the
// re-lock after time away (in-memory storage with failures, moved clock).
#include "features/adultfixture.h"
#include "support/heldstorage.h"
#include "support/testmain.h"

#include <QCoroFuture>
#include <QJsonDocument>
#include <QSignalSpy>
#include <QTest>

// Its own namespace: the files of a test folder compile together.
namespace tst_adultlock {

using namespace zelvo;
using zelvo::test::AdultFixture;
using Status = SecureStorage::Status;

namespace {

const QString key = QString(AdultLock::storageKey);

// Turns the event loop until the answer is there, so a test reads as plain steps. By default a
// right PIN also unlocks; pass false to ask for the answer alone.
PinCheck checked(AdultFixture &f, const QString &pin, bool unlock = true)
{
    return QCoro::waitFor(f.lock.check(pin, unlock));
}

// A QVERIFY that fails in here marks the test as failed but returns from this helper only; the
// calling test runs on.
void setPin(AdultFixture &f, const QString &pin)
{
    std::optional<AdultPinError> error;
    QVERIFY(QCoro::waitFor(zelvo::test::caughtVoid(f.lock.setPin(pin), &error)));
}

// Reads the raw text in storage, past the lock, to show what was really written. A missing or
// malformed text gives an empty object.
QJsonObject storedRecord(const AdultFixture &f)
{
    return QJsonDocument::fromJson(f.memory.values.value(key).toUtf8()).object();
}

// The rounds are a QJsonValue so that rows can pass a fraction or a text; Undefined leaves the
// field out altogether.
QJsonObject record(const QString &salt, const QString &hash, const QJsonValue &rounds)
{
    QJsonObject out{{QStringLiteral("salt"), salt}, {QStringLiteral("hash"), hash}};
    if (!rounds.isUndefined())
        out.insert(QStringLiteral("rounds"), rounds);
    return out;
}

const QString salt16 = QStringLiteral("0123456789abcdef");

} // namespace

// Each test builds its own fixture, so storage, settings, clock and hash count start afresh. Time
// moves only where a test adds to f.now, which lets the 30 s and 300 s limits be met to the
// millisecond without waiting.
class AdultLockTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void setPinRefusesBadTexts_data()
    {
        QTest::addColumn<QString>("pin");
        QTest::newRow("three digits") << "123";
        QTest::newRow("six digits") << "123456";
        QTest::newRow("letter") << "12a4";
        QTest::newRow("blank inside") << "12 34";
        QTest::newRow("empty") << "";
        // QChar::isDigit() accepts these four characters too, so this row holds the rule to the
        // ASCII digits.
        QTest::newRow("arabic-indic digits") << QString::fromUtf8("١٢٣٤");
    }
    void setPinRefusesBadTexts()
    {
        QFETCH(QString, pin);
        AdultFixture f;
        std::optional<AdultPinError> error;
        // The refusal comes before any work: the checks below find no write, no hash and no PIN
        // held.
        QVERIFY(!QCoro::waitFor(zelvo::test::caughtVoid(f.lock.setPin(pin), &error)));
        QVERIFY(error);
        QCOMPARE(error->reason(), AdultPinError::Reason::invalidArgument);
        QCOMPARE(error->argument(), QStringLiteral("pin"));
        QCOMPARE(error->message(), QStringLiteral("not 4 or 5 digits"));
        QCOMPARE(f.memory.writeCount, 0);
        QVERIFY(!f.lock.hasPin());
        QCOMPARE(f.hashes, 0);
    }

    void setPinStoresSaltHashAndRoundsOnly()
    {
        AdultFixture f;
        setPin(f, QStringLiteral("4821"));
        const QString text = f.memory.values.value(key);
        // A QJsonObject keeps its keys sorted and would write the hash first, so this fixes the
        // order of the stored text itself, with the salt in front.
        QVERIFY(text.startsWith(QStringLiteral("{\"salt\":\"")));
        const QJsonObject stored = storedRecord(f);
        // The PIN itself is no field and no value (the hex of the salt or
        // hash may hold its digits by chance, so the text is not searched).
        QCOMPARE(stored.keys(), (QStringList{QStringLiteral("hash"), QStringLiteral("rounds"), QStringLiteral("salt")}));
        for (const QJsonValue &value : stored)
            QVERIFY(value.toVariant().toString() != QStringLiteral("4821"));
        const QString salt = stored.value(QStringLiteral("salt")).toString();
        // 32 lower-case hex digits, 16 bytes. The lower case matters, as importPinRecord() refuses
        // upper-case hex.
        QVERIFY(QRegularExpression(QStringLiteral("^[0-9a-f]{32}$")).match(salt).hasMatch());
        // Worked out again from the stored fields alone: the salt goes in as its hex text, not as
        // decoded bytes.
        QCOMPARE(stored.value(QStringLiteral("hash")).toString(), pbkdf2Hex(QStringLiteral("4821"), salt, 10000));
        QCOMPARE(stored.value(QStringLiteral("rounds")).toInt(), 10000);
        QCOMPARE(*f.lock.pinRecord(), stored);
        QVERIFY(f.settings.adultPinSet());
        QVERIFY(f.lock.hasPin());

        // The same PIN set again gets a fresh salt, so equal PINs do not leave equal records.
        setPin(f, QStringLiteral("4821"));
        QVERIFY(storedRecord(f).value(QStringLiteral("salt")).toString() != salt);
    }

    void setPinWriteFailureChangesNothing()
    {
        AdultFixture f;
        setPin(f, QStringLiteral("1111"));
        const QJsonObject before = *f.lock.pinRecord();
        // From here on writes fail, so the new record must not replace the held one before storage
        // has taken it.
        f.memory.failWrites = Status::unavailable;
        std::optional<AdultPinError> error;
        QVERIFY(!QCoro::waitFor(zelvo::test::caughtVoid(f.lock.setPin(QStringLiteral("2222")), &error)));
        QCOMPARE(error->reason(), AdultPinError::Reason::storage);
        QCOMPARE(*f.lock.pinRecord(), before);
        // The old PIN still answers, so the lock works on with the record that storage still has.
        QCOMPARE(checked(f, QStringLiteral("1111"), false), PinCheck::ok);
    }

    void throttleWaitsThirtySecondsAfterFiveWrong()
    {
        AdultFixture f;
        setPin(f, QStringLiteral("1234"));
        // Setting the PIN went through the hasher as well; from zero, the count below is that of
        // the checks alone.
        f.hashes = 0;
        for (int i = 0; i < 4; ++i)
            QCOMPARE(checked(f, QStringLiteral("0000")), PinCheck::wrong);
        // The fifth wrong answer is still hashed, hence 5 below, but it already reports the wait
        // instead of "wrong".
        QCOMPARE(checked(f, QStringLiteral("0000")), PinCheck::wait);
        QCOMPARE(*f.lock.waitLeft(), 30'000);
        QCOMPARE(f.hashes, 5);

        // During the wait even the right PIN is not hashed or counted.
        f.now += 29'999;
        // One millisecond of the 30,000 is left, so the wait still holds.
        QCOMPARE(checked(f, QStringLiteral("1234")), PinCheck::wait);
        // Recovery shares the same wait; otherwise it would be a way to go on guessing.
        QCOMPARE(QCoro::waitFor(f.lock.recover(QStringLiteral("x"))), PinCheck::wait);
        QCOMPARE(f.hashes, 5);
        QVERIFY(!f.lock.unlocked());

        // The wait does not grow: after it five more wrong answers bring the next.
        f.now += 1;
        // The wait is now over and the count starts again from nothing: four answers are "wrong"
        // once more, and only the fifth brings a wait of the same length.
        for (int i = 0; i < 4; ++i)
            QCOMPARE(checked(f, QStringLiteral("9999")), PinCheck::wrong);
        QCOMPARE(checked(f, QStringLiteral("9999")), PinCheck::wait);
        QCOMPARE(*f.lock.waitLeft(), 30'000);
    }

    // Eight wrong answers in all, but never five in a row. The right one between them clears the
    // count even though it is asked with unlock false.
    void rightPinResetsTheCount()
    {
        AdultFixture f;
        setPin(f, QStringLiteral("1234"));
        for (int i = 0; i < 4; ++i)
            QCOMPARE(checked(f, QStringLiteral("0000"), false), PinCheck::wrong);
        QCOMPARE(checked(f, QStringLiteral("1234"), false), PinCheck::ok);
        for (int i = 0; i < 4; ++i)
            QCOMPARE(checked(f, QStringLiteral("0000"), false), PinCheck::wrong);
        QVERIFY(!f.lock.waitLeft());
    }

    // With no PIN held there is nothing to compare: even an empty text passes, and since no state
    // moves, changed() is not emitted.
    void noPinPassesEveryTextWithoutHashing()
    {
        AdultFixture f;
        QSignalSpy changed(&f.lock, &AdultLock::changed);
        QCOMPARE(checked(f, QStringLiteral("anything")), PinCheck::ok);
        QCOMPARE(checked(f, QString()), PinCheck::ok);
        QCOMPARE(f.hashes, 0);
        QCOMPARE(changed.count(), 0);
        QVERIFY(f.lock.unlocked());
    }

    // The start does not wait for secure storage: until the record is read,
    // a PIN the settings know of guards adult content and holds the launch
    // gate; without one nothing is guarded meanwhile.
    void aPinTheSettingsKnowGuardsWhileItsRecordIsRead_data()
    {
        QTest::addColumn<bool>("pinSet");
        QTest::newRow("a PIN is set") << true;
        QTest::newRow("no PIN") << false;
    }
    void aPinTheSettingsKnowGuardsWhileItsRecordIsRead()
    {
        QFETCH(bool, pinSet);
        // Its operations stay pending until release(), which lets the test look at the lock while
        // a read is still under way.
        zelvo::test::HeldStorage held;
        AdultFixture f(&held);
        f.settings.setShowAdult(true);
        if (pinSet) {
            // Released before the PIN is set, because setPin() waits for its write and would not
            // return while the storage holds it.
            held.release();
            setPin(f, QStringLiteral("1234"));
            f.lock.setPinAtLaunch(true);
        }
        // A second lock over a copy of the stored values plays the next launch. It takes the first
        // lock's hooks and so sees the same settings, while its own storage still holds the read
        // back.
        zelvo::test::HeldStorage launch;
        launch.values() = held.values();
        AdultLock launched;
        launched.setStorage(&launch);
        launched.setHooks(f.lock.hooks());
        // Not awaited: the load starts and stops at the held read, so the two checks below see the
        // state before the record is known.
        launched.load();
        QCOMPARE(launched.guarding(), pinSet);
        QCOMPARE(launched.gateRaised(), pinSet);

        launch.release();
        // The read completes through the event loop, hence the retrying compare. Afterwards guard
        // and gate must stand as they did before the record arrived.
        QTRY_COMPARE(launched.pinRecord().has_value(), pinSet);
        QCOMPARE(launched.guarding(), pinSet);
        QCOMPARE(launched.gateRaised(), pinSet);
        // Loading only reads; a launch must not rewrite the record.
        QCOMPARE(launch.writes(), 0);
    }

    void unlockFlagDecidesUnlockAndGate()
    {
        AdultFixture f;
        setPin(f, QStringLiteral("1234"));
        f.settings.setShowAdult(true);
        f.lock.setPinAtLaunch(true);
        QCoro::waitFor(f.lock.load()); // a launch: the gate goes up
        QVERIFY(f.lock.gateRaised());
        // Two waiters are taken while the gate is up, to show that one right PIN lets both of them
        // go on.
        QFuture<void> first = f.lock.gatePassed();
        QFuture<void> second = f.lock.gatePassed();
        QVERIFY(!first.isFinished());

        // With unlock false the PIN is only confirmed: the answer is ok, yet gate, guard and
        // waiters stay as they were.
        QCOMPARE(checked(f, QStringLiteral("1234"), false), PinCheck::ok);
        QVERIFY(f.lock.gateRaised());
        QVERIFY(f.lock.guarding());
        QVERIFY(!first.isFinished());

        QCOMPARE(checked(f, QStringLiteral("1234"), true), PinCheck::ok);
        QVERIFY(!f.lock.gateRaised());
        QVERIFY(!f.lock.guarding());
        QVERIFY(first.isFinished());
        QVERIFY(second.isFinished());
        // Asked once the gate is down, the future is already finished, so a late caller does not
        // hang.
        QVERIFY(f.lock.gatePassed().isFinished());
    }

    void relockAfterTimeAway_data()
    {
        QTest::addColumn<qint64>("awayMs");
        QTest::addColumn<bool>("atLaunch");
        QTest::addColumn<bool>("keep");
        QTest::addColumn<bool>("unlockedAfter");
        QTest::addColumn<bool>("gateAfter");
        // The limit itself is not yet too long: 300,000 ms away keeps the lock open, 301,000 ms
        // closes it.
        QTest::newRow("exactly 300 s") << qint64(300'000) << true << false << true << false;
        QTest::newRow("301 s") << qint64(301'000) << false << false << false << false;
        // The gate comes back only together with the PIN at launch; the row above locks the
        // content without raising it.
        QTest::newRow("301 s, PIN at launch") << qint64(301'000) << true << false << false << true;
        // The keep-unlocked hook outweighs both the time away and the PIN at launch.
        QTest::newRow("301 s, kept unlocked") << qint64(301'000) << true << true << true << false;
    }
    void relockAfterTimeAway()
    {
        QFETCH(qint64, awayMs);
        QFETCH(bool, atLaunch);
        QFETCH(bool, keep);
        QFETCH(bool, unlockedAfter);
        QFETCH(bool, gateAfter);
        AdultFixture f;
        f.settings.setShowAdult(true);
        setPin(f, QStringLiteral("1234"));
        f.lock.setPinAtLaunch(atLaunch);
        // Asked through a callback rather than stored as a value, so the lock gets the answer that
        // holds at the time it asks.
        f.lock.setKeepUnlocked([keep] { return keep; });
        QCOMPARE(checked(f, QStringLiteral("1234"), true), PinCheck::ok);
        QVERIFY(f.lock.unlocked());

        f.lock.appHidden();
        f.now += awayMs;
        f.lock.appShown();
        QCOMPARE(f.lock.unlocked(), unlockedAfter);
        QCOMPARE(f.lock.gateRaised(), gateAfter);
    }

    // The first part is away for 200 + 101 = 301 s. Were the second hide to restart the clock,
    // only 101 s would count and the lock would stay open.
    void awayTimeCountsFromTheFirstHideUntilStillShown()
    {
        AdultFixture f;
        setPin(f, QStringLiteral("1234"));
        QCOMPARE(checked(f, QStringLiteral("1234"), true), PinCheck::ok);
        f.lock.appHidden();
        f.now += 200'000;
        f.lock.appHidden();
        f.now += 101'000;
        f.lock.appShown();
        QVERIFY(!f.lock.unlocked());

        // The relock above has to be undone first, or the second part would start from a closed
        // lock and prove nothing.
        QCOMPARE(checked(f, QStringLiteral("1234"), true), PinCheck::ok);
        f.lock.appHidden();
        f.now += 250'000;
        f.lock.stillShown(); // time in the picture-in-picture window is not away
        // 250 + 250 = 500 s since the hide would be over the limit, but the time before
        // stillShown() does not count, which leaves at most 250 s.
        f.now += 250'000;
        f.lock.appShown();
        QVERIFY(f.lock.unlocked());
        f.lock.appShown(); // a show without a hide changes nothing
        QVERIFY(f.lock.unlocked());
    }

    // Each row spoils one thing in an otherwise good record, so a refusal points to that one rule.
    void importPinRecordRefuses_data()
    {
        const QString hash64 = QString(64, u'a');
        QTest::addColumn<QJsonObject>("record");
        // The range is 1000 to 200,000 rounds. This row and the next lie one outside each end;
        // other tests use both ends with success.
        QTest::newRow("rounds 999") << record(salt16, hash64, 999);
        QTest::newRow("rounds 200001") << record(salt16, hash64, 200001);
        QTest::newRow("rounds not integer") << record(salt16, hash64, 1000.5);
        QTest::newRow("rounds as text") << record(salt16, hash64, QStringLiteral("10000"));
        // An import must name its rounds, unlike a record read from storage, which falls back to
        // 10,000.
        QTest::newRow("no rounds") << record(salt16, hash64, QJsonValue::Undefined);
        QTest::newRow("15-digit salt") << record(salt16.left(15), hash64, 10000);
        // One digit over the limit: the import test below takes a salt of 128.
        QTest::newRow("129-digit salt") << record(QString(129, u'1'), hash64, 10000);
        QTest::newRow("upper-case hex") << record(salt16.toUpper(), hash64, 10000);
        QTest::newRow("63-digit hash") << record(salt16, hash64.left(63), 10000);
    }
    void importPinRecordRefuses()
    {
        QFETCH(QJsonObject, record);
        AdultFixture f;
        // The plain form check and the import itself must agree, so both are asked about the same
        // record.
        QVERIFY(!AdultLock::validPinRecord(record));
        QVERIFY(!QCoro::waitFor(f.lock.importPinRecord(record)));
        QCOMPARE(f.memory.writeCount, 0);
        QVERIFY(!f.lock.hasPin());
    }

    void importTakesOverAnotherDevicesRecord()
    {
        AdultFixture f;
        // The longest salt with the fewest rounds: both limits belong to the accepted range.
        const QString salt = QString(128, u'e');
        const QJsonObject taken = record(salt, pbkdf2Hex(QStringLiteral("55555"), salt, 1000), 1000);
        QVERIFY(QCoro::waitFor(f.lock.importPinRecord(taken)));
        QCOMPARE(storedRecord(f), taken);
        QCOMPARE(*f.lock.pinRecord(), taken);
        QVERIFY(f.settings.adultPinSet());
        QCOMPARE(checked(f, QStringLiteral("55555"), false), PinCheck::ok);

        // A PIN is held now: nothing more is taken over.
        const QJsonObject other = record(salt16, QString(64, u'b'), 10000);
        // This record is well formed, so it is refused for the PIN already held and not for its
        // content.
        QVERIFY(!QCoro::waitFor(f.lock.importPinRecord(other)));
        QCOMPARE(storedRecord(f), taken);
    }

    // The highest allowed count must load as a usable record and not as an unreadable one; one
    // round more is refused in the load rows below.
    void recordAtTheRoundsLimitIsUsed()
    {
        AdultFixture f;
        // Put into storage directly, past setPin() and its 10,000 rounds, as if an earlier run had
        // left it there.
        f.memory.values.insert(key, QStringLiteral("{\"salt\":\"%1\",\"hash\":\"%2\",\"rounds\":200000}")
                                        .arg(salt16, pbkdf2Hex(QStringLiteral("2468"), salt16, 200000)));
        QCoro::waitFor(f.lock.load());
        QCOMPARE(checked(f, QStringLiteral("2468"), false), PinCheck::ok);
        QCOMPARE(f.lock.pinRecord()->value(QStringLiteral("rounds")), QJsonValue(200000));
    }

    // The stored hash is compared without stopping at the first difference;
    // the answer must still be exact.
    void constantTimeEqualsIsEquality_data()
    {
        QTest::addColumn<QString>("a");
        QTest::addColumn<QString>("b");
        QTest::addColumn<bool>("equal");
        const QString hash = pbkdf2Hex(QStringLiteral("1234"), salt16, 1000);
        QString lastDiffers = hash;
        // Swaps the last of the 64 digits for one that surely differs: a 0 becomes 1, anything
        // else becomes 0.
        lastDiffers[63] = lastDiffers[63] == u'0' ? u'1' : u'0';
        QString firstDiffers = hash;
        firstDiffers[0] = firstDiffers[0] == u'0' ? u'1' : u'0';
        QTest::newRow("equal") << hash << QString(hash) << true;
        QTest::newRow("both empty") << QString() << QString() << true;
        QTest::newRow("last digit differs") << hash << lastDiffers << false;
        QTest::newRow("first digit differs") << hash << firstDiffers << false;
        // Equal up to the end of the shorter text: a comparison that stops there without looking
        // at the lengths would call these equal.
        QTest::newRow("prefix") << hash << hash.left(63) << false;
        QTest::newRow("longer") << hash << hash + u'0' << false;
        QTest::newRow("empty against hash") << QString() << hash << false;
        // Two characters against one, but both are two bytes in UTF-8, so equal byte lengths must
        // not be enough.
        QTest::newRow("same byte length, other text") << QStringLiteral("ab") << QStringLiteral("\u00e9") << false;
    }
    void constantTimeEqualsIsEquality()
    {
        QFETCH(QString, a);
        QFETCH(QString, b);
        QFETCH(bool, equal);
        QCOMPARE(constantTimeEquals(a, b), equal);
        // Asked both ways round, so that the shorter text stands once on each side. Only the
        // answer is checked here, not the time it takes.
        QCOMPARE(constantTimeEquals(b, a), equal);
    }

    // Missing rounds mean 10,000 for the check, and the record handed out names that number, so it
    // also meets the import's demand for rounds.
    void recordWithoutRoundsUsesTenThousand()
    {
        AdultFixture f;
        f.memory.values.insert(key, QStringLiteral("{\"salt\":\"%1\",\"hash\":\"%2\"}")
                                        .arg(salt16, pbkdf2Hex(QStringLiteral("2468"), salt16, 10000)));
        QCoro::waitFor(f.lock.load());
        QCOMPARE(checked(f, QStringLiteral("2468"), false), PinCheck::ok);
        QCOMPARE(f.lock.pinRecord()->value(QStringLiteral("rounds")), QJsonValue(10000));
    }

    void loadReadsRetriesAndMarksUnreadable_data()
    {
        QTest::addColumn<QString>("stored"); // "<fail>" for a failing read
        QTest::addColumn<bool>("pinSetBefore");
        QTest::addColumn<bool>("hasPin");
        // A read that works and finds nothing is believed over the settings: the PIN counts as
        // gone.
        QTest::newRow("nothing stored") << QString() << true << false;
        // This text and the next parse as JSON but hold no usable record, and count as no PIN even
        // though the settings know of one.
        QTest::newRow("not an object") << "[1,2]" << true << false;
        QTest::newRow("hash not text") << "{\"salt\":\"ab\",\"hash\":5}" << true << false;
        // Text that does not parse leaves open whether there was a PIN, so the settings decide:
        // known, the lock stays shut; not known, as in the next row, there is none.
        QTest::newRow("malformed, PIN known") << "{\"salt\":" << true << true;
        QTest::newRow("malformed, no PIN known") << "{\"salt\":" << false << false;
        QTest::newRow("read fails, PIN known") << "<fail>" << true << true;
        // More rounds than any record made or taken over: damaged, or it
        // would hold a worker for hours at every check.
        const QString hash = QString(64, u'a');
        QTest::newRow("rounds above the limit, PIN known")
            << QStringLiteral("{\"salt\":\"%1\",\"hash\":\"%2\",\"rounds\":200001}").arg(salt16, hash)
            << true << true;
        // The number does not fit into 32 bits, so the limit has to hold for the full value and
        // not for a cut-off one.
        QTest::newRow("rounds far above the limit, no PIN known")
            << QStringLiteral("{\"salt\":\"%1\",\"hash\":\"%2\",\"rounds\":4000000000000}").arg(salt16, hash)
            << false << false;
    }
    void loadReadsRetriesAndMarksUnreadable()
    {
        QFETCH(QString, stored);
        QFETCH(bool, pinSetBefore);
        QFETCH(bool, hasPin);
        AdultFixture f;
        // Set before the load, which falls back on this flag when storage gives no clear answer.
        f.settings.setAdultPinSet(pinSetBefore);
        f.settings.setShowAdult(true);
        if (stored == QLatin1String("<fail>"))
            f.memory.failReads = Status::unavailable;
        else if (!stored.isEmpty())
            f.memory.values.insert(key, stored);
        QCoro::waitFor(f.lock.load());
        QCOMPARE(f.lock.hasPin(), hasPin);
        if (hasPin) {
            // The unreadable marker: a PIN that nothing matches, nothing to export.
            QVERIFY(!f.lock.pinRecord());
            QVERIFY(f.lock.guarding());
            // There is no hash to compare with, so the answer is "wrong" without the hasher being
            // asked.
            QCOMPARE(checked(f, QStringLiteral("1234")), PinCheck::wrong);
            QCOMPARE(f.hashes, 0);
            // The marker counts as a PIN held: a damaged or unreachable record must not be
            // replaced by an import that nobody proved a PIN for.
            QVERIFY(!QCoro::waitFor(f.lock.importPinRecord(record(salt16, QString(64, u'a'), 10000))));
        }
    }

    void loadRetriesOnceAfterAFailure()
    {
        AdultFixture f;
        f.settings.setAdultPinSet(true);
        f.memory.failReads = Status::unavailable;
        // The keyring becomes readable before the second attempt.
        QTimer::singleShot(100, &f.lock, [&f] {
            // waitFor() keeps the event loop turning, so this timer fires while load() is waiting
            // to try again.
            f.memory.failReads.reset();
            f.memory.values.insert(key, QStringLiteral("{\"salt\":\"%1\",\"hash\":\"%2\"}")
                                            .arg(salt16, pbkdf2Hex(QStringLiteral("1357"), salt16, 10000)));
        });
        QCoro::waitFor(f.lock.load());
        // A record here means that the second read was used; the unreadable marker would have a
        // PIN but no record.
        QVERIFY(f.lock.pinRecord());
        QCOMPARE(checked(f, QStringLiteral("1357"), false), PinCheck::ok);
    }

    void removePinForgetsEverything()
    {
        AdultFixture f;
        setPin(f, QStringLiteral("1234"));
        f.lock.setPinAtLaunch(true);
        QCoro::waitFor(f.lock.load());
        QVERIFY(f.lock.gateRaised());
        // Taken while the gate is up. Once the PIN is gone nobody could enter it any more, so
        // removing it has to let this waiter go.
        QFuture<void> gate = f.lock.gatePassed();
        // Three wrong answers stay below the five that start a wait, so the removal meets a count
        // under way but no throttle.
        for (int i = 0; i < 3; ++i)
            checked(f, QStringLiteral("0000"));

        std::optional<AdultPinError> error;
        QVERIFY(QCoro::waitFor(zelvo::test::caughtVoid(f.lock.removePin(), &error)));
        QVERIFY(!f.memory.values.contains(key));
        QVERIFY(!f.lock.hasPin());
        QVERIFY(!f.settings.adultPinSet());
        QVERIFY(!f.settings.adultPinAtLaunch());
        QVERIFY(!f.lock.gateRaised());
        QVERIFY(gate.isFinished());
    }

    void removePinThatFailsKeepsTheLock()
    {
        AdultFixture f;
        f.settings.setShowAdult(true);
        setPin(f, QStringLiteral("1234"));
        // Storage refuses the removal, so the record is still there. Lock and settings must go on
        // saying so, or the content would open now and be locked again at the next launch.
        f.memory.failRemoves = Status::unavailable;
        std::optional<AdultPinError> error;
        QVERIFY(!QCoro::waitFor(zelvo::test::caughtVoid(f.lock.removePin(), &error)));
        QCOMPARE(error->reason(), AdultPinError::Reason::storage);
        // The error passes on the storage's own status, so a caller can tell why the removal
        // failed.
        QCOMPARE(error->status(), Status::unavailable);
        QVERIFY(f.lock.hasPin());
        QVERIFY(f.lock.guarding());
        QVERIFY(f.settings.adultPinSet());
        QVERIFY(f.memory.values.contains(key));
    }

    void showAdultSwitch()
    {
        AdultFixture f;
        setPin(f, QStringLiteral("1234"));
        QCoro::waitFor(f.lock.setShowAdult(true));
        // The rebuild count follows real changes: on gives 1, off 2, on again 3, and the repeated
        // on leaves it at 3.
        QCOMPARE(f.rebuilds, 1);
        QCOMPARE(checked(f, QStringLiteral("1234"), true), PinCheck::ok);
        QVERIFY(!f.lock.guarding());

        // Switching off also ends the unlock given above; otherwise the next switch on would show
        // the content without a PIN.
        QCoro::waitFor(f.lock.setShowAdult(false));
        QVERIFY(!f.lock.showAdult());
        QCoro::waitFor(f.lock.setShowAdult(true));
        QVERIFY(f.lock.guarding()); // turned on again: locked
        QCoro::waitFor(f.lock.setShowAdult(true));
        QCOMPARE(f.rebuilds, 3); // an unchanged value rebuilds nothing
    }

    void settingsNotLoadedAnswerFalseAndWriteNothing()
    {
        AdultFixture f;
        f.settings.setShowAdult(true);
        f.settings.setAdultPinAtLaunch(true);
        // Both values above are stored as true, so the false answers below come from the settings
        // not being loaded, not from what they hold.
        f.settingsLoaded = false;
        setPin(f, QStringLiteral("1234"));
        QVERIFY(!f.lock.showAdult());
        QVERIFY(!f.lock.pinAtLaunch());
        QVERIFY(!f.lock.guarding());
        // The PIN itself was stored, as setPin() checks, but its flag is not written into settings
        // that are not loaded.
        QVERIFY(!f.settings.adultPinSet());
        // Both switches are asked to go off and must be ignored: the stored values stay true and
        // nothing is rebuilt.
        f.lock.setPinAtLaunch(false);
        QCoro::waitFor(f.lock.setShowAdult(false));
        QVERIFY(f.settings.adultPinAtLaunch());
        QVERIFY(f.settings.showAdult());
        QCOMPARE(f.rebuilds, 0);
    }

    void gateBackHoldsBackRequestsWhileRaised()
    {
        AdultFixture f;
        f.lock.watchApp();
        GateBack *back = f.lock.gateBack();
        int left = 0;
        bool dialogOpen = true;
        back->leaveApp = [&left] { ++left; };
        // Hands back the old value and leaves false behind: the first call closes the one open
        // dialog, later calls find none.
        back->popGateDialog = [&dialogOpen] { return std::exchange(dialogOpen, false); };
        // No gate is up yet, so the request is not taken here and is left for others to handle.
        QVERIFY(!back->didPopRoute());

        setPin(f, QStringLiteral("1234"));
        f.lock.setPinAtLaunch(true);
        QCoro::waitFor(f.lock.load());
        QVERIFY(back->didPopRoute()); // closes the dialog
        QVERIFY(back->didPopRoute()); // bare gate page: handled, stays
        QCOMPARE(left, 0);
        // Called again with true, watchApp() keeps the same handler and so the callbacks set on
        // it. Only the bare gate changes: a back request there now leaves the app once instead of
        // staying.
        f.lock.watchApp(true);
        QCOMPARE(f.lock.gateBack(), back);
        QVERIFY(back->didPopRoute());
        QCOMPARE(left, 1);
    }
};

ZELVO_TEST_GUILESS_MAIN(AdultLockTest)

#include "tst_adultlock.moc"
} // namespace tst_adultlock
