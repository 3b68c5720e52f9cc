#pragma once

#include "features/downloads/offlineitem.h"
#include "features/downloads/remainingtext.h"
#include "l10n/applocalizations.h"

#include <QString>
#include <optional>

namespace zelvo {

// The texts of the download views and the download terms, in the language
// of the localisation given.

// The keep time left of a finished copy: "2 h 30 min" below a day, else
// "6 d 23 h"; clamped to the longest retention, 0 without an expiry.
QString formatRemaining(const AppLocalizations &l, const OfflineItem &item, qint64 nowMs);

// "1 day", "<n> days"; in Turkish the bare number (the texts put "gün" after it).
QString offlineDays(const AppLocalizations &l, int days);
// The retention in whole days.
int offlineRetentionDays();

// Halves away from zero: 0.125 gives 13.
int offlinePercent(double fraction);

// The second line of an episode's download: "S2 E5 · Pilot" / "S2 B5 · Pilot".
QString offlineEpisodeLine(const AppLocalizations &l, int season, int number, const QString &title);

// The toast after a new download was queued (or refused).
QString offlineQueuedToast(const AppLocalizations &l, bool queued, const std::optional<QString> &serverName,
                           int days, std::optional<qint64> maxConnections);

// A failed upload's line by its failure code (OfflineItem::upE): the cause
// when it is known, with "· retry" where trying again may help.
QString offlineUploadFailureText(const AppLocalizations &l, const std::optional<QString> &code);

// The status line of a downloads-page row.
QString offlineStatusLine(const AppLocalizations &l, const OfflineItem &item, bool orphan, int queuePosition,
                          qint64 nowMs);

// The download button's label for its state ("Download for Flight Mode" with no copy).
QString offlineButtonLabel(const AppLocalizations &l, const std::optional<OfflineItem> &item, int queuePosition,
                           qint64 nowMs);

// The download terms' four bullet lines joined by line breaks, with the
// retention in whole days.
QString offlineTermsBullets(const AppLocalizations &l, int days);

} // namespace zelvo
