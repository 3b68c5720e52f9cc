#pragma once

#include <QtGlobal>

#include <chrono>
#include <optional>

namespace zelvo {

// Rules the player screens share.

// An account is a single-connection account only when the provider reports
// a limit of exactly 1; an unknown limit (0) is not.
inline bool singleConnectionAccount(qint64 maxConnections)
{
    return maxConnections == 1;
}

// An open that neither plays nor reports an error by then counts as failed.
inline constexpr std::chrono::milliseconds kOpenTimeout{20000};

// On-demand progress is booked this often, and only when the position moved
// by at least a second since the last booking.
inline constexpr std::chrono::milliseconds kProgressBookInterval{5000};
inline constexpr qint64 kProgressMinStepMs = 1000;

inline bool progressMoved(std::optional<qint64> savedMs, qint64 positionMs)
{
    return !savedMs || qAbs(*savedMs - positionMs) >= kProgressMinStepMs;
}

} // namespace zelvo
