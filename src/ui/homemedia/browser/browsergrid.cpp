#include "ui/homemedia/browser/browsergrid.h"

#include <algorithm>
#include <cmath>

namespace zelvo {

BrowserGridMetrics BrowserGridMetrics::of(double width, double textScale, bool photoFolder)
{
    BrowserGridMetrics m;
    const int raw = int(std::floor(width / (photoFolder ? 190.0 : 120.0)));
    m.columns = std::clamp(raw, photoFolder ? 2 : 3, 10);
    m.aspect = photoFolder ? 16.0 / 9.0 : 2.0 / 3.0;
    m.cardWidth = (width - (m.columns + 1) * spacing) / m.columns;
    // Two lines of 14-point text and one of 12-point, each line 1.4 × its size.
    const double lines = (2 * 14 + 12) * textScale * 1.4;
    m.cardHeight = m.cardWidth / m.aspect + lines + 18;
    return m;
}

} // namespace zelvo
