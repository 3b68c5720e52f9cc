/*
 * Turns an aspect mode into libmpv properties and holds the rules for stepping between modes.
 * apply takes the property list from mpvProperties, which, like videoKey, gets its ratio from
 * forcedRatio. Nothing is stored here: the caller keeps the current mode.
 */
#include "player/picturefit.h"

#include "player/mpv/mpvplayer.h"

namespace zelvo {

namespace {

VideoAspect successor(VideoAspect aspect)
{
    switch (aspect) {
    case VideoAspect::fit:
        return VideoAspect::fill;
    case VideoAspect::fill:
        return VideoAspect::stretch;
    default:
        return VideoAspect::fit;
    }
}

} // namespace

QList<VideoAspect> VideoAspectFit::all()
{
    return {VideoAspect::fit,       VideoAspect::fill,     VideoAspect::stretch,
            VideoAspect::ratio16x9, VideoAspect::ratio4x3, VideoAspect::ratio21x9};
}

std::optional<double> VideoAspectFit::forcedRatio(VideoAspect aspect)
{
    switch (aspect) {
    case VideoAspect::ratio16x9:
        return 16.0 / 9.0;
    case VideoAspect::ratio4x3:
        return 4.0 / 3.0;
    case VideoAspect::ratio21x9:
        return 64.0 / 27.0;
    default:
        return std::nullopt;
    }
}

VideoAspect VideoAspectFit::cycledWithin(VideoAspect current, const QList<VideoAspect> &allowed)
{
    VideoAspect candidate = successor(current);
    // Fit, fill and stretch form the whole cycle, so a forced ratio is left by stepping but not
    // entered. From ratio4x3 with only stretch allowed, the candidates are fit, fill, then
    // stretch, which is returned.
    for (int tried = 0; tried < 4; ++tried) {
        if (allowed.contains(candidate))
            return candidate;
        candidate = successor(candidate);
    }
    return current;
}

VideoAspectFit::VideoKey VideoAspectFit::videoKey(VideoAspect aspect, const QObject *output)
{
    // Fit, fill and stretch have no forced ratio, so switching among them on one output keeps the
    // key equal.
    return {output, forcedRatio(aspect)};
}

QList<QPair<QString, QVariant>> VideoAspectFit::mpvProperties(VideoAspect aspect)
{
    // keepaspect off stretches the picture over the view; panscan 1 scales
    // it up until it covers the view, cropping what sticks out.
    const std::optional<double> ratio = forcedRatio(aspect);
    // Each mode sets all three properties, so whatever the previous mode set is undone.
    return {
        {QStringLiteral("keepaspect"), aspect != VideoAspect::stretch},
        {QStringLiteral("panscan"), aspect == VideoAspect::fill ? 1.0 : 0.0},
        {QStringLiteral("video-aspect-override"), ratio ? QVariant(*ratio) : QVariant(QStringLiteral("no"))},
    };
}

QCoro::Task<bool> VideoAspectFit::apply(QPointer<MpvPlayer> player, VideoAspect aspect)
{
    if (!player)
        co_return false;
    // All properties are set before the first co_await, so the player is not used after a
    // suspension, when it may be gone.
    QList<MpvPlayer::Request> requests;
    for (const auto &property : mpvProperties(aspect))
        requests.append(player->setProperty(property.first, property.second));
    bool ok = true;
    // Every reply is awaited, even after one has failed.
    for (MpvPlayer::Request &request : requests) {
        const MpvReply reply = co_await request;
        ok = ok && reply.ok();
    }
    co_return ok;
}

} // namespace zelvo
