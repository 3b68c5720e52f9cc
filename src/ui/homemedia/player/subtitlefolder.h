#pragma once

#include "data/servers/mediaconnection.h"
#include "features/mediasources/mediaentry.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace zelvo {

// Where a played home-network video lies: the endpoint the browser used
// (the server or its outside view) with its password, the folder, its
// label, the folder names from the root down, and the whole listing. Handed
// from the folder browser to the network player and its subtitle picker,
// never changed on the way.
struct SubtitleFolder {
    MediaConnection connection;
    std::optional<QString> password;
    std::optional<QString> folder; // none at the server's root
    QString label;
    QStringList names;
    QList<MediaEntry> entries;

    // The video's entry in a listing: the first file whose URL is url, else
    // the first file named title; none otherwise.
    static std::optional<MediaEntry> videoIn(const QList<MediaEntry> &entries, const QString &title,
                                             const QString &url);
};

} // namespace zelvo
