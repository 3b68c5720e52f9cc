#pragma once

namespace zelvo {

// The layout of the folder browser's card grid, from the width it has, the
// platform text scale and whether the folder holds only pictures and
// folders. Computed once per layout, so cards need no measuring.
struct BrowserGridMetrics {
    int columns = 3;
    double aspect = 2.0 / 3.0; // picture width / height
    double cardWidth = 0;
    double cardHeight = 0;
    static constexpr double spacing = 12;

    static BrowserGridMetrics of(double width, double textScale, bool photoFolder);
};

} // namespace zelvo
