#pragma once

#include "data/catalog/catalog.h"

#include <QByteArray>
#include <QFuture>
#include <stdexcept>

namespace zelvo {

// The six cached list files of an account, as raw UTF-8 bytes.
struct ListTexts {
    QByteArray liveCategories;   // get_live_categories.json
    QByteArray vodCategories;    // get_vod_categories.json
    QByteArray seriesCategories; // get_series_categories.json
    QByteArray liveStreams;      // get_live_streams.json
    QByteArray vodStreams;       // get_vod_streams.json
    QByteArray series;           // get_series.json
};

// A list file that exists but cannot be read (I/O error, bytes that are not
// UTF-8). The build then fails whole; the catalogue in use stays.
class CatalogReadError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Builds the catalogue before the adult rules.
Catalog buildCatalog(const ListTexts &texts, const QDateTime &updatedAt, bool merge);

// Reads the folder, builds, and applies adultView. Shares no state: safe to
// run in a background worker. Throws CatalogReadError.
CatalogPtr buildCatalogFromDir(const QString &accountDir, bool merge, bool showAdult);

// buildCatalogFromDir in a QtConcurrent worker on copies of its input.
QFuture<CatalogPtr> buildCatalogFromDirAsync(QString accountDir, bool merge, bool showAdult);

// The five orders of one section's items.
SectionOrders _orders(const ItemList &items);

CatalogPtr adultView(CatalogPtr catalog, bool showAdult);

// Adult movie and series keys of an account folder, without a build.
QSet<QString> adultTitleKeysInDir(const QString &accountDir);

} // namespace zelvo
