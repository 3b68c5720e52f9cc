#pragma once

#include "data/catalog/catalog.h"
#include "features/downloads/offlineitem.h"
#include "l10n/applocalizations.h"

#include <QCborMap>
#include <QDateTime>
#include <QString>
#include <optional>

namespace zelvo {

// A download as the television lists it; uploading counts as running.
enum class TvDownloadState { queued, running, paused, done, failed };

TvDownloadState tvDownloadStateOf(OfflineStatus status);

// The episode of a stored "ep" map: season and number 1 and extension
// "mp4" where missing, the item's picture, no duration.
Episode tvEpisodeOf(const QCborMap &ep, const std::optional<QString> &image);

// One row of the television's download lists, built fresh on every read.
struct TvDownload {
    QString id;
    QString profileId;
    QString key;     // "movie:<id>" or "ep:<id>"
    QString itemKey; // "movie:<id>" or "series:<id>"
    QString title;
    std::optional<QString> sub;
    std::optional<QString> image;
    std::optional<Episode> episode;
    TvDownloadState state = TvDownloadState::queued;
    double progress = 0;
    qint64 bytes = 0;
    std::optional<int> queuePosition;
    std::optional<qint64> expiresAt; // epoch milliseconds
    std::optional<QString> diskName;
    std::optional<QString> diskId;
    bool diskMissing = false;
    std::optional<bool> adult;
};

// The status line of a row: the missing disk alone when its disk is not
// plugged in; otherwise the state's text, then " · <disk>" for a row on a
// disk.
QString tvDownloadStatus(const AppLocalizations &l, const TvDownload &row,
                         qint64 nowMs = QDateTime::currentMSecsSinceEpoch());
// The keep time left until expiresAt, in whole minutes (0 when none or past).
QString tvDownloadRemaining(const AppLocalizations &l, std::optional<qint64> expiresAt,
                            qint64 nowMs = QDateTime::currentMSecsSinceEpoch());

} // namespace zelvo
