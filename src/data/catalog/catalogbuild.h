#pragma once

#include "data/catalog/catalog.h"

#include <QByteArray>
#include <QException>
#include <QFuture>
#include <string>

namespace zelvo {

// The six cached list files of an account, as raw UTF-8 bytes.
struct ListTexts {
    QByteArray liveCategories{};   // get_live_categories.json
    QByteArray vodCategories{};    // get_vod_categories.json
    QByteArray seriesCategories{}; // get_series_categories.json
    QByteArray liveStreams{};      // get_live_streams.json
    QByteArray vodStreams{};       // get_vod_streams.json
    QByteArray series{};           // get_series.json
};

// A list file that exists but cannot be read (I/O error, bytes that are not
// UTF-8). The build then fails whole; the catalogue in use stays. A QException
// so that it reaches whoever awaits the build's QFuture as itself.
class CatalogReadError : public QException {
public:
    explicit CatalogReadError(std::string message) : _message(std::move(message)) {}
    const char *what() const noexcept override { return _message.c_str(); }
    void raise() const override { throw *this; }
    CatalogReadError *clone() const override { return new CatalogReadError(*this); }

private:
    std::string _message;
};

// Builds the catalogue before the adult rules.
Catalog buildCatalog(const ListTexts &texts, const QDateTime &updatedAt, bool merge);

// Reads the folder's committed list set (ListSet), builds, and applies
// adultView. Shares no state: safe to run in a background worker. Throws
// CatalogReadError.
CatalogPtr buildCatalogFromDir(const QString &accountDir, bool merge, bool showAdult);

class ListSetView;
struct ListFingerprint;
// buildCatalogFromDir on one view of the folder's set (ListSetView::read
// repeats it when a commit came in between). lists, when given, gets the
// fingerprint of the files as they were read.
Catalog buildCatalogFromView(const ListSetView &view, bool merge, bool showAdult,
                             ListFingerprint *lists = nullptr);

// buildCatalogFromDir in a QtConcurrent worker on copies of its input.
QFuture<CatalogPtr> buildCatalogFromDirAsync(QString accountDir, bool merge, bool showAdult);

// Cheap tests that let the build skip its regular expressions: false only
// when the year patterns (extractYear, yearRegex) cannot match the name, or
// when langHintFrom finds nothing in a text whose search form this is.
bool _mayHaveYear(QStringView name);
bool _mayHintLanguage(QStringView searchForm);

// The five orders of one section's items.
SectionOrders _orders(const ItemList &items);

// Items by category id, provider order kept: every id an item lists.
QHash<QString, ItemList> indexByCategory(const ItemList &items);
// Sets each category's count to the length of its list in the index.
void countCategories(QList<Category> &categories, const QHash<QString, ItemList> &index);

// The ids of the adult categories of a list, by their names.
QSet<QString> adultIdsOf(const QList<Category> &categories);

// The adult rules: adult categories last (shown) or adult items removed
// (hidden). Gives the same catalogue back when it has no adult category.
CatalogPtr adultView(CatalogPtr catalog, bool showAdult);
// The same rules on a catalogue that nobody else holds yet, in place.
void applyAdultView(Catalog &catalog, bool showAdult);

// Adult movie and series keys of an account folder's committed list set,
// without a build. Throws CatalogReadError like the build.
QSet<QString> adultTitleKeysInDir(const QString &accountDir);

} // namespace zelvo
