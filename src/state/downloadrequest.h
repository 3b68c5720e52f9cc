#pragma once

#include <QJsonObject>
#include <QString>
#include <optional>

namespace zelvo {

// What a title page asks the download manager to queue; the file stays
// on this computer.
struct DownloadRequest {
    bool adult = false;
    // {"id", "season", "number", "title", "ext"} for an episode.
    std::optional<QJsonObject> episode;
    // Without the dot; empty gives "mp4".
    QString extension;
    std::optional<QString> image;
    // "movie:<id>" or "series:<id>": the title the download belongs to.
    QString itemKey;
    // "movie:<id>" or "ep:<id>": one download per key and account.
    QString key;
    QString profileId;
    QString label;
    QString title;
};

} // namespace zelvo
