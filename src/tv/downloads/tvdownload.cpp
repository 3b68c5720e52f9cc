#include "tv/downloads/tvdownload.h"

#include "core/textfold.h"
#include "features/downloads/remainingtext.h"

#include <cmath>

namespace zelvo {

TvDownloadState tvDownloadStateOf(OfflineStatus status)
{
    switch (status) {
    case OfflineStatus::queued:
        return TvDownloadState::queued;
    case OfflineStatus::running:
    case OfflineStatus::uploading:
        return TvDownloadState::running;
    case OfflineStatus::paused:
        return TvDownloadState::paused;
    case OfflineStatus::done:
        return TvDownloadState::done;
    case OfflineStatus::failed:
        break;
    }
    return TvDownloadState::failed;
}

Episode tvEpisodeOf(const QCborMap &ep, const std::optional<QString> &image)
{
    const auto text = [&ep](const char *key) {
        const QCborValue v = ep.value(QLatin1String(key));
        if (v.isString())
            return v.toString();
        if (v.isInteger())
            return QString::number(v.toInteger());
        return QString();
    };
    const auto whole = [&ep](const char *key) {
        const QCborValue v = ep.value(QLatin1String(key));
        if (v.isInteger())
            return int(v.toInteger());
        if (v.isDouble())
            return int(v.toDouble());
        return 1;
    };
    Episode episode;
    episode.id = text("id");
    episode.season = whole("season");
    episode.number = whole("number");
    episode.title = text("title");
    const QString ext = text("ext");
    episode.extension = ext.isEmpty() && !ep.contains(QLatin1String("ext")) ? QStringLiteral("mp4") : ext;
    episode.image = image;
    episode.durationSecs = 0;
    return episode;
}

QString tvDownloadRemaining(const AppLocalizations &l, std::optional<qint64> expiresAt, qint64 nowMs)
{
    const qint64 minutes = expiresAt && *expiresAt > nowMs ? (*expiresAt - nowMs) / 60'000 : 0;
    return formatRemainingMinutes(l, minutes);
}

QString tvDownloadStatus(const AppLocalizations &l, const TvDownload &row, qint64 nowMs)
{
    if (row.diskName && row.diskMissing)
        return l.pick(QStringLiteral("This download is on %1; the disk isn't plugged in."),
                      QStringLiteral("Bu indirme %1 diskinde; disk takılı değil."))
            .arg(*row.diskName);
    QString text;
    switch (row.state) {
    case TvDownloadState::queued:
        text = l.pick(QStringLiteral("In queue · #%1"), QStringLiteral("Sırada · %1.")).arg(row.queuePosition.value_or(1));
        break;
    case TvDownloadState::running:
        text = l.pick(QStringLiteral("Downloading %1%"), QStringLiteral("İndiriliyor %%1"))
                   .arg(int(std::lround(row.progress * 100)));
        break;
    case TvDownloadState::paused:
        text = l.pick(QStringLiteral("Paused"), QStringLiteral("Duraklatıldı"));
        break;
    case TvDownloadState::done: {
        const QString left = tvDownloadRemaining(l, row.expiresAt, nowMs);
        text = l.pick(QStringLiteral("Deleted in %1"), QStringLiteral("%1 sonra silinecek")).arg(left);
        if (row.bytes >= 1)
            text = formatBytes(row.bytes) + QStringLiteral(" · ") + text;
        break;
    }
    case TvDownloadState::failed:
        text = l.pick(QStringLiteral("Download failed."), QStringLiteral("İndirme başarısız."));
        break;
    }
    if (row.diskName)
        text += QStringLiteral(" · ") + *row.diskName;
    return text;
}

} // namespace zelvo
