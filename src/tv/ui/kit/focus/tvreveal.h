#pragma once

class QQuickItem;

namespace zelvo {

// Scrolls every Flickable around item, innermost first, both axes, so that
// item's centre sits in the middle of each view as far as the content
// allows (160 ms, easing out). False, and nothing moves, while a box
// between item and its nearest Flickable (or that Flickable) has no size yet.
bool tvRevealNow(QQuickItem *item);

} // namespace zelvo
