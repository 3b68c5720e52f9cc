/*
 * Keeps one native media session in step with the player screen that owns it. claim names the
 * owner and its handlers; update, setArmed and deactivate then act for that owner alone and reach
 * the channel through _invoke. Native calls come back through handleCall, which hands commands to
 * the owner and lets shutdown wait for it. _supported gates what goes out: a native call sets it
 * to true, a missing native side to false.
 */
#include "player/platform/playermediasession.h"
#include "core/monotonic.h"

#include "core/redact.h"
#include "core/telemetry.h"
#include "player/mpv/closewaiter.h"
#include "state/nativechannel.h"

#include <QCoroSignal>
#include <QPointer>
#include <QVariantMap>

#include <cstdlib>
#include <memory>

namespace zelvo {

using namespace std::chrono_literals;

namespace {

// Measured from the last recorded update: once this has passed, the next snapshot is sent even
// when nothing changed.
constexpr std::chrono::microseconds kResendAfter = 1s;
constexpr std::chrono::microseconds kSessionDrift = 1500ms;

std::unique_ptr<PlayerMediaSession> &playerMediaSessionSlot()
{
    static std::unique_ptr<PlayerMediaSession> session;
    return session;
}

QCoro::Task<QVariant> answerSessionCall(QString method, QVariant arguments)
{
    if (!playerMediaSessionSlot())
        co_return QVariant();
    QCoro::Task<QVariant> answer = playerMediaSessionSlot()->handleCall(std::move(method), std::move(arguments));
    co_return co_await answer;
}

qint64 wholeMs(std::chrono::microseconds value)
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(value).count();
}

QCoro::Task<> send(QPointer<PlayerMediaSession> session, std::optional<bool> *supported, QString method,
                   QVariant arguments)
{
    try {
        QCoro::Task<QVariant> call =
            NativeChannel::named(PlayerMediaSession::channelName).invoke(std::move(method), std::move(arguments));
        co_await call;
        // supported points into the session, which may have been destroyed during the await; the
        // QPointer tells before it is written.
        if (session)
            *supported = true;
    } catch (const NativeChannelMissing &) {
        if (session)
            *supported = false;
    } catch (...) {
        // One lost update is corrected by the next one.
    }
}

// Runs the owner's shutdown handler and completes done with its answer.
QCoro::Task<> runShutdown(PlayerMediaSession::ShutdownHandler handler, std::shared_ptr<CloseWaiter> done,
                          std::shared_ptr<std::optional<bool>> answer)
{
    // handler is this coroutine's own copy, so its captures live until the task it started has
    // finished, even if the session drops its handler.
    try {
        QCoro::Task<bool> keep = handler();
        *answer = co_await keep;
    } catch (...) {
        // A failing handler is answered as if there were none.
    }
    // Also reached after a failure, so the waiter need not run into the time limit.
    done->complete();
}

QVariantMap shutdownAnswer(bool stopped, bool keepProcess)
{
    return {{QStringLiteral("stopped"), stopped}, {QStringLiteral("keepProcess"), keepProcess}};
}

} // namespace

const QString PlayerMediaSession::channelName = QStringLiteral("zelvoiptv/media_session");
std::function<qint64()> PlayerMediaSession::clock = &monotonicMs;

QVariantMap PlaybackSnapshot::toMap() const
{
    QVariantMap map{{QStringLiteral("playing"), playing},
                    {QStringLiteral("positionMs"), wholeMs(position)},
                    {QStringLiteral("rate"), playing ? 1.0 : 0.0}};
    // A duration that is unknown, zero or negative is left out of the map.
    if (duration && *duration > 0us)
        map.insert(QStringLiteral("durationMs"), wholeMs(*duration));
    return map;
}

PlayerMediaSession::PlayerMediaSession()
{
    NativeChannel::setHandler(channelName, &answerSessionCall);
}

// The handler stays: it answers nothing once the instance is gone, and
// removing it here could run after the handler table itself was destroyed
// at exit.
PlayerMediaSession::~PlayerMediaSession() = default;

PlayerMediaSession &PlayerMediaSession::instance()
{
    if (!playerMediaSessionSlot())
        playerMediaSessionSlot().reset(new PlayerMediaSession());
    return *playerMediaSessionSlot();
}

void PlayerMediaSession::resetInstanceForTest()
{
    playerMediaSessionSlot().reset();
}

