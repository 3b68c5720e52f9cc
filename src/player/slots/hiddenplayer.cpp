/*
 * These coroutines take one unshown libmpv player from creation through loading and waiting to
 * teardown. The caller owns it through the unique_ptr that create returns and dispose takes back.
 * The steps between hold only a QPointer, because the player can be destroyed while a coroutine is
 * suspended, and test it again after a wait.
 */
#include "player/slots/hiddenplayer.h"

#include "player/mpv/mpvoptions.h"
#include "player/oneshot.h"
#include "player/playererror.h"

#include <QCoroTimer>
#include <QElapsedTimer>

#include <chrono>

namespace zelvo::hiddenplayer {

using namespace std::chrono_literals;

namespace {

constexpr qint64 kDestroyWaitMs = 10000;

} // namespace

std::unique_ptr<MpvPlayer> create(const QString &url, qint64 cacheBytes)
{
    const bool localFile = mpvoptions::acceptsUrl(url, true);
    if (!localFile && !mpvoptions::acceptsUrl(url, false))
        throw PlayerError::aboutLink(QStringLiteral("not a stream address: %1"), url);
    MpvPlayer::Config config;
    config.cacheBytes = cacheBytes;
    config.muted = true;
    config.localFile = localFile;
    auto player = std::make_unique<MpvPlayer>(config);
    // Every player starts drawing through the render API, which needs a
    // video item; these decode into memory for their screenshots instead.
    player->setProperty(QStringLiteral("vo"), QStringLiteral("null"));
    player->setProperty(QStringLiteral("vid"), QStringLiteral("auto"));
    return player;
}

QCoro::Task<> setEach(QPointer<MpvPlayer> player, QList<Setting> settings)
{
    for (const Setting &setting : std::as_const(settings)) {
        // Tested before each setting, since the player may go during the previous wait; the
        // remaining settings are then dropped.
        if (!player)
            co_return;
        const MpvReply reply = co_await player->setProperty(setting.first, setting.second);
        Q_UNUSED(reply);
    }
}

QCoro::Task<> openPaused(QPointer<MpvPlayer> player, QString url, std::optional<IptvSource::Headers> headers)
{
    if (!player)
        throw PlayerError(QStringLiteral("the player was closed"));
    co_await player->load(url, std::nullopt, headers);
    // load() starts playback; asked right after, libmpv pauses it before
    // more than the first frames were decoded.
    if (player)
        player->setProperty(QStringLiteral("pause"), true);
}

QCoro::Task<bool> waitUntil(QPointer<MpvPlayer> player, std::function<bool(const MpvPlayer &)> done, int timeoutMs)
{
    if (!player)
        co_return false;
    // A condition that already holds may bring no further stateChanged, and the wait would then
    // run to its time-out.
    if (done(*player))
        co_return true;
    OneShot<bool> reached;
    // The connections go with this frame.
    QObject context;
    // The lambdas refer to this frame's locals. context is declared after reached, so it is
    // destroyed first and cuts the connections while reached still exists.
    QObject::connect(player.data(), &MpvPlayer::stateChanged, &context, [&] {
        if (player && done(*player))
            reached.finish(true);
    });
    QObject::connect(player.data(), &QObject::destroyed, &context, [&] { reached.finish(false); });
    const std::optional<bool> result = co_await reached.wait(timeoutMs);
    co_return result.value_or(false);
}

QCoro::Task<bool> waitOpened(QPointer<MpvPlayer> player, int timeoutMs)
{
    const auto opened = [](const MpvPlayer &p) {
        return p.duration().value_or(0) > 0 || p.position().has_value() || p.completed();
    };
    co_await waitUntil(player, opened, timeoutMs);
    // A time-out alone is not a failure: a living player that has not completed gives true.
    // Completed with a duration of 12 also gives true, completed with 0 or none gives false.
    co_return player && !(player->completed() && player->duration().value_or(0) <= 0);
}

QCoro::Task<> dispose(std::unique_ptr<MpvPlayer> player)
{
    if (!player)
        co_return;
    // Taken before the reset, after which the player can no longer be asked; the shared flag
    // outlives it.
    const std::shared_ptr<const std::atomic<bool>> destroyed = player->destroyedFlag();
    player.reset();
    QElapsedTimer clock;
    clock.start();
    while (!*destroyed && clock.elapsed() < kDestroyWaitMs)
        co_await QCoro::sleepFor(20ms);
}

} // namespace zelvo::hiddenplayer
