#pragma once

#include "data/catalog/catalog.h"

#include <QHash>
#include <QString>

namespace zelvo {

// Channel numbers on television lists. The numbering is the catalogue's
// full list of live channels. When the catalogue merges channels (one of
// them has more than one variant) every channel is numbered by its
// position in that list, 1 to N; otherwise a channel keeps its provider's
// number, and one without shows its position in the list on screen.

// The memo ("tvMergedNumbers"): channel key ("live:<id>") to its 1-based
// position, made once per catalogue and kept only while the catalogue
// lives; empty when no channel is merged or the catalogue has none (an
// empty catalogue is not stored). A new catalogue gets a new one.
QHash<QString, qint64> tvMergedNumbers(const CatalogPtr &numbering);
// The number shown for channel standing at index (0-based) of the list on
// screen.
qint64 tvChannelNumber(const Channel &channel, qsizetype index, const CatalogPtr &numbering);
// The index in list of the first channel shown with number, or -1; items
// that are not channels are skipped but keep their index.
qsizetype tvIndexOfChannelNumber(const ItemList &list, qint64 number, const CatalogPtr &numbering);
// How many catalogues the memo holds now (expired ones are dropped as it
// grows).
qsizetype tvMergedNumbersMemoSize();

} // namespace zelvo
