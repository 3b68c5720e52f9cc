#pragma once

#include <QCborMap>

namespace zelvo {

enum class SkipPreviewSize { small, medium, large };
enum class TvLiveArrows { channelVolume, volumeChannel, allChannel, controlsOnly };

// The player's gesture, skip and key settings, stored whole under
// "playerShortcuts". The JSON form carries a format version "v": files of
// older versions are migrated when read.
struct PlayerShortcuts {
    static constexpr int kVersion = 3;

    bool skipEnabled = true;
    int singleSkipSeconds = 5;
    bool doubleSkipEnabled = true;
    int doubleSkipSeconds = 30;
    bool holdToSeekEnabled = true;
    double holdSpeed = 2.0;
    bool brightnessDragEnabled = true;
    bool volumeDragEnabled = true;
    bool swipeVolumeEnabled = true;
    bool subtitleDelayGestureEnabled = false;
    bool tapSideSeekEnabled = false;
    bool seekPreviewEnabled = true;
    SkipPreviewSize previewSize = SkipPreviewSize::medium;
    TvLiveArrows liveArrows = TvLiveArrows::channelVolume;
    bool focusPanelOnLive = true;
    int controlsHideSeconds = 4;
    int channelInfoSeconds = 4;

    // Never fails: a missing key or a value of another kind gives the
    // field's default.
    static PlayerShortcuts fromJson(const QCborMap &json);
    QCborMap toJson() const;

    bool operator==(const PlayerShortcuts &) const = default;
};

} // namespace zelvo
