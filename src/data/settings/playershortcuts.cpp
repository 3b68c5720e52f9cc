/*
 * Reads, writes and changes the player's shortcut settings, and does the arithmetic of a
 * television scan. Reading collects whatever fields the JSON map holds in a Changes, migrates
 * older versions, and passes it to copyWith on a default object, so stored and edited values go
 * through the same range rules. Writing always stamps the current version, which keeps the
 * migrations from running on that data again. The scan functions are separate from the settings:
 * one picks the speed from a fixed ladder, the other turns a speed into the next position.
 */
#include "data/settings/playershortcuts.h"

#include <QCborValue>
#include <QHashFunctions>
#include <QString>

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>

namespace zelvo {

namespace {

using namespace std::chrono_literals;

// These names are the stored form and are indexed by enumerator value, so their order must match
// SkipPreviewSize; renaming one makes saved settings fall back to the default.
const std::array<QString, 3> kPreviewNames{QStringLiteral("small"), QStringLiteral("medium"),
                                           QStringLiteral("large")};
const std::array<QString, 4> kArrowNames{QStringLiteral("channelVolume"),
                                         QStringLiteral("volumeChannel"),
                                         QStringLiteral("allChannel"),
                                         QStringLiteral("controlsOnly")};

// Both step lists must stay ascending: snapped keeps the first of two equally near steps, which is
// the smaller one only in this order.
constexpr std::array<int, 5> kControlsHideSteps{3, 4, 5, 8, 15};
constexpr std::array<int, 5> kChannelInfoSteps{0, 2, 4, 6, 10};
// Ascending and without 0 or 1, so one step up from -2 goes straight to 2.
constexpr std::array<int, 14> kScanLadder{-128, -64, -32, -16, -8, -4, -2, 2, 4, 8, 16, 32, 64, 128};
// Each scan step moves the position by this much times the speed: 3.2 s at speed 8.
constexpr std::chrono::milliseconds kScanTick = 400ms;
constexpr std::chrono::milliseconds kScanEndMargin = 1s;

// Only a real boolean counts; an absent key or a number such as 1 gives nullopt, which later keeps
// the default.
std::optional<bool> boolAt(const QCborMap &json, const char *key)
{
    const QCborValue v = json.value(QLatin1String(key));
    return v.isBool() ? std::optional<bool>(v.toBool()) : std::nullopt;
}

// An integer beyond int saturates, so that the range rules still place it
// at the near end of its range instead of reading it as the default.
std::optional<int> intAt(const QCborMap &json, const char *key)
{
    const QCborValue v = json.value(QLatin1String(key));
    if (!v.isInteger())
        return std::nullopt;
    return int(std::clamp<qint64>(v.toInteger(), std::numeric_limits<int>::min(), std::numeric_limits<int>::max()));
}

// An unknown name gives nullopt just as a missing key does, so the caller ends up with the
// default.
template <typename E, std::size_t N>
std::optional<E> enumAt(const QCborMap &json, const char *key, const std::array<QString, N> &names)
{
    const QCborValue v = json.value(QLatin1String(key));
    if (!v.isString())
        return std::nullopt;
    for (std::size_t i = 0; i < N; ++i) {
        if (names[i] == v.toString())
            return E(i);
    }
    return std::nullopt;
}

// The nearest step; on a tie the earlier (smaller) one.
template <std::size_t N>
int snapped(int value, const std::array<int, N> &steps)
{
    int best = steps[0];
    // The gap is taken in 64 bits because a saturated int minus a step could overflow int. For 12
    // among the controls steps the gaps are 9, 8, 7, 4 and 3, so 15 wins; for 3 among the channel
    // steps, 2 and 4 tie and 2 stays.
    qint64 bestGap = std::numeric_limits<qint64>::max();
    for (int step : steps) {
        const qint64 gap = std::abs(qint64(value) - step);
        if (gap < bestGap) {
            best = step;
            bestGap = gap;
        }
    }
    return best;
}

} // namespace

PlayerShortcuts PlayerShortcuts::fromJson(const QCborMap &json)
{
    // A missing or non-integer version reads as 1, so both migrations below apply to it.
    const QCborValue version = json.value(QLatin1String("v"));
    const qint64 v = version.isInteger() ? version.toInteger() : 1;

    Changes read;
    read.skipEnabled = boolAt(json, "skipEnabled");
    read.singleSkipSeconds = intAt(json, "single");
    // Before version 3 the default jump was 10 s: a stored 10 was never a
    // choice of the user's.
    if (v < 3 && read.singleSkipSeconds == 10)
        read.singleSkipSeconds = 5;
    read.doubleSkipEnabled = boolAt(json, "doubleEnabled");
    read.doubleSkipSeconds = intAt(json, "double");
    read.holdToSeekEnabled = boolAt(json, "hold");
    // Either number kind is accepted, so a speed stored as the integer 3 reads as 3.0.
    const QCborValue speed = json.value(QLatin1String("holdSpeed"));
    if (speed.isInteger())
        read.holdSpeed = double(speed.toInteger());
    else if (speed.isDouble())
        read.holdSpeed = speed.toDouble();
    read.brightnessDragEnabled = boolAt(json, "brightness");
    read.volumeDragEnabled = boolAt(json, "volume");
    read.swipeVolumeEnabled = boolAt(json, "swipeVolume");
    // Version 1 objects carry no valid gesture switch.
    if (v >= 2)
        read.subtitleDelayGestureEnabled = boolAt(json, "subDelayGesture");
    read.tapSideSeekEnabled = boolAt(json, "tapSeek");
    read.seekPreviewEnabled = boolAt(json, "seekPreview");
    read.previewSize = enumAt<SkipPreviewSize>(json, "preview", kPreviewNames);
    read.liveArrows = enumAt<TvLiveArrows>(json, "liveArrows", kArrowNames);
    read.focusPanelOnLive = boolAt(json, "focusPanelOnLive");
    read.controlsHideSeconds = intAt(json, "controlsHide");
    read.channelInfoSeconds = intAt(json, "channelInfo");
    // Fields still empty take the defaults of the fresh object, and copyWith brings the rest into
    // range.
    return PlayerShortcuts().copyWith(read);
}

QCborMap PlayerShortcuts::toJson() const
{
    QCborMap json;
    // With version 3 written, a single jump of 10 s chosen by the user reads back as 10 instead of
    // being migrated to 5.
    json.insert(QLatin1String("v"), kVersion);
    json.insert(QLatin1String("skipEnabled"), _skipEnabled);
    json.insert(QLatin1String("single"), _singleSkipSeconds);
    json.insert(QLatin1String("doubleEnabled"), _doubleSkipEnabled);
    json.insert(QLatin1String("double"), _doubleSkipSeconds);
    json.insert(QLatin1String("hold"), _holdToSeekEnabled);
    json.insert(QLatin1String("holdSpeed"), _holdSpeed);
    json.insert(QLatin1String("brightness"), _brightnessDragEnabled);
    json.insert(QLatin1String("volume"), _volumeDragEnabled);
    json.insert(QLatin1String("swipeVolume"), _swipeVolumeEnabled);
    json.insert(QLatin1String("subDelayGesture"), _subtitleDelayGestureEnabled);
    json.insert(QLatin1String("tapSeek"), _tapSideSeekEnabled);
    json.insert(QLatin1String("seekPreview"), _seekPreviewEnabled);
    json.insert(QLatin1String("preview"), kPreviewNames[std::size_t(_previewSize)]);
    json.insert(QLatin1String("liveArrows"), kArrowNames[std::size_t(_liveArrows)]);
    json.insert(QLatin1String("focusPanelOnLive"), _focusPanelOnLive);
    json.insert(QLatin1String("controlsHide"), _controlsHideSeconds);
    json.insert(QLatin1String("channelInfo"), _channelInfoSeconds);
    return json;
}

// Merges the given fields first and applies the range rules to the whole result afterwards,
// because the double jump's limit depends on the final single jump.
PlayerShortcuts PlayerShortcuts::copyWith(const Changes &c) const
{
    PlayerShortcuts s = *this;
    s._skipEnabled = c.skipEnabled.value_or(_skipEnabled);
    s._singleSkipSeconds = c.singleSkipSeconds.value_or(_singleSkipSeconds);
    s._doubleSkipEnabled = c.doubleSkipEnabled.value_or(_doubleSkipEnabled);
    s._doubleSkipSeconds = c.doubleSkipSeconds.value_or(_doubleSkipSeconds);
    s._holdToSeekEnabled = c.holdToSeekEnabled.value_or(_holdToSeekEnabled);
    s._holdSpeed = c.holdSpeed.value_or(_holdSpeed);
    s._brightnessDragEnabled = c.brightnessDragEnabled.value_or(_brightnessDragEnabled);
    s._volumeDragEnabled = c.volumeDragEnabled.value_or(_volumeDragEnabled);
    s._swipeVolumeEnabled = c.swipeVolumeEnabled.value_or(_swipeVolumeEnabled);
    s._subtitleDelayGestureEnabled = c.subtitleDelayGestureEnabled.value_or(_subtitleDelayGestureEnabled);
    s._tapSideSeekEnabled = c.tapSideSeekEnabled.value_or(_tapSideSeekEnabled);
    s._seekPreviewEnabled = c.seekPreviewEnabled.value_or(_seekPreviewEnabled);
    s._previewSize = c.previewSize.value_or(_previewSize);
    s._liveArrows = c.liveArrows.value_or(_liveArrows);
    s._focusPanelOnLive = c.focusPanelOnLive.value_or(_focusPanelOnLive);
    s._controlsHideSeconds = c.controlsHideSeconds.value_or(_controlsHideSeconds);
    s._channelInfoSeconds = c.channelInfoSeconds.value_or(_channelInfoSeconds);

    // The single jump is clamped first since it is the floor of the double one: single 60 with
    // double 30 gives double 60. Lowering single to 5 later leaves double at 60, as the raised
    // value is what was stored.
    s._singleSkipSeconds = std::clamp(s._singleSkipSeconds, 1, 300);
    s._doubleSkipSeconds = std::max(std::clamp(s._doubleSkipSeconds, 5, 300), s._singleSkipSeconds);
    // A NaN would make the object unequal to itself: it reads as the default.
    s._holdSpeed = std::isnan(s._holdSpeed) ? 2.0 : std::clamp(s._holdSpeed, 1.5, 8.0);
    s._controlsHideSeconds = snapped(s._controlsHideSeconds, kControlsHideSteps);
    s._channelInfoSeconds = snapped(s._channelInfoSeconds, kChannelInfoSteps);
    return s;
}

// Start and end both stop the scan. From 1 s at speed -4 the next position would be -0.6 s, so it
// stops at 0. In a 60 s title, going from 56 s at speed 8 gives 59.2 s, past the 59 s limit, so it
// stops at 59 s.
PlayerShortcuts::ScanStep PlayerShortcuts::scanStep(std::chrono::milliseconds position, int speed,
                                                    std::chrono::milliseconds duration)
{
    const std::chrono::milliseconds next = position + kScanTick * speed;
    if (next <= 0ms)
        return {0ms, true};
    // A title shorter than the margin stops at its start, never before it.
    if (duration > 0ms && next >= duration - kScanEndMargin)
        return {std::max(duration - kScanEndMargin, 0ms), true};
    return {next, false};
}

int PlayerShortcuts::nextScanSpeed(int current, int direction)
{
    // Gives the index on the ladder, or the ladder's size, 14, when the speed is not on it; that
    // value must be replaced before it is used as an index.
    const auto at = [](int speed) { return int(std::find(kScanLadder.begin(), kScanLadder.end(), speed) - kScanLadder.begin()); };
    int place = at(current);
    if (place == int(kScanLadder.size()))
        place = at(current >= 0 ? 8 : -8);
    // A direction of 0 keeps the place, so 16 stays 16 while an off-ladder 1 becomes 8. With
    // direction +1 that same 1 gives 16, because the step starts from 8.
    if (direction > 0)
        place = std::min(place + 1, int(kScanLadder.size()) - 1);
    else if (direction < 0)
        place = std::max(place - 1, 0);
    return kScanLadder[std::size_t(place)];
}

// Covers the same fields as operator==. A new field should be added here as well; without it equal
// objects still hash alike, but objects differing only in that field collide.
size_t qHash(const PlayerShortcuts &s, size_t seed) noexcept
{
    return qHashMulti(seed, s.skipEnabled(), s.singleSkipSeconds(), s.doubleSkipEnabled(), s.doubleSkipSeconds(),
                      s.holdToSeekEnabled(), s.holdSpeed(), s.brightnessDragEnabled(), s.volumeDragEnabled(),
                      s.swipeVolumeEnabled(), s.subtitleDelayGestureEnabled(), s.tapSideSeekEnabled(),
                      s.seekPreviewEnabled(), int(s.previewSize()), int(s.liveArrows()), s.focusPanelOnLive(),
                      s.controlsHideSeconds(), s.channelInfoSeconds());
}

} // namespace zelvo
