#include "player/thumbs/seekthumbengine.h"

#include "player/slots/hiddenplayer.h"
#include "player/mpv/mpvseek.h"
#include "player/playererror.h"
#include "player/slots/playerslot.h"

#include <QCoroTimer>

#include <chrono>

namespace zelvo {

using namespace std::chrono_literals;

namespace {

constexpr qint64 kEngineDemuxerBytes = 8 * 1024 * 1024;
constexpr int kEngineDurationWaitMs = 8000;
constexpr int kEngineSeekMs = 4000;
constexpr int kEngineScreenshotMs = 3000;

} // namespace

std::shared_ptr<SeekThumbEngine> MpvSeekThumbEngine::create()
{
    return std::shared_ptr<MpvSeekThumbEngine>(new MpvSeekThumbEngine);
}

QCoro::Task<> MpvSeekThumbEngine::open(QString url)
{
    const std::shared_ptr<MpvSeekThumbEngine> self = shared_from_this();
    _player = hiddenplayer::create(url, kEngineDemuxerBytes);
    const QPointer<MpvPlayer> player = _player.get();
    // Built outside the co_await: g++ 12 cannot keep temporaries of its
    // expression in the coroutine frame.
    const QList<hiddenplayer::Setting> settings = {
        {QStringLiteral("hr-seek"), QStringLiteral("yes")},
        {QStringLiteral("hr-seek-framedrop"), QStringLiteral("yes")},
        {QStringLiteral("cache"), QStringLiteral("no")},
        {QStringLiteral("network-timeout"), QStringLiteral("10")},
        {QStringLiteral("user-agent"), QStringLiteral("Zelvo IPTV Streamer/1.0")},
        {QStringLiteral("hwdec"), QStringLiteral("no")},
    };
    co_await hiddenplayer::setEach(player, settings);
    // The account's headers, as every player of its streams sends them: a
    // provider that needs its user agent or a token answers nothing else.
    const std::optional<IptvSource::Headers> headers =
        PlayerSlot::headersFor ? PlayerSlot::headersFor(url) : std::nullopt;
    co_await hiddenplayer::openPaused(player, url, headers);
    // Seeks need the file opened; a file that ends first did not open.
    const bool opened = co_await hiddenplayer::waitOpened(player, kEngineDurationWaitMs);
    if (!opened)
        throw PlayerError::aboutLink(QStringLiteral("%1 did not open"), url);
    // Scrubbing needs the length too (a time-out is ignored).
    const auto known = [](const MpvPlayer &p) { return p.duration().value_or(0) > 0 || p.completed(); };
    co_await hiddenplayer::waitUntil(player, known, kEngineDurationWaitMs);
    if (!player)
        throw PlayerError(QStringLiteral("the player was closed"));
}

QCoro::Task<std::optional<QByteArray>> MpvSeekThumbEngine::grab(double positionSeconds)
{
    const std::shared_ptr<MpvSeekThumbEngine> self = shared_from_this();
    const QPointer<MpvPlayer> player = _player.get();
    if (!player)
        co_return std::nullopt;
    const bool settled = co_await mpvSeekWithin(player, positionSeconds, SeekMode::exact, kEngineSeekMs);
    if (!settled || !player)
        co_return std::nullopt;
    // The frame at the position is being handed to the output.
    co_await QCoro::sleepFor(80ms);
    if (!player)
        co_return std::nullopt;
    co_return co_await player->screenshotJpeg(kEngineScreenshotMs);
}

void MpvSeekThumbEngine::dispose()
{
    _player.reset();
}

} // namespace zelvo