void PlayerMediaSession::claim(MpvPipHost *host, CommandHandler onCommand, ShutdownHandler onShutdown)
{
    // A new owner's first update must not be measured against the previous owner's; the same host
    // claiming again just replaces its handlers.
    if (host != _owner) {
        _lastSent.reset();
        _armed = false;
    }
    _owner = host;
    _onCommand = std::move(onCommand);
    _onShutdown = std::move(onShutdown);
}

void PlayerMediaSession::update(MpvPipHost *host, const PlaybackSnapshot &snapshot, bool force)
{
    if (!host || host != _owner)
        return;
    if (!force && _lastSent && !_needsUpdate(snapshot))
        return;
    _lastSent = Sent{snapshot, clock()};
    _invoke(QStringLiteral("update"), snapshot.toMap());
}

bool PlayerMediaSession::_needsUpdate(const PlaybackSnapshot &snapshot) const
{
    const PlaybackSnapshot &last = _lastSent->snapshot;
    if (snapshot.playing != last.playing || snapshot.duration != last.duration)
        return true;
    const std::chrono::microseconds passed = std::chrono::milliseconds(clock() - _lastSent->at);
    if (passed >= kResendAfter)
        return true;
    // With 10 s sent while playing and 400 ms passed, 10.4 s is expected: 12 s is 1.6 s off and is
    // sent, 11.9 s is exactly at the limit and is not.
    const std::chrono::microseconds expected = last.playing ? last.position + passed : last.position;
    return std::abs((snapshot.position - expected).count()) > kSessionDrift.count();
}

void PlayerMediaSession::setArmed(MpvPipHost *host, bool armed)
{
    if (!host || host != _owner || armed == _armed)
        return;
    _armed = armed;
    _invoke(QStringLiteral("setArmed"), QVariantMap{{QStringLiteral("armed"), armed}});
}

void PlayerMediaSession::deactivate(MpvPipHost *host)
{
    // A screen that closes after another has claimed the session is no longer owner and must not
    // end it.
    if (!host || host != _owner)
        return;
    _owner = nullptr;
    _onCommand = nullptr;
    _onShutdown = nullptr;
    _lastSent.reset();
    _armed = false;
    _invoke(QStringLiteral("deactivate"));
}

void PlayerMediaSession::_invoke(QString method, QVariant arguments)
{
    // An empty optional also differs from true, so nothing goes out until support is known.
    if (_supported != true)
        return;
    send(QPointer<PlayerMediaSession>(this), &_supported, std::move(method), std::move(arguments));
}

QCoro::Task<QVariant> PlayerMediaSession::handleCall(QString method, QVariant arguments)
{
    // A call proves that the native side exists.
    _supported = true;
    if (method == QLatin1String("shutdown")) {
        QCoro::Task<QVariant> answer = _shutdown();
        co_return co_await answer;
    }
    const std::optional<SessionCommand> command = SessionCommand::fromCall(method, arguments);
    if (!command)
        co_return QVariant();
    // The reason is the native side's text: it may carry anything.
    if (command->reason)
        Telemetry::breadcrumb(redactUrls(QStringLiteral("media session ") + sessionActionName(command->action) +
                                         QStringLiteral(": ") + *command->reason),
                              QStringLiteral("player"));
    if (_onCommand) {
        // A copy, because the handler may claim or deactivate and so replace _onCommand while it
        // runs.
        const CommandHandler handler = _onCommand;
        handler(*command);
    }
    co_return QVariant();
}

QCoro::Task<QVariant> PlayerMediaSession::_shutdown()
{
    if (!_onShutdown) {
        // An owner without a shutdown handler is told to stop by an ordinary command, but the
        // answer says not stopped, since nothing confirms it.
        if (_onCommand) {
            const CommandHandler handler = _onCommand;
            SessionCommand stop;
            stop.action = SessionAction::stop;
            stop.reason = QStringLiteral("appClosing");
            handler(stop);
        }
        co_return shutdownAnswer(false, false);
    }
    // Shared with runShutdown, which may finish after the time limit and still use both.
    auto done = std::make_shared<CloseWaiter>();
    // Still empty after the wait, through a failure or the time limit, it is reported as not
    // stopped.
    auto answer = std::make_shared<std::optional<bool>>();
    runShutdown(_onShutdown, done, answer);
    // A handler that finishes without suspending has already completed the waiter; waiting for the
    // signal then would last the whole limit.
    if (!done->isCompleted())
        co_await qCoro(done.get(), &CloseWaiter::completed, shutdownLimit);
    // Only locals from here: the session may have gone meanwhile.
    if (!*answer)
        co_return shutdownAnswer(false, false);
    co_return shutdownAnswer(true, **answer);
}

} // namespace zelvo
