#include "features/downloads/downloadrequest.h"

namespace zelvo {

DownloadRequest downloadRequestFor(const Catalog *catalog, const CatalogItem &item,
                                   const std::optional<Episode> &episode, const QString &profile,
                                   std::optional<QString> sub)
{
    DownloadRequest request;
    request.ad = catalog && catalog->isAdult(item);
    request.item = item.key;
    request.profile = profile;
    request.title = item.name;
    request.sub = std::move(sub);
    const auto *movie = dynamic_cast<const Movie *>(&item);
    const auto *series = dynamic_cast<const Series *>(&item);
    const std::optional<QString> image = movie ? movie->icon : series ? series->cover : std::nullopt;
    if (episode) {
        QCborMap ep;
        ep.insert(QStringLiteral("id"), episode->id);
        ep.insert(QStringLiteral("season"), episode->season);
        ep.insert(QStringLiteral("number"), episode->number);
        ep.insert(QStringLiteral("title"), episode->title);
        ep.insert(QStringLiteral("ext"), episode->extension);
        request.ep = ep;
        request.ext = episode->extension;
        request.img = episode->image ? episode->image : image;
        request.key = QStringLiteral("ep:") + episode->id;
    } else {
        request.ext = movie ? movie->extension : QString();
        request.img = image;
        request.key = item.key;
    }
    return request;
}

} // namespace zelvo
