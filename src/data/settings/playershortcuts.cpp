#include "data/settings/playershortcuts.h"

#include <QCborValue>
#include <QString>
#include <array>
#include <limits>

namespace zelvo {

namespace {

const std::array<QString, 3> kPreviewNames{QStringLiteral("small"), QStringLiteral("medium"),
                                           QStringLiteral("large")};
const std::array<QString, 4> kArrowNames{QStringLiteral("channelVolume"),
                                         QStringLiteral("volumeChannel"),
                                         QStringLiteral("allChannel"),
                                         QStringLiteral("controlsOnly")};

bool boolOr(const QCborMap &json, const char *key, bool fallback)
{
    const QCborValue v = json.value(QLatin1String(key));
    return v.isBool() ? v.toBool() : fallback;
}

int intOr(const QCborMap &json, const char *key, int fallback)
{
    const QCborValue v = json.value(QLatin1String(key));
    if (!v.isInteger())
        return fallback;
    const qint64 n = v.toInteger();
    if (n < std::numeric_limits<int>::min() || n > std::numeric_limits<int>::max())
        return fallback;
    return int(n);
}

template <typename E, std::size_t N>
E enumOr(const QCborMap &json, const char *key, const std::array<QString, N> &names, E fallback)
{
    const QCborValue v = json.value(QLatin1String(key));
    if (!v.isString())
        return fallback;
    for (std::size_t i = 0; i < N; ++i) {
        if (names[i] == v.toString())
            return E(i);
    }
    return fallback;
}

} // namespace

PlayerShortcuts PlayerShortcuts::fromJson(const QCborMap &json)
{
    const PlayerShortcuts d;
    const QCborValue version = json.value(QLatin1String("v"));
    const qint64 v = version.isInteger() ? version.toInteger() : 1;

    PlayerShortcuts s;
    s.skipEnabled = boolOr(json, "skipEnabled", d.skipEnabled);
    s.singleSkipSeconds = intOr(json, "single", d.singleSkipSeconds);
    // Migration: files before version 3 read a stored 10 as 5.
    if (v < 3 && s.singleSkipSeconds == 10)
        s.singleSkipSeconds = 5;
    s.doubleSkipEnabled = boolOr(json, "doubleEnabled", d.doubleSkipEnabled);
    s.doubleSkipSeconds = intOr(json, "double", d.doubleSkipSeconds);
    s.holdToSeekEnabled = boolOr(json, "hold", d.holdToSeekEnabled);
    const QCborValue speed = json.value(QLatin1String("holdSpeed"));
    s.holdSpeed = speed.isInteger() ? double(speed.toInteger())
                : speed.isDouble()  ? speed.toDouble()
                                    : d.holdSpeed;
    s.brightnessDragEnabled = boolOr(json, "brightness", d.brightnessDragEnabled);
    s.volumeDragEnabled = boolOr(json, "volume", d.volumeDragEnabled);
    s.swipeVolumeEnabled = boolOr(json, "swipeVolume", d.swipeVolumeEnabled);
    // Migration: files before version 2 carry no valid gesture switch.
    s.subtitleDelayGestureEnabled =
        v < 2 ? false : boolOr(json, "subDelayGesture", d.subtitleDelayGestureEnabled);
    s.tapSideSeekEnabled = boolOr(json, "tapSeek", d.tapSideSeekEnabled);
    s.seekPreviewEnabled = boolOr(json, "seekPreview", d.seekPreviewEnabled);
    s.previewSize = enumOr(json, "preview", kPreviewNames, d.previewSize);
    s.liveArrows = enumOr(json, "liveArrows", kArrowNames, d.liveArrows);
    s.focusPanelOnLive = boolOr(json, "focusPanelOnLive", d.focusPanelOnLive);
    s.controlsHideSeconds = intOr(json, "controlsHide", d.controlsHideSeconds);
    s.channelInfoSeconds = intOr(json, "channelInfo", d.channelInfoSeconds);
    return s;
}

QCborMap PlayerShortcuts::toJson() const
{
    QCborMap json;
    json.insert(QLatin1String("v"), kVersion);
    json.insert(QLatin1String("skipEnabled"), skipEnabled);
    json.insert(QLatin1String("single"), singleSkipSeconds);
    json.insert(QLatin1String("doubleEnabled"), doubleSkipEnabled);
    json.insert(QLatin1String("double"), doubleSkipSeconds);
    json.insert(QLatin1String("hold"), holdToSeekEnabled);
    json.insert(QLatin1String("holdSpeed"), holdSpeed);
    json.insert(QLatin1String("brightness"), brightnessDragEnabled);
    json.insert(QLatin1String("volume"), volumeDragEnabled);
    json.insert(QLatin1String("swipeVolume"), swipeVolumeEnabled);
    json.insert(QLatin1String("subDelayGesture"), subtitleDelayGestureEnabled);
    json.insert(QLatin1String("tapSeek"), tapSideSeekEnabled);
    json.insert(QLatin1String("seekPreview"), seekPreviewEnabled);
    json.insert(QLatin1String("preview"), kPreviewNames[std::size_t(previewSize)]);
    json.insert(QLatin1String("liveArrows"), kArrowNames[std::size_t(liveArrows)]);
    json.insert(QLatin1String("focusPanelOnLive"), focusPanelOnLive);
    json.insert(QLatin1String("controlsHide"), controlsHideSeconds);
    json.insert(QLatin1String("channelInfo"), channelInfoSeconds);
    return json;
}

} // namespace zelvo
