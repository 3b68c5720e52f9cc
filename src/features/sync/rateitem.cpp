#include "features/sync/rateitem.h"

#include "data/userstore/userstore.h"
#include "features/ratings/titlehelpers.h"

namespace zelvo {

namespace {

std::optional<int> yearOf(const CatalogItem &item)
{
    if (const auto *movie = dynamic_cast<const Movie *>(&item))
        return movie->year;
    if (const auto *series = dynamic_cast<const Series *>(&item))
        return series->year;
    return std::nullopt;
}

QString titleOf(const CatalogItem &item)
{
    if (const auto *movie = dynamic_cast<const Movie *>(&item))
        return movie->title;
    if (const auto *series = dynamic_cast<const Series *>(&item))
        return series->title;
    return item.name;
}

std::optional<QString> nonEmpty(const QString &text)
{
    return text.isEmpty() ? std::nullopt : std::optional<QString>(text);
}

} // namespace

bool identityAllowed(const CatalogItem &item, const Catalog &catalog)
{
    if (catalog.isAdult(item))
        return false;
    if (item.categoryIds.isEmpty())
        return true;
    for (const Category &category : catalog.categories(item.section)) {
        if (item.categoryIds.contains(category.id))
            return true;
    }
    return false;
}

void rateItem(UserStore &store, const CatalogItem &item, std::optional<int> stars, const Catalog &catalog,
              const std::optional<QString> &imdbId, const std::optional<QString> &title)
{
    if (!identityAllowed(item, catalog)) {
        store.setMyRating(item.key, stars);
        return;
    }
    const QString source = title && !title->trimmed().isEmpty() ? *title : titleOf(item);
    store.setMyRating(item.key, stars, imdbId, nonEmpty(cleanTitle(source)), yearOf(item));
}

} // namespace zelvo
