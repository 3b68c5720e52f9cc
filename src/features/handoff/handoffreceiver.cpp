/*
 * Receives a handoff through a relay. start() opens a session under a new key pair, a timer then
 * polls until an envelope comes, and _open() decrypts and decodes it; accept() applies it or
 * reject() refuses it, and the relay is told the outcome. _stage records how far this has come and
 * decides which calls have an effect. Coroutines outlive the call that began them, so start() and
 * dispose() raise _generation, and a result from an older generation changes no stage. Code after
 * an await must check that the object still exists before it touches members.
 */
#include "features/handoff/handoffreceiver.h"

#include "core/log.h"
#include "state/devicecode.h"
#include "state/deviceidentity.h"

#include <QPointer>

#include <exception>

namespace zelvo {

namespace {

// Sent without waiting: an acknowledgement never changes the stage, and
// its failures are the relay's to notice.
QCoro::Task<void> ackQuietly(std::shared_ptr<HandoffClient> client, QString deviceId, QString deviceSecret,
                             int accountCount, bool ok, QString sid)
{
    // The parameters are copies because the caller does not wait: the receiver may be gone before
    // the answer comes, and the shared pointer keeps the client alive until then.
    try {
        QCoro::Task<void> sending = client->ack(deviceId, deviceSecret, accountCount, ok, sid);
        co_await std::move(sending);
    } catch (const std::exception &e) {
        zlog("handoff", QStringLiteral("ack failed: %1").arg(QString::fromUtf8(e.what())));
    }
}

} // namespace

HandoffReceiver::HandoffReceiver(HandoffReceiverOptions options, QObject *parent)
    : QObject(parent)
    , _options(std::move(options))
    , _client(_options.client ? _options.client : handoffClientFactory()(HandoffClientOptions{}))
{
    _pollTimer.setInterval(int(_options.pollInterval.count()));
    connect(&_pollTimer, &QTimer::timeout, this, [this] { _poll(_generation); });
}

HandoffReceiver::~HandoffReceiver()
{
    dispose();
}

// HandoffError::expired has no case of its own, since _poll() handles it before asking here; from
// _start() it would count as server.
HandoffFailure HandoffReceiver::failureOf(HandoffError error)
{
    switch (error) {
    case HandoffError::noService: return HandoffFailure::noService;
    case HandoffError::network: return HandoffFailure::network;
    case HandoffError::rateLimited: return HandoffFailure::rateLimited;
    case HandoffError::checkinFirst:
    case HandoffError::badSecret:
    case HandoffError::forbidden: return HandoffFailure::device;
    case HandoffError::secretUnbound: return HandoffFailure::unbound;
    default: return HandoffFailure::server;
    }
}

DeviceIdentity &HandoffReceiver::_identity() const
{
    return _options.identity ? *_options.identity : DeviceIdentity::instance();
}

QDateTime HandoffReceiver::_now() const
{
    return _options.clock ? _options.clock() : QDateTime::currentDateTimeUtc();
}

std::optional<QString> HandoffReceiver::code() const
{
    if (!_session)
        return std::nullopt;
    return DeviceCode::format(_session->code);
}

// Never negative: past the deadline, and while none is set, it gives 0, which _poll() takes as
// expired.
std::chrono::milliseconds HandoffReceiver::timeLeft() const
{
    if (!_expiresAt)
        return std::chrono::milliseconds(0);
    return std::chrono::milliseconds(qMax<qint64>(0, _now().msecsTo(*_expiresAt)));
}

void HandoffReceiver::start(bool userAsked)
{
    if (_disposed)
        return;
    // A start by the user gives the full number of automatic renewals again; _expired() passes
    // false so that its count goes on.
    if (userAsked)
        _renewals = 0;
    _stopPolling();
    const int generation = ++_generation;
    _session.reset();
    _link.reset();
    _expiresAt.reset();
    _payload.reset();
    _set(HandoffStage::opening);
    _start(generation);
}

QCoro::Task<void> HandoffReceiver::_start(int generation)
{
    // Null once the object is destroyed, so it is tested after each await, before any member is
    // read.
    QPointer<HandoffReceiver> self(this);
    const std::shared_ptr<HandoffClient> client = _client;
    HandoffKeyPair pair = HandoffKeyPair::generate();
    const QString pub = pair.publicB64u();
    std::optional<HandoffSession> session;
    // Without a server this device could never be verified either: the
    // missing service is the reason to give.
    if (client->base().isEmpty()) {
        _fail(generation, HandoffFailure::noService);
        co_return;
    }
    // The second round happens only when the first was answered with checkinFirst. The check-in's
    // result is not looked at; the second open() decides, and another checkinFirst then fails as
    // device.
    for (int attempt = 1; attempt <= 2 && !session; ++attempt) {
        DeviceIdentity &identity = _identity();
        if (!identity.deviceId() || !identity.deviceSecret()) {
            _fail(generation, HandoffFailure::device);
            co_return;
        }
        const QString platform = identity.platform().value_or(QStringLiteral("windows"));
        std::optional<HandoffError> error;
        try {
            QCoro::Task<HandoffSession> opening = client->open(*identity.deviceId(), *identity.deviceSecret(), platform, pub);
            session = co_await std::move(opening);
        } catch (const HandoffException &e) {
            error = e.error();
        } catch (const std::exception &e) {
            // Not the relay's answer, but the screen must not wait for ever.
            zlog("handoff", QStringLiteral("open failed: %1").arg(QString::fromUtf8(e.what())), LogLevel::warning);
            error = HandoffError::server;
        }
        if (!self || _generation != generation)
            co_return;
        if (!error)
            break;
        if (*error == HandoffError::checkinFirst && attempt == 1) {
            QCoro::Task<bool> checkin = identity.checkin(true);
            co_await std::move(checkin);
            if (!self || _generation != generation)
                co_return;
            continue;
        }
        _fail(generation, failureOf(*error));
        co_return;
    }
    // The key pair stays local until the session is open, so an outdated attempt cannot replace
    // the current key. Session, link and deadline are all set before changed() goes out, as
    // listeners may read them at once.
    _keyPair = pair;
    _session = *session;
    _link = handoffLink(session->sid, pub);
    _expiresAt = _now().addSecs(session->expiresIn);
    _set(HandoffStage::waiting);
    _pollTimer.start();
}

QCoro::Task<void> HandoffReceiver::_poll(int generation)
{
    // One request at a time: ticks during a slow one do nothing. start() does not clear
    // _pollInFlight, so a new session also waits until the old request has returned.
    if (_pollInFlight || generation != _generation || _stage != HandoffStage::waiting || !_session)
        co_return;
    if (timeLeft().count() == 0) {
        _expired(generation);
        co_return;
    }
    DeviceIdentity &identity = _identity();
    if (!identity.deviceId() || !identity.deviceSecret())
        co_return;
    QPointer<HandoffReceiver> self(this);
    const std::shared_ptr<HandoffClient> client = _client;
    // Copied because start() may clear _session during the await, and a late envelope must be
    // answered under the sid it came for.
    const HandoffSession session = *_session;
    const QString deviceId = *identity.deviceId();
    const QString deviceSecret = *identity.deviceSecret();
    _pollInFlight = true;
    std::optional<QString> envelope;
    std::optional<HandoffError> error;
    try {
        QCoro::Task<std::optional<QString>> polling = client->poll(deviceId, deviceSecret, session.sid);
        envelope = co_await std::move(polling);
    } catch (const HandoffException &e) {
        error = e.error();
    } catch (const std::exception &e) {
        // Only relay errors mean anything to the poll; keep polling.
        zlog("handoff", QStringLiteral("poll failed: %1").arg(QString::fromUtf8(e.what())), LogLevel::warning);
    }
    if (!self) {
        // Gone meanwhile: whatever came is refused all the same.
        if (envelope)
            ackQuietly(client, deviceId, deviceSecret, 0, false, session.sid);
        co_return;
    }
    // Cleared even for an outdated request, or the new session would never poll.
    _pollInFlight = false;
    const bool current = generation == _generation && _stage == HandoffStage::waiting;
    if (envelope) {
        if (!current) {
            ackQuietly(client, deviceId, deviceSecret, 0, false, session.sid);
            co_return;
        }
        _stopPolling();
        _open(*envelope);
        co_return;
    }
    // No error means that nothing has come yet or that the failure was not the relay's; the timer
    // runs on and asks again.
    if (!error || generation != _generation)
        co_return;
    switch (*error) {
    case HandoffError::expired: _expired(generation); break;
    // These may pass, so polling goes on until the deadline ends it.
    case HandoffError::network:
    case HandoffError::rateLimited:
    case HandoffError::server: break;
    default: _fail(generation, failureOf(*error)); break;
    }
}

void HandoffReceiver::_open(const QString &envelope)
{
    try {
        // open() and decode() both report by throwing, so a wrong key, format, sid or expiry all
        // end in one refusal. On success nothing is sent yet; that waits for accept(), reject() or
        // dispose().
        const QByteArray bytes = _keyPair->open(envelope);
        _payload = HandoffPayload::decode(bytes, _now(), _session->sid);
    } catch (const std::exception &e) {
        zlog("handoff", QStringLiteral("unreadable envelope: %1").arg(QString::fromUtf8(e.what())));
        _ack(*_session, 0, false);
        _fail(_generation, HandoffFailure::unreadable);
        return;
    }
    _set(HandoffStage::received);
}

// With renewals at 2, the first and second expiry each start a new session and the third one sets
// the expired stage.
void HandoffReceiver::_expired(int generation)
{
    if (generation != _generation)
        return;
    _stopPolling();
    if (_renewals >= _options.renewals) {
        _set(HandoffStage::expired);
        return;
    }
    ++_renewals;
    start(false);
}

void HandoffReceiver::_fail(int generation, HandoffFailure failure)
{
    if (generation != _generation)
        return;
    _stopPolling();
    _set(HandoffStage::failed, failure);
}

void HandoffReceiver::_set(HandoffStage stage, std::optional<HandoffFailure> failure)
{
    _stage = stage;
    _failure = failure;
    if (!_disposed)
        Q_EMIT changed();
}

void HandoffReceiver::_ack(const HandoffSession &session, int accountCount, bool ok)
{
    DeviceIdentity &identity = _identity();
    if (!identity.deviceId() || !identity.deviceSecret())
        return;
    ackQuietly(_client, *identity.deviceId(), *identity.deviceSecret(), accountCount, ok, session.sid);
}

void HandoffReceiver::_stopPolling()
{
    _pollTimer.stop();
}

QCoro::Task<std::optional<HandoffApplied>> HandoffReceiver::accept()
{
    if (_stage != HandoffStage::received || !_payload || !_session)
        co_return std::nullopt;
    QPointer<HandoffReceiver> self(this);
    const std::shared_ptr<HandoffClient> client = _client;
    DeviceIdentity *identity = &_identity();
    const int generation = _generation;
    const HandoffPayload payload = *_payload;
    const HandoffSession session = *_session;
    // Leaving the received stage before the await makes a second accept() or a reject() return
    // without effect.
    _set(HandoffStage::applying);
    std::optional<HandoffApplied> applied;
    try {
        QCoro::Task<HandoffApplied> applying = _options.apply ? _options.apply(payload) : applyHandoff(payload, true);
        applied = co_await std::move(applying);
    } catch (const std::exception &e) {
        zlog("handoff", QStringLiteral("apply failed: %1").arg(QString::fromUtf8(e.what())), LogLevel::warning);
    } catch (...) {
        zlog("handoff", QStringLiteral("apply failed"), LogLevel::warning);
    }
    if (!self) {
        // The screen went while saving: the relay still learns the outcome.
        if (identity->deviceId() && identity->deviceSecret())
            ackQuietly(client, *identity->deviceId(), *identity->deviceSecret(),
                       applied ? int(payload.accounts.size()) : 0, applied.has_value(), session.sid);
        co_return applied;
    }
    if (!applied) {
        _ack(session, 0, false);
        _fail(generation, HandoffFailure::apply);
        co_return std::nullopt;
    }
    // The payload has been applied by now, so this is kept and acknowledged even if start() ran
    // meanwhile; only the stage is left alone then.
    _applied = applied;
    _ack(session, int(payload.accounts.size()), true);
    if (_generation == generation)
        _set(HandoffStage::done);
    co_return applied;
}

void HandoffReceiver::reject()
{
    if (_stage != HandoffStage::received || !_session)
        return;
    _payload.reset();
    // Must come before start(), which clears the session that the acknowledgement names.
    _ack(*_session, 0, false);
    // A refusal shows a new code at once; the confirmation view would
    // otherwise stay up with nothing to confirm.
    start(true);
}

void HandoffReceiver::dispose()
{
    if (_disposed)
        return;
    // A payload that was received but not answered counts as refused. One that is being applied is
    // left out, since accept() sends that answer itself when it ends.
    if (_stage == HandoffStage::received && _session)
        _ack(*_session, 0, false);
    _disposed = true;
    ++_generation;
    _stopPolling();
}

} // namespace zelvo
