#pragma once

#include <QString>

namespace zelvo {

// The short texts player overlays and the stream-information rows show.

// From 1,000,000 bits per second on megabits with one decimal ("2.5 Mb/s"),
// below whole kilobits ("128 kb/s"). Callers pass rates above 0.
QString bitrateLabel(double bitsPerSecond);
// "1920×1080".
QString resolutionLabel(int width, int height);
// The display name of a codec ("H.264", "HEVC (H.265)", ...), looked up
// without regard to case; other names unchanged.
QString codecLabel(const QString &name);
// The rate with at most two decimals and no trailing zeros, then "×":
// 1×, 1.25×, 0.5×.
QString speedLabel(double rate);

} // namespace zelvo
