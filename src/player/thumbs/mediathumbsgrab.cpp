// The frame grab of MediaThumbs: a hidden libmpv player per job.
#include "player/thumbs/mediathumbs.h"

#include "player/slots/hiddenplayer.h"
#include "player/mpv/mpvseek.h"

#include <QCoroTimer>

#include <chrono>

namespace zelvo {

using namespace std::chrono_literals;

namespace {

constexpr qint64 kDemuxerBytes = 4 * 1024 * 1024;
// Applies twice when the length is unknown: once to the opening, then again to the wait for the
// length.
constexpr int kDurationWaitMs = 8000;
constexpr int kSeekMs = 6000;
constexpr int kScreenshotMs = 4000;

// Opens, seeks and takes the still; throws when the URL is refused.
QCoro::Task<MediaThumbs::Bytes> grabFrom(QPointer<MpvPlayer> player, QString url, std::optional<double> duration)
{
    // Built outside the co_await: g++ 12 cannot keep temporaries of its
    // expression in the coroutine frame.
    const QList<hiddenplayer::Setting> settings = {
        {QStringLiteral("hwdec"), QStringLiteral("no")},
        {QStringLiteral("cache"), QStringLiteral("no")},
        {QStringLiteral("network-timeout"), QStringLiteral("10")},
        {QStringLiteral("user-agent"), QStringLiteral("Zelvo IPTV Streamer/1.0")},
        {QStringLiteral("aid"), QStringLiteral("no")},
        {QStringLiteral("sid"), QStringLiteral("no")},
        {QStringLiteral("hr-seek"), QStringLiteral("yes")},
        {QStringLiteral("hr-seek-framedrop"), QStringLiteral("yes")},
        {QStringLiteral("vf"), QStringLiteral("scale=480:-2")},
    };
    // Set before the file is opened, so that they hold for it from the start. The scale filter
    // makes the still 480 wide, with an even height that keeps the proportions.
    co_await hiddenplayer::setEach(player, settings);
    const std::optional<IptvSource::Headers> noHeaders;
    co_await hiddenplayer::openPaused(player, url, noHeaders);
    // A seek is refused until the file opened.
    const bool opened = co_await hiddenplayer::waitOpened(player, kDurationWaitMs);
    if (!opened)
        co_return std::nullopt;
    // Also true for a length of zero, below zero or NaN. The result of the wait is ignored: if the
    // player still knows no length, frameTargetMs falls back to 20 s.
    if (!(duration.value_or(0) > 0)) {
        const auto known = [](const MpvPlayer &p) { return p.duration().value_or(0) > 0 || p.completed(); };
        co_await hiddenplayer::waitUntil(player, known, kDurationWaitMs);
        if (!player)
            co_return std::nullopt;
        duration = player->duration();
    }
    const double target = double(MediaThumbs::frameTargetMs(duration)) / 1000;
    const bool settled = co_await mpvSeekWithin(player, target, SeekMode::exact, kSeekMs);
    if (!settled || !player)
        co_return std::nullopt;
    // Gives the frame at the new position time to reach the output. The player can go away during
    // any wait, so it is checked again afterwards.
    co_await QCoro::sleepFor(200ms);
    if (!player)
        co_return std::nullopt;
    co_return co_await player->screenshotJpeg(kScreenshotMs);
}

} // namespace

QCoro::Task<MediaThumbs::Bytes> MediaThumbs::grabWithMpv(QString url, std::optional<double> durationSeconds)
{
    std::unique_ptr<MpvPlayer> player;
    MediaThumbs::Bytes shot;
    // grabFrom only watches the player, which is owned here. Failures are caught so that the
    // disposal below still runs; it stands after the handler because C++ allows no co_await inside
    // one.
    try {
        player = hiddenplayer::create(url, kDemuxerBytes);
        shot = co_await grabFrom(player.get(), url, durationSeconds);
    } catch (const std::exception &) {
        shot.reset();
    }
    co_await hiddenplayer::dispose(std::move(player));
    co_return shot;
}

} // namespace zelvo
