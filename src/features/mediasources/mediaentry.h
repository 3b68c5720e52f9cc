#pragma once

#include <QRegularExpression>
#include <QString>
#include <QStringList>
#include <chrono>
#include <optional>

namespace zelvo {

// One listed member of a folder of a saved server. The id is the server's
// own: a path relative to the share root (SMB), an absolute path (FTP,
// WebDAV) or a ContentDirectory object id (DLNA).
struct MediaEntry {
    QString id;
    QString name;
    bool isDir = false;
    std::optional<QString> url; // what the player can open directly
    std::optional<qint64> size;
    std::optional<std::chrono::milliseconds> duration; // DLNA only
    std::optional<QString> artUrl;                     // DLNA only
    std::optional<bool> videoHint;                     // DLNA: from the item's class
    bool hidden = false;                               // SMB: hidden or system
    bool imageHint = false;                            // DLNA: an image item
    QStringList captionUrls;                           // DLNA

    bool isVideo() const;
    bool isImage() const;
    bool isMedia() const;

    // Case-insensitive, anchored at the end of the text.
    static const QRegularExpression &_videoExt();
    static const QRegularExpression &_audioExt();
    static const QRegularExpression &_imageExt();

    bool operator==(const MediaEntry &) const = default;
};

// Folders first, then names in natural order, then ids as plain text.
int compareMediaEntries(const MediaEntry &a, const MediaEntry &b);

} // namespace zelvo
