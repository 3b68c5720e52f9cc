#pragma once

#include <QCborMap>
#include <QtGlobal>

#include <chrono>
#include <optional>

namespace zelvo {

enum class SkipPreviewSize { small, medium, large };
// What the arrow keys do while a live channel plays on television; the
// settings screen steps through them in this order.
enum class TvLiveArrows { channelVolume, volumeChannel, allChannel, controlsOnly };

// The player's gesture, skip and key settings, stored whole under
// "playerShortcuts". The object is immutable: every change goes through
// copyWith, which applies the range rules, so no stored or edited value can
// leave its range. The JSON form carries a format version "v"; objects of
// older versions are migrated when read.
class PlayerShortcuts {
public:
    static constexpr int kVersion = 3;

    // One optional field per value; a field left empty keeps the value.
    struct Changes {
        std::optional<bool> skipEnabled = std::nullopt;
        std::optional<int> singleSkipSeconds = std::nullopt;
        std::optional<bool> doubleSkipEnabled = std::nullopt;
        std::optional<int> doubleSkipSeconds = std::nullopt;
        std::optional<bool> holdToSeekEnabled = std::nullopt;
        std::optional<double> holdSpeed = std::nullopt;
        std::optional<bool> brightnessDragEnabled = std::nullopt;
        std::optional<bool> volumeDragEnabled = std::nullopt;
        std::optional<bool> swipeVolumeEnabled = std::nullopt;
        std::optional<bool> subtitleDelayGestureEnabled = std::nullopt;
        std::optional<bool> tapSideSeekEnabled = std::nullopt;
        std::optional<bool> seekPreviewEnabled = std::nullopt;
        std::optional<SkipPreviewSize> previewSize = std::nullopt;
        std::optional<TvLiveArrows> liveArrows = std::nullopt;
        std::optional<bool> focusPanelOnLive = std::nullopt;
        std::optional<int> controlsHideSeconds = std::nullopt;
        std::optional<int> channelInfoSeconds = std::nullopt;
    };

    // Where a television scan goes next, and whether it stops there.
    struct ScanStep {
        std::chrono::milliseconds position;
        bool stop = false;
        friend bool operator==(const ScanStep &, const ScanStep &) = default;
    };

    PlayerShortcuts() = default;

    // Never fails: a missing key or a value of another kind gives the
    // value's default, and everything read passes the range rules.
    static PlayerShortcuts fromJson(const QCborMap &json);
    // Every key, in a fixed order; "holdSpeed" always as a floating-point
    // number.
    QCborMap toJson() const;
    PlayerShortcuts copyWith(const Changes &changes) const;

    // The next position of a scan at speed (a signed ladder value) from
    // position; a duration of zero or less has no end to stop at.
    static ScanStep scanStep(std::chrono::milliseconds position, int speed, std::chrono::milliseconds duration);
    // One place up (direction +1) or down (-1) the speed ladder, stopping
    // at its ends; a speed not on the ladder counts as 8 or -8.
    static int nextScanSpeed(int current, int direction);

    bool skipEnabled() const { return _skipEnabled; }
    int singleSkipSeconds() const { return _singleSkipSeconds; }
    bool doubleSkipEnabled() const { return _doubleSkipEnabled; }
    int doubleSkipSeconds() const { return _doubleSkipSeconds; }
    bool holdToSeekEnabled() const { return _holdToSeekEnabled; }
    double holdSpeed() const { return _holdSpeed; }
    bool brightnessDragEnabled() const { return _brightnessDragEnabled; }
    bool volumeDragEnabled() const { return _volumeDragEnabled; }
    bool swipeVolumeEnabled() const { return _swipeVolumeEnabled; }
    bool subtitleDelayGestureEnabled() const { return _subtitleDelayGestureEnabled; }
    bool tapSideSeekEnabled() const { return _tapSideSeekEnabled; }
    bool seekPreviewEnabled() const { return _seekPreviewEnabled; }
    SkipPreviewSize previewSize() const { return _previewSize; }
    TvLiveArrows liveArrows() const { return _liveArrows; }
    bool focusPanelOnLive() const { return _focusPanelOnLive; }
    int controlsHideSeconds() const { return _controlsHideSeconds; }
    int channelInfoSeconds() const { return _channelInfoSeconds; }

    bool operator==(const PlayerShortcuts &) const = default;

private:
    bool _skipEnabled = true;
    int _singleSkipSeconds = 5;
    bool _doubleSkipEnabled = true;
    int _doubleSkipSeconds = 30;
    bool _holdToSeekEnabled = true;
    double _holdSpeed = 2.0;
    bool _brightnessDragEnabled = true;
    bool _volumeDragEnabled = true;
    bool _swipeVolumeEnabled = true;
    bool _subtitleDelayGestureEnabled = false;
    bool _tapSideSeekEnabled = false;
    bool _seekPreviewEnabled = true;
    SkipPreviewSize _previewSize = SkipPreviewSize::medium;
    TvLiveArrows _liveArrows = TvLiveArrows::channelVolume;
    bool _focusPanelOnLive = true;
    int _controlsHideSeconds = 4;
    int _channelInfoSeconds = 4;
};

size_t qHash(const PlayerShortcuts &shortcuts, size_t seed = 0) noexcept;

} // namespace zelvo
