#pragma once

#include "data/catalog/catalog.h"

#include <QCborMap>
#include <QString>
#include <optional>

namespace zelvo {

// The values of a new download, by the names of the record they fill.
struct DownloadRequest {
    bool ad = false;
    // {"id", "season", "number", "title", "ext"} for an episode.
    std::optional<QCborMap> ep;
    // Without the dot; empty, or anything but 1 to 8 letters and digits,
    // gives "mp4".
    QString ext;
    std::optional<QString> img;
    QString item;
    QString key;
    QString profile;
    std::optional<QString> sub;
    QString title;
    // Upload destination after the download.
    std::optional<QString> destId;
    std::optional<QString> destFolder;
    std::optional<QString> destName;
    // Download folder in place of the default one (removable disks).
    std::optional<QString> root;
    std::optional<QString> rootDisk;
    std::optional<QString> rootName;
};

// A new download of a movie, or of an episode of a series, for an account:
// key, item, title, image, extension and episode map from the title, adult
// when the catalogue counts it so (none: not adult), with this second line.
DownloadRequest downloadRequestFor(const Catalog *catalog, const CatalogItem &item,
                                   const std::optional<Episode> &episode, const QString &profile,
                                   std::optional<QString> sub);

} // namespace zelvo
