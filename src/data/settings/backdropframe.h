#pragma once

#include <QtGlobal>
#include <optional>

namespace zelvo {

// How the user's background picture is framed: offsets in -1..1, zoom in
// 1..4 and an optional darkening in 0.2..0.9.
struct BackdropFrame {
    double x = 0;
    double y = 0;
    double zoom = 1;
    std::optional<double> dim;

    // Takes each given field or keeps the current one; clamps x and y to
    // -1..1 and zoom to 1..4. dim is taken as given, and leaving it out
    // keeps the current one, so copyWith never clears it.
    BackdropFrame copyWith(std::optional<double> x = {}, std::optional<double> y = {},
                           std::optional<double> zoom = {},
                           std::optional<double> dim = {}) const;

    // A NaN field is never equal, as with plain doubles.
    bool operator==(const BackdropFrame &) const = default;
};

size_t qHash(const BackdropFrame &frame, size_t seed = 0) noexcept;

} // namespace zelvo
