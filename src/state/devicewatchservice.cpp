/*
 * Fetches the account's device and alert lists from the server and keeps them in step with the
 * identity's account code and alert count. Signals from the identity reach _onIdentity and
 * _onCount, which decide whether to call refresh; refresh lets one _run through at a time, and
 * _run sends through _send and post, then stores the parsed lists. Because the identity or this
 * object can disappear during a wait, the coroutines look at a QPointer before touching members
 * again. init has to run before the identity's signals have any effect.
 */
#include "state/devicewatchservice.h"

#include "core/waker.h"

#include "core/log.h"
#include "data/makerapi.h"
#include "l10n/applocalizations.h"
#include "state/deviceidentity.h"

#include <QCoroSignal>
#include <QCoroTimer>
#include <QTimer>
#include <algorithm>

namespace zelvo {

namespace {

std::unique_ptr<DeviceWatchService> &deviceWatchSlot()
{
    static std::unique_ptr<DeviceWatchService> service;
    return service;
}

// Folds a reply into one number: 0 for none, 200 for an object without "_status", otherwise the
// code post put there, so {"_status": 404} gives 404.
int statusOf(const std::optional<QJsonObject> &reply)
{
    if (!reply)
        return 0;
    return reply->value(QStringLiteral("_status")).toInt(200);
}

} // namespace

DeviceWatchService::DeviceWatchService(DeviceIdentity *identity, MakerApi *api)
    : _identityIn(identity)
    , _apiIn(api)
{
}

DeviceWatchService &DeviceWatchService::instance()
{
    auto &service = deviceWatchSlot();
    if (!service)
        service = std::make_unique<DeviceWatchService>();
    return *service;
}

// Destroys the previous service, so references taken from instance() end here; its suspended
// coroutines find their QPointer null and stop.
void DeviceWatchService::setInstance(std::unique_ptr<DeviceWatchService> service)
{
    deviceWatchSlot() = std::move(service);
}

// An injected identity that has been destroyed reads as null, so the process-wide one takes over.
DeviceIdentity &DeviceWatchService::_identity() const
{
    return _identityIn ? *_identityIn : DeviceIdentity::instance();
}

MakerApi &DeviceWatchService::_api() const
{
    return _apiIn ? *_apiIn : MakerApi::instance();
}

bool DeviceWatchService::hasService() const
{
    return !_api().base().isEmpty();
}

void DeviceWatchService::init()
{
    if (_inited)
        return;
    _inited = true;
    DeviceIdentity &identity = _identity();
    connect(&identity.alertCount(), &IntNotifier::valueChanged, this, &DeviceWatchService::_onCount);
    connect(&identity, &DeviceIdentity::changed, this, &DeviceWatchService::_onIdentity);
    _onIdentity();
}

void DeviceWatchService::_onIdentity()
{
    DeviceIdentity &identity = _identity();
    const std::optional<QString> account = identity.syncAccount();
    // Lists of one account must not show under another, so a switch empties them before anything
    // new is requested.
    const bool switched = account != _account;
    if (switched) {
        _account = account;
        _devices.clear();
        _alerts.clear();
        _error.clear();
        _loaded = false;
        Q_EMIT changed();
    }
    if (!account)
        return;
    const bool first = !_identityRan;
    _identityRan = true;
    if (first || switched) {
        // The running request belongs to the previous account and will drop its reply; _again
        // makes refresh start one for the new account afterwards.
        if (_inFlight)
            _again = true;
        else
            refresh();
        return;
    }
    if (_inFlight || identity.checkingIn())
        return;
    const int count = identity.alertCount().value();
    // Asks again only when the count gives a reason. With 3 alerts loaded, a count of 3 does
    // nothing and 4 refreshes; after a network error any positive count retries. A refusal
    // (kVerify) is not repeated on its own, since each check-in would trigger it again.
    if (count > 0 && _error != kVerify && (_error == kNetwork || !_loaded || count != _alerts.size()))
        refresh();
}

void DeviceWatchService::_onCount(int count)
{
    // _run writes the size of its fresh list into the count; reacting to that would request the
    // same list again.
    if (_ownEcho)
        return;
    if (!_inFlight) {
        if (count > 0)
            refresh();
        return;
    }
    // Keeps the highest count seen during a request: 2, 5, 3 leaves 5. Counts arriving during
    // _run's own check-in are ignored, because the list is requested again right after it.
    if (!_waitingCheckin && (!_pendingCount || count > *_pendingCount))
        _pendingCount = count;
}

QCoro::Task<bool> DeviceWatchService::refresh(std::optional<qint64> ack, std::optional<QString> forget)
{
    QPointer<DeviceWatchService> self(this);
    const bool plain = !ack && !forget;
    // Not QCoro's signal wait, which queues a resumption for every emission
    // and may resume a waiter that already went on.
    const auto requestEnded = [this]() -> QCoro::Task<bool> {
        Waker waker;
        waker.listen(this, &DeviceWatchService::requestEnded);
        // Deletion wakes the waiter too, so it can see self is null instead of sitting out the 30
        // seconds.
        waker.listen(this, &QObject::destroyed);
        co_return co_await waker.wait(std::chrono::seconds(30));
    };
    if (plain && _inFlight) {
        co_await requestEnded();
        // A joined refresh has no result of its own and judges by the state the running request
        // left.
        co_return self && _error.isEmpty() && _loaded;
    }
    // Checked again after each wake-up: the wait may have timed out, or another queued caller may
    // have gone first.
    while (_inFlight) {
        co_await requestEnded();
        if (!self)
            co_return false;
    }

    // Set before the first suspension, so that calls arriving meanwhile join or queue.
    _inFlight = true;
    bool fetched = false;
    std::exception_ptr failure;
    try {
        fetched = co_await _run(ack, forget);
    } catch (...) {
        // Held back until the bookkeeping below is done; otherwise _inFlight would stay set and
        // queued callers would wait without end.
        failure = std::current_exception();
    }
    if (!self)
        co_return false;
    // Cleared before the signal, so that a woken waiter finds the way free.
    _inFlight = false;
    Q_EMIT requestEnded();
    if (!self)
        co_return false;
    // Both notes are taken and reset first, so the follow-up starts without them. A pending 5
    // against 4 fetched alerts asks again, against 5 it does not.
    const std::optional<int> pending = std::exchange(_pendingCount, std::nullopt);
    const bool again = std::exchange(_again, false);
    if (again || (pending && *pending > _alerts.size() && _error.isEmpty() && _loaded))
        refresh();
    if (failure)
        std::rethrow_exception(failure);
    co_return fetched;
}

QCoro::Task<bool> DeviceWatchService::dismissAll()
{
    if (_alerts.isEmpty())
        co_return true;
    // One id acknowledges them all, and no list order is assumed: ids 7, 12, 9 send 12.
    qint64 highest = _alerts.first().id;
    for (const DeviceAlert &alert : _alerts)
        highest = std::max(highest, alert.id);
    const bool fetched = co_await refresh(highest);
    co_return fetched;
}

QCoro::Task<bool> DeviceWatchService::forget(AccountDevice device)
{
    const bool fetched = co_await refresh(std::nullopt, device.key);
    co_return fetched;
}

QCoro::Task<std::optional<QJsonObject>> DeviceWatchService::post(QString account, std::optional<qint64> ack,
                                                                 QString deviceId, std::optional<QString> deviceSecret,
                                                                 std::optional<QString> forget)
{
    JsonFields body {{QStringLiteral("device_id"), deviceId}, {QStringLiteral("account"), account}};
    if (deviceSecret)
        body.append({QStringLiteral("device_secret"), *deviceSecret});
    // A double holds whole ids exactly up to 2^53.
    if (ack)
        body.append({QStringLiteral("ack"), double(*ack)});
    if (forget)
        body.append({QStringLiteral("forget"), *forget});
    try {
        const MakerReply reply =
            co_await _api().post(QStringLiteral("/zelvoiptv/devices"), std::move(body), MakerApi::kDevicesTimeoutMs);
        if (reply.status == 200)
            co_return reply.json;
        // These two are passed on because _run answers them differently from a plain failure; a
        // 500, like an unreachable server, gives none.
        if (reply.status == 403 || reply.status == 404)
            co_return QJsonObject {{QStringLiteral("_status"), reply.status}};
    } catch (const MakerApiUnreachable &) {
    }
    co_return std::nullopt;
}

QCoro::Task<std::optional<QJsonObject>> DeviceWatchService::_send(QString account, std::optional<qint64> ack,
                                                                  std::optional<QString> forget)
{
    DeviceIdentity &identity = _identity();
    std::optional<QJsonObject> reply = co_await post(std::move(account), ack, identity.deviceId().value_or(QString()),
                                                     identity.deviceSecret(), std::move(forget));
    co_return reply;
}

QCoro::Task<bool> DeviceWatchService::_run(std::optional<qint64> ack, std::optional<QString> forget)
{
    QPointer<DeviceWatchService> self(this);
    QPointer<DeviceIdentity> identity(&_identity());
    // The account is fixed here and compared after the waits, so a reply for an account left
    // meanwhile is not stored.
    const std::optional<QString> account = identity->syncAccount();
    if (!account || !identity->deviceId()) {
        _devices.clear();
        _alerts.clear();
        _error = kNoAccount;
        Q_EMIT changed();
        co_return false;
    }
    _busy = true;
    Q_EMIT changed();

    const auto sameAccount = [&] { return identity && identity->syncAccount() == account; };
    const auto finish = [&](bool fetched) {
        _busy = false;
        Q_EMIT changed();
        return fetched;
    };

    std::optional<QJsonObject> reply = co_await _send(*account, ack, forget);
    if (!self)
        co_return false;
    // Only an acknowledgement or removal gets a second try, after retryDelayMs; a failed plain
    // read just reports the error.
    if (!reply && (ack || forget)) {
        QTimer pause;
        pause.setSingleShot(true);
        pause.start(retryDelayMs);
        co_await pause;
        if (!self)
            co_return false;
        if (!sameAccount())
            co_return finish(false);
        reply = co_await _send(*account, ack, forget);
        if (!self)
            co_return false;
    }
    // The server does not know this device yet, so a forced check-in registers it and the same
    // request goes out once more.
    if (statusOf(reply) == 404) {
        _waitingCheckin = true;
        try {
            QCoro::Task<bool> checkin = identity->checkin(true);
            co_await checkin;
        } catch (...) {
            if (self) {
                _waitingCheckin = false;
                finish(false);
            }
            throw;
        }
        if (!self)
            co_return false;
        _waitingCheckin = false;
        if (!sameAccount())
            co_return finish(false);
        reply = co_await _send(*account, ack, forget);
        if (!self)
            co_return false;
        // Still 404 after registering is taken to mean the device to forget is already gone.
        // Asking without the key brings the current list, and an acknowledgement stays in the
        // request.
        if (forget && statusOf(reply) == 404) {
            forget.reset();
            reply = co_await _send(*account, ack, forget);
            if (!self)
                co_return false;
        }
    }
    if (!sameAccount())
        co_return finish(false);
    const int status = statusOf(reply);
    if (status == 403) {
        _error = kVerify;
        co_return finish(false);
    }
    // A remaining 404 lands here as well. Lists fetched earlier stay in place beside the error.
    if (status != 200 || !reply) {
        _error = kNetwork;
        co_return finish(false);
    }
    _devices = parseAccountDevices(reply->value(QStringLiteral("devices")));
    _alerts = parseDeviceAlerts(reply->value(QStringLiteral("alerts")));
    _error.clear();
    _loaded = true;
    // Raised only around setValue, so that _onCount skips this one change while other listeners
    // still get it.
    _ownEcho = true;
    identity->alertCount().setValue(int(_alerts.size()));
    _ownEcho = false;
    co_return finish(true);
}

QString deviceErrorText(const AppLocalizations &l, const QString &code)
{
    if (code.isEmpty())
        return {};
    if (code == DeviceWatchService::kNoAccount)
        return l.pick(QStringLiteral("Add an IPTV account to see the devices using it."),
                      QStringLiteral("Kullanan cihazları görmek için bir IPTV hesabı ekleyin."));
    if (code == DeviceWatchService::kNoService)
        return l.pick(QStringLiteral("This build of Zelvo Player has no device service, so the devices using your "
                                     "account can't be shown. Only this device is listed."),
                      QStringLiteral("Zelvo Player'ın bu sürümünde cihaz hizmeti yok; bu yüzden hesabınızı kullanan "
                                     "cihazlar gösterilemiyor. Yalnızca bu cihaz listelenir."));
    if (code == DeviceWatchService::kVerify)
        return l.pick(QStringLiteral("This device could not be verified. Contact support with your device ID."),
                      QStringLiteral("Bu cihaz doğrulanamadı. Cihaz kimliğinizle destekle iletişime geçin."));
    // Covers kNetwork and any code not handled above.
    return l.pick(QStringLiteral("Couldn't reach the server, please try again later"),
                  QStringLiteral("Sunucuya ulaşılamadı, daha sonra tekrar deneyin"));
}

} // namespace zelvo
