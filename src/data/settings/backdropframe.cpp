/*
 * Makes changed copies of a background framing with offsets and zoom held in range, and hashes
 * framings.
 */
#include "data/settings/backdropframe.h"

#include <QHashFunctions>
#include <algorithm>

namespace zelvo {

BackdropFrame BackdropFrame::copyWith(std::optional<double> newX, std::optional<double> newY,
                                      std::optional<double> newZoom,
                                      std::optional<double> newDim) const
{
    BackdropFrame f = *this;
    // Kept values are clamped too, so a zoom set directly to 9 becomes 4 even when only x is
    // given.
    f.x = std::clamp(newX.value_or(x), -1.0, 1.0);
    f.y = std::clamp(newY.value_or(y), -1.0, 1.0);
    f.zoom = std::clamp(newZoom.value_or(zoom), 1.0, 4.0);
    if (newDim)
        f.dim = newDim;
    return f;
}

size_t qHash(const BackdropFrame &frame, size_t seed) noexcept
{
    // No dim hashes apart from every real dim value.
    return qHashMulti(seed, frame.x, frame.y, frame.zoom, frame.dim.has_value(),
                      frame.dim.value_or(0.0));
}

} // namespace zelvo
