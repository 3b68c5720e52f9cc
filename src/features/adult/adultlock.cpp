/*
 * Runs the PIN state behind adult content: the stored record, the checks against it, the launch
 * gate and the lock after time away. load() fills the record from secure storage; setPin() and
 * importPinRecord() write a new one first and share _adopt() afterwards, so a failed write leaves
 * memory unchanged. check() lets the hasher work and hands the result to _count(), which keeps the
 * failure count and starts the wait. The lock may be destroyed while a coroutine is suspended, so
 * those that use members after a co_await test a QPointer first.
 */
#include "features/adult/adultlock.h"

#include "core/log.h"
#include "data/catalog/catalogbuild.h"
#include "data/settings/settingsstore.h"
#include "features/adult/adultpinerror.h"
#include "core/pbkdf2.h"

#include <QCoroFuture>
#include <QCoroTimer>
#include <QGuiApplication>
#include <QJsonDocument>
#include <QPointer>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QtConcurrent>

#include <chrono>

namespace zelvo {

namespace {

std::unique_ptr<AdultLock> &adultLockSlot()
{
    // The slot owns the lock, so resetInstanceForTest() can destroy it and instance() can fill the
    // slot again.
    static std::unique_ptr<AdultLock> lock;
    return lock;
}

qint64 steadyMs()
{
    using namespace std::chrono;
    // A steady clock, so that changing the system time neither shortens nor extends a wait.
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

// Integers only: a JSON 10000.0 is no round count.
std::optional<qint64> integerOf(const QJsonValue &value)
{
    if (!value.isDouble() || value.toVariant().typeId() != QMetaType::LongLong)
        return std::nullopt;
    return value.toVariant().toLongLong();
}

QString recordText(const QString &salt, const QString &hash, int rounds)
{
    // Salt and hash are checked hex digits; written by hand to keep the
    // members in the record's order.
    return QStringLiteral(R"({"salt":"%1","hash":"%2","rounds":%3})").arg(salt, hash).arg(rounds);
}

} // namespace

AdultLock::AdultLock(QObject *parent)
    : QObject(parent)
    , _now(&steadyMs)
    , _hasher([](QString pin, QString salt, int rounds) {
        return QtConcurrent::run(&pbkdf2Hex, std::move(pin), std::move(salt), rounds);
    })
    , _adultKeysIn([](QString folder) { return QtConcurrent::run(&adultTitleKeysInDir, std::move(folder)); })
    , _keepUnlocked([] { return false; })
{
}

AdultLock::~AdultLock()
{
    // Waiters of gatePassed() must not hang on a lock that is gone.
    if (_gatePending)
        _gatePending->finish();
}

AdultLock &AdultLock::instance()
{
    auto &lock = adultLockSlot();
    if (!lock)
        lock = std::make_unique<AdultLock>();
    return *lock;
}

void AdultLock::resetInstanceForTest()
{
    adultLockSlot().reset();
}

SecureStorage &AdultLock::_store() const
{
    return _storage ? *_storage : SecureStorage::instance();
}

// visible() dereferences the result without a test, so a null catalogue from the hook is replaced
// here.
CatalogPtr AdultLock::_catalog() const
{
    CatalogPtr catalog = _hooks.catalog();
    return catalog ? catalog : Catalog::empty();
}

bool AdultLock::showAdult() const
{
    const SettingsStore *settings = _settings();
    return settings && settings->showAdult();
}

// The setting alone is not enough: without a PIN the gate would have nothing to ask for.
bool AdultLock::pinAtLaunch() const
{
    const SettingsStore *settings = _settings();
    return hasPin() && settings && settings->adultPinAtLaunch();
}

// An unreadable PIN gives none here although hasPin() is true. A record without a count reports
// kRounds, the number check() uses for it.
std::optional<QJsonObject> AdultLock::pinRecord() const
{
    if (!_record)
        return std::nullopt;
    return QJsonObject{{QStringLiteral("salt"), _record->salt},
                       {QStringLiteral("hash"), _record->hash},
                       {QStringLiteral("rounds"), _record->rounds.value_or(kRounds)}};
}

// More than a getter: the first call after the wait has run out also clears it and the failure
// count. With a wait until 50000, a call at 30000 returns 20000 and a call at 50000 returns none.
std::optional<qint64> AdultLock::waitLeft()
{
    if (!_waitUntil)
        return std::nullopt;
    const qint64 left = *_waitUntil - _nowMs();
    if (left > 0)
        return left;
    _waitUntil.reset();
    _failedChecks = 0;
    return std::nullopt;
}

// load() treats the outcomes differently: none means there is no PIN to check, failed means one
// may exist. The target is written only for the record outcome and must outlive the await.
QCoro::Task<AdultLock::ReadOutcome> AdultLock::_readRecord(std::optional<Record> *record)
{
    const SecureStorage::Result read = co_await _store().read(QString(storageKey));
    if (read.status == SecureStorage::Status::notFound)
        co_return ReadOutcome::none;
    if (!read.ok()) {
        zlog("adult", QStringLiteral("PIN record not read: ") + read.message, LogLevel::warning);
        co_return ReadOutcome::failed;
    }
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(read.value.toUtf8(), &error);
    if (error.error != QJsonParseError::NoError) {
        zlog("adult", QStringLiteral("PIN record is not JSON"), LogLevel::warning);
        co_return ReadOutcome::failed;
    }
    const QJsonObject object = doc.object();
    if (!doc.isObject() || !object.value(QLatin1String("salt")).isString()
        || !object.value(QLatin1String("hash")).isString())
        co_return ReadOutcome::none;
    // A missing, fractional, zero or negative count is no failure: rounds stays empty and kRounds
    // applies later.
    const std::optional<qint64> rounds = integerOf(object.value(QLatin1String("rounds")));
    // No record is made or taken over with more: a damaged count could hold
    // a worker for hours at every check.
    if (rounds && *rounds > kMaxRounds) {
        zlog("adult", QStringLiteral("PIN record has more than %1 rounds").arg(kMaxRounds),
             LogLevel::warning);
        co_return ReadOutcome::failed;
    }
    *record = Record{object.value(QLatin1String("salt")).toString(),
                     object.value(QLatin1String("hash")).toString(),
                     rounds && *rounds > 0 ? std::optional<int>(int(*rounds)) : std::nullopt};
    co_return ReadOutcome::record;
}

QCoro::Task<void> AdultLock::load()
{
    QPointer<AdultLock> self(this);
    // Secure storage may take long to answer (a keyring waiting on its
    // unlock prompt) or never answer, and the start does not wait for it:
    // until the record is read, a PIN the settings know of guards adult
    // content as an unreadable one does, launch gate included.
    if (!_record && !_unreadable) {
        const SettingsStore *settings = _settings();
        if (settings && settings->adultPinSet()) {
            _unreadable = true;
            _setGate(pinAtLaunch());
            Q_EMIT changed();
        }
    }
    std::optional<Record> record;
    ReadOutcome outcome = co_await _readRecord(&record);
    if (!self)
        co_return;
    // Only a failed read gets a second try, and just one; none is already a definite answer.
    if (outcome == ReadOutcome::failed) {
        co_await QCoro::sleepFor(std::chrono::milliseconds(300));
        if (!self)
            co_return;
        outcome = co_await _readRecord(&record);
        if (!self)
            co_return;
    }
    // The provisional guard ends here whatever the read gave. After two failures the lock guards
    // on only if the settings know of a PIN, so that broken storage does not lock out someone who
    // never set one.
    _record.reset();
    _unreadable = false;
    if (outcome == ReadOutcome::record) {
        _record = record;
    } else if (outcome == ReadOutcome::failed) {
        const SettingsStore *settings = _settings();
        _unreadable = settings && settings->adultPinSet();
    }
    // Must follow the lines above, as pinAtLaunch() depends on hasPin(). If no PIN was found, this
    // lowers a gate raised during the wait and releases those waiting on it.
    _setGate(pinAtLaunch());
    Q_EMIT changed();
}

// Throws on failure, which keeps the callers from reaching _adopt().
QCoro::Task<void> AdultLock::_writeRecord(Record record)
{
    const QString text = recordText(record.salt, record.hash, record.rounds.value_or(kRounds));
    const SecureStorage::Result written = co_await _store().write(QString(storageKey), text);
    if (!written.ok()) {
        zlog("adult", QStringLiteral("PIN record not written: ") + written.message, LogLevel::warning);
        throw AdultPinError(written.status, written.message);
    }
}

// Call only after the record is stored. Adult content is locked again even for the person who just
// chose the PIN, and failures against the old one no longer count. The launch gate keeps its
// position.
void AdultLock::_adopt(Record record)
{
    _record = std::move(record);
    _unreadable = false;
    _pinSet(true);
    _unlockedByPin = false;
    _failedChecks = 0;
    _waitUntil.reset();
    Q_EMIT changed();
}

QCoro::Task<void> AdultLock::setPin(QString pin)
{
    if (!validPin(pin))
        throw AdultPinError(QStringLiteral("pin"), QStringLiteral("not 4 or 5 digits"));
    QPointer<AdultLock> self(this);
    // Sixteen random bytes as two lower-case hex digits each, padded with zero (10 becomes 0a),
    // make the 32 characters that validPinRecord() accepts as a salt.
    QString salt;
    salt.reserve(32);
    for (int i = 0; i < 16; ++i)
        salt += QStringLiteral("%1").arg(QRandomGenerator::system()->bounded(256), 2, 16, QLatin1Char('0'));
    QFuture<QString> hashing = _hasher(pin, salt, kRounds);
    const QString hash = co_await hashing;
    if (!self)
        co_return;
    Record record{salt, hash, kRounds};
    co_await _writeRecord(record);
    if (!self)
        co_return;
    _adopt(std::move(record));
}

QCoro::Task<void> AdultLock::removePin()
{
    QPointer<AdultLock> self(this);
    const SecureStorage::Result removed = co_await _store().remove(QString(storageKey));
    if (!self)
        co_return;
    // A record that stays stored would come back at the next launch: the lock
    // stays as it is and the caller hears why.
    if (!removed.ok() && removed.status != SecureStorage::Status::notFound) {
        zlog("adult", QStringLiteral("PIN record not removed: ") + removed.message, LogLevel::warning);
        throw AdultPinError(removed.status, removed.message);
    }
    _record.reset();
    _unreadable = false;
    _pinSet(false);
    _failedChecks = 0;
    _waitUntil.reset();
    // Cleared too, or a PIN set later would bring back the launch gate from an earlier choice.
    if (SettingsStore *settings = _settings())
        settings->setAdultPinAtLaunch(false);
    _setGate(false);
    Q_EMIT changed();
}

bool AdultLock::validPin(const QString &text)
{
    // \z instead of $, which would also match before a trailing newline.
    static const QRegularExpression pin(QStringLiteral(R"(\A[0-9]{4,5}\z)"));
    return pin.match(text).hasMatch();
}

// Stricter than _readRecord(), which takes any strings and a missing count. A count of 999 is
// refused, 1000 and 200000 pass. The hex test also lets recordText() insert both texts without
// JSON escaping.
bool AdultLock::validPinRecord(const QJsonObject &record)
{
    static const QRegularExpression salt(QStringLiteral(R"(\A[0-9a-f]{16,128}\z)"));
    static const QRegularExpression hash(QStringLiteral(R"(\A[0-9a-f]{64}\z)"));
    const QJsonValue saltValue = record.value(QLatin1String("salt"));
    const QJsonValue hashValue = record.value(QLatin1String("hash"));
    const std::optional<qint64> rounds = integerOf(record.value(QLatin1String("rounds")));
    return saltValue.isString() && salt.match(saltValue.toString()).hasMatch() && hashValue.isString()
        && hash.match(hashValue.toString()).hasMatch() && rounds && *rounds >= kMinRounds
        && *rounds <= kMaxRounds;
}

// Returns false and stores nothing if the record is invalid or a PIN exists, an unreadable one
// included; a storage failure throws instead.
QCoro::Task<bool> AdultLock::importPinRecord(QJsonObject record)
{
    if (hasPin() || !validPinRecord(record))
        co_return false;
    QPointer<AdultLock> self(this);
    Record taken{record.value(QLatin1String("salt")).toString(), record.value(QLatin1String("hash")).toString(),
                 int(*integerOf(record.value(QLatin1String("rounds"))))};
    co_await _writeRecord(taken);
    if (!self)
        co_return false;
    _adopt(std::move(taken));
    co_return true;
}

// load() falls back on this flag while secure storage has not answered or cannot be read.
void AdultLock::_pinSet(bool value)
{
    if (SettingsStore *settings = _settings())
        settings->setAdultPinSet(value);
}

QCoro::Task<PinCheck> AdultLock::check(QString pin, bool unlock)
{
    // The order matters: during a wait nothing is hashed or counted. An unreadable PIN cannot be
    // compared, so each try counts as a failure, and without a PIN any text passes.
    if (waitLeft())
        co_return PinCheck::wait;
    if (_unreadable)
        co_return _count(false);
    if (!_record)
        co_return PinCheck::ok;
    QPointer<AdultLock> self(this);
    // A copy, because setPin() or removePin() may change _record while the hash is being computed.
    const Record record = *_record;
    QFuture<QString> hashing = _hasher(pin, record.salt, record.rounds.value_or(kRounds));
    const QString hash = co_await hashing;
    if (!self)
        co_return PinCheck::wrong;
    const bool matched = constantTimeEquals(hash, record.hash);
    co_return _count(matched, unlock);
}

PinCheck AdultLock::_count(bool matched, bool unlock)
{
    if (matched) {
        _failedChecks = 0;
        // Signals only a real change: with content already unlocked and the gate down, a correct
        // PIN just clears the failure count.
        if (unlock && (!_unlockedByPin || _gateRaised)) {
            _unlockedByPin = true;
            _setGate(false);
            Q_EMIT changed();
        }
        return PinCheck::ok;
    }
    ++_failedChecks;
    // Failures one to four return wrong; the fifth, say at 100000, sets the wait to 130000 and
    // returns wait. A check that was already hashing when the wait began still counts and moves
    // its end back.
    if (_failedChecks >= kMaxFailures)
        _waitUntil = _nowMs() + kWaitMs;
    return waitLeft() ? PinCheck::wait : PinCheck::wrong;
}

void AdultLock::_setGate(bool raised)
{
    if (raised == _gateRaised)
        return;
    _gateRaised = raised;
    if (raised)
        return;
    if (_gatePending) {
        // Taken out of the member before finishing, so that code woken by finish() does not find
        // the old promise still in place.
        QPromise<void> pending = std::move(*_gatePending);
        _gatePending.reset();
        pending.finish();
    }
}

QFuture<void> AdultLock::gatePassed()
{
    if (!_gateRaised)
        return QtFuture::makeReadyFuture();
    // Everyone waiting on the same raised gate shares one promise, finished by _setGate(false) or
    // the destructor.
    if (!_gatePending) {
        _gatePending.emplace();
        _gatePending->start();
    }
    return _gatePending->future();
}

// Turning it on without a PIN stores false. The gate itself does not move now; load() and
// appShown() read the setting.
void AdultLock::setPinAtLaunch(bool on)
{
    SettingsStore *settings = _settings();
    if (!settings)
        return;
    settings->setAdultPinAtLaunch(on && hasPin());
    Q_EMIT changed();
}

// May be called repeatedly: the connection is made once, while backLeaves takes the latest value.
void AdultLock::watchApp(bool backLeaves)
{
    if (!_watching) {
        _watching = true;
        // Where a Gui application exists its state tells hide and show; the
        // root view may also call appHidden()/appShown() for its window.
        if (auto *app = qobject_cast<QGuiApplication *>(QCoreApplication::instance())) {
            // The inactive state is ignored, so merely losing focus starts no time away.
            connect(app, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState state) {
                if (state == Qt::ApplicationHidden || state == Qt::ApplicationSuspended)
                    appHidden();
                else if (state == Qt::ApplicationActive)
                    appShown();
            });
        }
    }
    if (!_gateBack)
        _gateBack = std::make_unique<GateBack>(*this);
    _gateBack->backLeaves = backLeaves;
}

// Keeps the earliest time, since the application state and the root view may both report the same
// hiding.
void AdultLock::appHidden()
{
    if (!_hiddenAt)
        _hiddenAt = _nowMs();
}

// Restarts a running time away from now; does nothing if none is running.
void AdultLock::stillShown()
{
    if (_hiddenAt)
        _hiddenAt = _nowMs();
}

void AdultLock::appShown()
{
    // Cleared before the early returns, so a second report of the same return finds nothing to
    // measure.
    const std::optional<qint64> hiddenAt = _hiddenAt;
    _hiddenAt.reset();
    if (!hiddenAt || _keepUnlocked())
        return;
    // Exactly 300000 ms away still keeps the state; 300001 ms locks.
    if (_nowMs() - *hiddenAt <= kAwayMs)
        return;
    const bool raise = pinAtLaunch() && !_gateRaised;
    if (!_unlockedByPin && !raise)
        return;
    _unlockedByPin = false;
    // A gate that is already up stays up: coming back can raise it but not lower it.
    _setGate(_gateRaised || raise);
    Q_EMIT changed();
}

QCoro::Task<void> AdultLock::setShowAdult(bool show)
{
    SettingsStore *settings = _settings();
    if (!settings || settings->showAdult() == show)
        co_return;
    settings->setShowAdult(show);
    // Hiding also ends the unlocked state, so showing adult content again needs the PIN if there
    // is one.
    if (!show)
        _unlockedByPin = false;
    Q_EMIT changed();
    co_await _hooks.rebuildFromCache();
}

} // namespace zelvo
