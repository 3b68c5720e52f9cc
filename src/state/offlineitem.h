#pragma once

#include <QJsonObject>
#include <QString>
#include <optional>

namespace zelvo {

enum class OfflineStatus { queued, running, paused, uploading, done, failed };

// One download, as far as the start-up hooks and the exit handler read it.
struct OfflineItem {
    QString profileId;
    OfflineStatus status = OfflineStatus::queued;
    // The container without its dot.
    QString extension;
    // The episode record; present only for an episode download.
    std::optional<QJsonObject> episode;
    // The episode id for an episode, else the part of the item key after ":".
    QString sourceId;
};

} // namespace zelvo
