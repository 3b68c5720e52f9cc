#pragma once

#include "player/mpv/mpvplayer.h"

#include <QCoroTask>
#include <QPointer>

namespace zelvo {

// How precisely a seek lands: on the frame; on a keyframe ahead, relative
// to the current position; on a keyframe near an absolute time.
enum class SeekMode { exact, fastAhead, keyframe };

// One seek on a libmpv player that completes once libmpv reports it
// settled (playback restarted after it), or after 2.5 s (exact) or 1 s
// (the other modes). Never fails: a refused seek falls through to the next
// way of seeking, and a refused precise seek ends the call quietly. A
// fastAhead seek to a target behind the current position seeks exactly.
QCoro::Task<> mpvSeek(QPointer<MpvPlayer> player, double targetSeconds, SeekMode mode);

// mpvSeek with its own bound on the wait; true when libmpv reported the
// seek settled within it (or when no seek was needed).
QCoro::Task<bool> mpvSeekWithin(QPointer<MpvPlayer> player, double targetSeconds, SeekMode mode, int settleMs);

} // namespace zelvo
