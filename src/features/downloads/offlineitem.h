#pragma once

#include <QCborMap>
#include <QCborValue>
#include <QString>
#include <optional>

namespace zelvo {

// Stored by name; the order is the declaration order of the store.
enum class OfflineStatus { queued, running, paused, uploading, done, failed };

QString offlineStatusName(OfflineStatus status);
// None for a text that names no status.
std::optional<OfflineStatus> offlineStatusFromName(const QString &name);
// Listing rank: running, uploading, queued, paused, done, failed.
int offlineStatusRank(OfflineStatus status);

// One download (an offline copy of a movie or an episode), as stored under
// "items" of "offline.json".
struct OfflineItem {
    QString id;      // "off" and the creation time in microseconds
    QString profile; // account id
    QString key;     // "movie:<id>" or "ep:<id>"
    QString item;    // the title's catalogue key
    QString title;
    std::optional<QString> sub;
    std::optional<QString> img;
    QString file; // "<id>.<ext>"
    QString ext = QStringLiteral("mp4");
    qint64 ord = 0;
    std::optional<QCborMap> ep;
    OfflineStatus st = OfflineStatus::queued;
    double p = 0.0;
    qint64 b = 0;
    std::optional<qint64> done; // epoch milliseconds
    std::optional<QString> dst;
    std::optional<QString> dstF;
    std::optional<QString> dstN;
    std::optional<QString> src;
    double up = 0.0;
    // Why the last upload failed: the upload's failure code, "no-server"
    // when its server is no longer saved; none after a success.
    std::optional<QString> upE;
    std::optional<qint64> kd;
    std::optional<QString> rt;
    std::optional<QString> rtD;
    std::optional<QString> rtN;
    std::optional<bool> ad;

    // None when value is not a map or a typed field has the wrong type.
    static std::optional<OfflineItem> fromJson(const QCborValue &value);
    QCborMap toJson() const;

    // Epoch milliseconds at which the local copy expires under the current
    // retention; none when it never does.
    std::optional<qint64> expiresAt() const;
    bool expired(qint64 nowMs) const;
    QString remoteFileName() const;
    QString sourceId() const;
    // Creation time from the id, 0 when the id holds no number.
    qint64 createdMs() const;

    // Whether file and rt may name a path at all: a file made of the id and
    // a plain extension, and rt, when set, a clean absolute folder of the
    // television's download folders. A tampered record resolves to nothing.
    bool hasSafePath() const;
};

// Provider text never makes a path: 1 to 8 ASCII letters or digits.
bool isPlainExtension(const QString &ext);
// "<name>.<ext>" of ASCII letters and digits only, one path segment.
bool isPlainFileName(const QString &file);
// Absolute, free of "." and ".." segments, ending in the download folder
// name of removable disks.
bool isDownloadRoot(const QString &folder);
// The folder name downloads on removable disks go into.
QString removableDownloadFolderName();

// The text made safe as one file-name segment ("video" when nothing is left).
QString _sanitizeSegment(const QString &text);

} // namespace zelvo
