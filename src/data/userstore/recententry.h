#pragma once

#include <QCborMap>
#include <QString>
#include <optional>

namespace zelvo {

// One entry of the recent list. For an episode the key is the series' item
// key, with the episode's id and the label the player built ("S01 · B3").
struct RecentEntry {
    QString key;
    qint64 at = 0;
    std::optional<QString> episodeId;
    std::optional<QString> episodeLabel;

    // {"k", "t", "e"?, "l"?}
    QCborMap toJson() const;
    static RecentEntry fromJson(const QCborMap &json);

    bool operator==(const RecentEntry &) const = default;
};

} // namespace zelvo
