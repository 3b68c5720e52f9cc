#pragma once

#include "data/sources/accountinfo.h"

#include <QCoroTask>
#include <QJsonObject>
#include <QList>
#include <QMap>
#include <QString>
#include <functional>
#include <optional>

namespace zelvo {

// The one way an IPTV account is reached: signing in, filling the account's
// cache folder with the six list files, stream URLs and their request
// headers, details and short guides. The application state owns the source
// of the open account; everything else reaches it through the state. All
// operations run on the main event loop and may overlap; a source may be
// closed while one of them runs, which then fails.
class IptvSource {
public:
    // Answers true once a newer open or refresh has begun.
    using StaleTest = std::function<bool()>;
    using ProgressReport = std::function<void(const QString &sentence)>;
    using Headers = QMap<QString, QString>;

    virtual ~IptvSource() = default;

    // Verifies the account. A refusal throws XtreamException (a finished
    // sentence) or HttpStatusException; network failures throw as they came.
    virtual QCoro::Task<AccountInfo> login() = 0;
    // True when the source loaded saved state of its own from the folder.
    virtual QCoro::Task<bool> loadIndex(QString dir) = 0;
    // Leaves the six list files in dir, which the caller has created,
    // committed as one set (ListSet): readers see the old lists or the new
    // ones, never a mix. Asks stale before it commits and leaves the old set
    // whole once it answers true. Throws when any list cannot be fetched;
    // the files already there then stay as they were. The result is a size
    // figure of what was fetched.
    virtual QCoro::Task<qint64> downloadLists(QString dir, StaleTest stale, ProgressReport progress) = 0;
    // The extra request headers the player must send for a stream URL.
    virtual std::optional<Headers> headersFor(const QString &url) const = 0;
    // Playable URLs; empty when none is known. The extension is the
    // container without its dot.
    virtual QString liveUrl(qint64 streamId) const = 0;
    virtual QString movieUrl(qint64 streamId, const QString &extension) const = 0;
    virtual QString episodeUrl(const QString &episodeId, const QString &extension) const = 0;
    // The provider's detail objects ("info", "episodes"); empty when there
    // is nothing.
    virtual QCoro::Task<QJsonObject> seriesInfo(qint64 seriesId) = 0;
    virtual QCoro::Task<QJsonObject> vodInfo(qint64 streamId) = 0;
    // Up to limit short-guide entries in the server's shape; never throws,
    // any failure gives an empty list.
    virtual QCoro::Task<QList<QJsonObject>> shortEpg(qint64 streamId, qint64 limit = 2) = 0;
    // Closes open connections and stops background work; the source is not
    // used afterwards.
    virtual void close() = 0;
};

// Whether a URL, cut before its first "?" or "#" and lower-cased, ends with
// ".m3u8" or ".m3u".
bool isHlsUrl(const QString &url);

} // namespace zelvo
