/*
 * Gives this installation a stored id and secret and reports them to the server in check-ins.
 * init() loads both values first, because checkin() sends nothing without an id, then starts the
 * model read and a forced check-in, and finally listens for lifecycle events that trigger further
 * ones. A reply can set the retention days and the alert count, the latter only for the account it
 * was requested for. Since the object may be destroyed during a wait, the coroutines test a
 * QPointer before they touch members again.
 */
#include "state/deviceidentity.h"

#include "core/lifecyclelistener.h"
#include "core/log.h"
#include "data/makerapi.h"
#include "data/securestorage.h"
#include "state/buildversion.h"
#include "state/devicecode.h"

#include <QCoroSignal>
#include <QFile>
#include <QJsonObject>
#include <QLocale>
#include <QRegularExpression>
#include <QtConcurrent>
#include <sodium.h>

#include <chrono>
#include <climits>
#include <cmath>
#include <stdexcept>

namespace zelvo {

namespace {

const QString kIdKey = QStringLiteral("zelvoiptv_device_id");
const QString kSecretKey = QStringLiteral("zelvoiptv_device_secret");
// 32 characters, without the easily confused I, O, 0 and 1. newDeviceId() draws an index from 0 to
// 31, so its bound must change together with this length.
constexpr char kIdAlphabet[] = "ABCDEFGHJKLMNPQRSTUVWXYZ23456789";

std::unique_ptr<DeviceIdentity> &deviceIdentitySlot()
{
    static std::unique_ptr<DeviceIdentity> identity;
    return identity;
}

void initSodium()
{
    // sodium_init is safe to call again; below 0 the random source is
    // unusable, which no later call could recover from.
    static const bool ready = sodium_init() >= 0;
    if (!ready)
        throw std::runtime_error("libsodium could not start");
}

// The integer part of a reply's number, kept in int range.
int wholeOf(const QJsonValue &value)
{
    // Clamped before the cast, because converting a double outside the int range is undefined: 7.9
    // gives 7, and 1e12 gives INT_MAX.
    const double whole = std::trunc(value.toDouble());
    if (whole >= double(INT_MAX))
        return INT_MAX;
    if (whole <= double(INT_MIN))
        return INT_MIN;
    return int(whole);
}

} // namespace

DeviceIdentity::DeviceIdentity(MakerApi *api, SecureStorage *storage, Clock clock)
    : _apiIn(api)
    , _storageIn(storage)
    , _clock(std::move(clock))
{
}

DeviceIdentity::~DeviceIdentity()
{
    if (_lifecycle) {
        _lifecycle->dispose();
        delete _lifecycle;
    }
}

// Looked up on each call when no object was passed in, so a replaced process-wide instance takes
// effect at once.
MakerApi &DeviceIdentity::_api() const
{
    return _apiIn ? *_apiIn : MakerApi::instance();
}

SecureStorage &DeviceIdentity::_storage() const
{
    return _storageIn ? *_storageIn : SecureStorage::instance();
}

DeviceIdentity &DeviceIdentity::instance()
{
    auto &identity = deviceIdentitySlot();
    if (!identity)
        identity = std::make_unique<DeviceIdentity>();
    return *identity;
}

void DeviceIdentity::setInstance(std::unique_ptr<DeviceIdentity> identity)
{
    deviceIdentitySlot() = std::move(identity);
}

QString DeviceIdentity::deviceIdLabel() const
{
    return DeviceCode::format(_deviceId.value_or(QString()));
}

void DeviceIdentity::setSyncAccount(std::optional<QString> account)
{
    if (account == _syncAccount)
        return;
    _syncAccount = std::move(account);
    // The count belongs to the previous account, so it must not stay visible until the next
    // check-in. A check-in still running for that account cannot bring it back, as checkin()
    // compares the accounts again.
    _alertCount.setValue(0);
    Q_EMIT changed();
}

QCoro::Task<void> DeviceIdentity::init(QString platform)
{
    _platform = std::move(platform);
    QPointer<DeviceIdentity> self(this);
    QCoro::Task<void> loading = _loadDeviceId();
    co_await loading;
    if (!self)
        co_return;

    // Started before the check-in, since _modelOrNull() gives none while _model is unset and waits
    // on the watcher for its end.
    _model = readDeviceModel();
    _modelWatch.setFuture(*_model);
    checkin(true);

    // A repeated init() would otherwise leave two listeners, each starting check-ins.
    if (_lifecycle) {
        _lifecycle->dispose();
        _lifecycle->deleteLater();
    }
    _lifecycle = new LifecycleListener({}, {}, [self] {
        if (self)
            self->checkin();
    }, this);
}

// Reads the id and then the secret, creating whichever is missing or malformed. Both members are
// set together at the end, so until then checkin() returns false and no request carries an id
// without its secret.
QCoro::Task<void> DeviceIdentity::_loadDeviceId()
{
    static const QRegularExpression storedId(QStringLiteral("^[A-Z0-9]{12}$"));
    // The start no longer waits for this read: the storage is asked anew
    // after each wait, and nothing goes on once this object is gone (a
    // storage held across a wait may have been replaced meanwhile).
    QPointer<DeviceIdentity> self(this);

    QString id;
    bool stored = false;
    const SecureStorage::Result idRead = co_await _storage().read(kIdKey);
    if (!self)
        co_return;
    if (idRead.ok() && storedId.match(idRead.value).hasMatch()) {
        id = idRead.value;
        stored = true;
    } else {
        id = newDeviceId();
        // Written only when the storage answered, with an unusable value or with none. After any
        // other failure it may still hold the real id, which a write would replace; the new one
        // then serves this run alone.
        if (idRead.ok() || idRead.status == SecureStorage::Status::notFound) {
            const SecureStorage::Result written = co_await _storage().write(kIdKey, id);
            if (!self)
                co_return;
            stored = written.ok();
        }
    }
    if (!stored)
        zlog("identity", QStringLiteral("the device id is kept for this run only"), LogLevel::warning);

    QString secret;
    stored = false;
    const SecureStorage::Result secretRead = co_await _storage().read(kSecretKey);
    if (!self)
        co_return;
    if (secretRead.ok() && isValidDeviceSecret(secretRead.value)) {
        secret = secretRead.value;
        stored = true;
    } else {
        secret = newDeviceSecret();
        // Same rule as for the id: a secret that could not be read is not overwritten.
        if (secretRead.ok() || secretRead.status == SecureStorage::Status::notFound) {
            const SecureStorage::Result written = co_await _storage().write(kSecretKey, secret);
            if (!self)
                co_return;
            stored = written.ok();
        }
    }
    if (!stored)
        zlog("identity", QStringLiteral("the device secret is kept for this run only"), LogLevel::warning);
    _deviceId = id;
    _deviceSecret = secret;
}

QString DeviceIdentity::newDeviceId()
{
    initSodium();
    QString id;
    for (int i = 0; i < 12; ++i)
        id.append(QLatin1Char(kIdAlphabet[randombytes_uniform(32)]));
    return id;
}

QString DeviceIdentity::newDeviceSecret()
{
    initSodium();
    // 16 random bytes become 32 lower-case hex digits, the shortest form isValidDeviceSecret()
    // accepts.
    QByteArray bytes(16, '\0');
    randombytes_buf(bytes.data(), size_t(bytes.size()));
    return QString::fromLatin1(bytes.toHex());
}

bool DeviceIdentity::isValidDeviceSecret(const QString &text)
{
    static const QRegularExpression pattern(QStringLiteral("^[0-9a-f]{32,64}$"));
    return pattern.match(text).hasMatch();
}

// Replaces each run of characters outside the allowed set with a space, then merges the spaces:
// "Mini™  PC" becomes "Mini PC". A name with nothing left gives none.
std::optional<QString> DeviceIdentity::cleanDeviceModel(const std::optional<QString> &text)
{
    if (!text)
        return std::nullopt;
    static const QRegularExpression outside(QStringLiteral("[^0-9A-Za-z .,_()+\\-/]+"));
    static const QRegularExpression spaces(QStringLiteral("\\s+"));
    QString clean = QString(*text).replace(outside, QStringLiteral(" "));
    clean = clean.replace(spaces, QStringLiteral(" ")).trimmed();
    // Trimmed again, because the cut can fall right after a space.
    if (clean.size() > 40)
        clean = clean.left(40).trimmed();
    if (clean.isEmpty())
        return std::nullopt;
    return clean;
}

// Runs on a pool thread, so the file access does not hold up the event loop. The lambda captures
// nothing and may outlive this object. A missing, unreadable or blank product name gives "Linux".
QFuture<std::optional<QString>> DeviceIdentity::readDeviceModel()
{
    return QtConcurrent::run([]() -> std::optional<QString> {
        QFile product(QStringLiteral("/sys/class/dmi/id/product_name"));
        if (product.open(QIODevice::ReadOnly)) {
            const QString name = QString::fromUtf8(product.read(256)).trimmed();
            if (!name.isEmpty())
                return name;
        }
        return QStringLiteral("Linux");
    });
}

QString DeviceIdentity::localeName()
{
    // What the platform calls its locale, in POSIX precedence.
    QString name;
    for (const char *variable : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
        name = qEnvironmentVariable(variable);
        // A variable that is set but empty counts as unset, and the next one is tried.
        if (!name.isEmpty())
            break;
    }
    if (name.isEmpty())
        name = QLocale::system().name();
    // Drops the encoding: "tr_TR.UTF-8" becomes "tr_TR".
    const qsizetype dot = name.indexOf(QLatin1Char('.'));
    return dot < 0 ? name : name.left(dot);
}

// Waits at most kModelWaitMs for the model, so a slow read delays a check-in only by that much and
// the request then goes out without it.
QCoro::Task<std::optional<QString>> DeviceIdentity::_modelOrNull()
{
    if (!_model)
        co_return std::nullopt;
    QPointer<DeviceIdentity> self(this);
    if (!_model->isFinished()) {
        using namespace std::chrono;
        co_await qCoro(&_modelWatch, &QFutureWatcherBase::finished, milliseconds(kModelWaitMs));
        // The wait ends on the signal or on the timeout alike, so the future itself is asked which
        // it was.
        if (!self || !_model->isFinished())
            co_return std::nullopt;
    }
    // A cancelled future counts as finished too but may hold no result to read.
    if (_model->isCanceled() || _model->resultCount() == 0)
        co_return std::nullopt;
    co_return cleanDeviceModel(_model->result());
}

// True means registered, either by this request or, when throttled, by a recent one. Errors
// derived from std::exception are logged and give false, so callers may drop the task as init()
// does.
QCoro::Task<bool> DeviceIdentity::checkin(bool force)
{
    if (!_deviceId)
        co_return false;
    if (!force && _lastCheckin && _lastCheckin->secsTo(_now()) < kThrottleSeconds)
        co_return true;

    // Numbers the requests so that replies arriving out of order do no harm. If reply 2 was
    // applied first, reply 1 has 1 < 2: it still counts as registered, but its values are ignored.
    const int seq = ++_checkinSeq;
    ++_running;
    Q_EMIT changed();
    QPointer<DeviceIdentity> self(this);
    bool registered = false;
    try {
        // Copied before the waits, as setSyncAccount() may change the member while the request
        // runs.
        const std::optional<QString> account = _syncAccount;
        std::optional<QString> model;
        if (account) {
            model = co_await _modelOrNull();
            if (!self)
                co_return false;
        }
        JsonFields body {
            {QStringLiteral("device_id"), *_deviceId},
            {QStringLiteral("platform"), _platform.value_or(QStringLiteral("windows"))},
            {QStringLiteral("app_version"), kBuildVersion},
            {QStringLiteral("locale"), localeName()},
        };
        if (_deviceSecret)
            body.append({QStringLiteral("device_secret"), *_deviceSecret});
        if (account)
            body.append({QStringLiteral("account"), *account});
        if (model)
            body.append({QStringLiteral("model"), *model});
        const MakerReply reply =
            co_await _api().post(QStringLiteral("/zelvoiptv/checkin"), std::move(body), MakerApi::kCheckinTimeoutMs);
        if (!self)
            co_return false;
        if (reply.status == 200) {
            if (!reply.json)
                throw std::runtime_error("the check-in reply is not a JSON object");
            if (seq < _appliedSeq) {
                registered = true;
            } else {
                _appliedSeq = seq;
                const QJsonValue days = reply.json->value(QStringLiteral("download_days"));
                if (!days.isUndefined()) {
                    if (!days.isDouble())
                        throw std::runtime_error("download_days is not a number");
                    const int whole = wholeOf(days);
                    // Zero, negative numbers and fractions below 1 leave the retention unchanged.
                    if (whole > 0 && retentionDaysHook)
                        retentionDaysHook(whole);
                }
                // Set only once a reply is applied, so a request that got no answer does not
                // throttle the next attempt.
                _lastCheckin = _now();
                if (account == _syncAccount) {
                    const QJsonValue alerts = reply.json->value(QStringLiteral("alerts"));
                    if (!alerts.isUndefined() && !alerts.isDouble())
                        throw std::runtime_error("alerts is not a number");
                    // Without an account, or without the field in the reply, the count returns to
                    // 0.
                    _alertCount.setValue(account && alerts.isDouble() ? wholeOf(alerts) : 0);
                }
                registered = true;
            }
        }
    } catch (const std::exception &e) {
        zlog("identity", QStringLiteral("check-in failed: %1").arg(QString::fromUtf8(e.what())));
    }
    if (!self)
        co_return false;
    // Balances the increment above on success and on a caught error; the early returns skip it
    // only when the object is gone.
    --_running;
    Q_EMIT changed();
    co_return registered;
}

// Adds just the values already loaded, so before _loadDeviceId() has finished the body stays
// unchanged.
void DeviceIdentity::appendProof(JsonFields &body) const
{
    if (_deviceId)
        body.append({QStringLiteral("device_id"), *_deviceId});
    if (_deviceSecret)
        body.append({QStringLiteral("device_secret"), *_deviceSecret});
}

} // namespace zelvo
