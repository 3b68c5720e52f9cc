#pragma once

#include "data/catalog/catalog.h"
#include "data/profile.h"
#include "data/settings/appearance.h"

#include <QDateTime>
#include <QList>
#include <QPair>

#include <QString>
#include <QStringList>
#include <optional>

namespace zelvo {

class AppLocalizations;

// The texts of the settings page's rows that depend on the state.

// The first row of the accounts section: the open account, the account
// list, or adding the first account (which alone has a key and the
// accent "add" icon).
struct AccountRowTexts {
    QString title;
    QString subtitle;
    QString key;
    bool add = false;
    bool operator==(const AccountRowTexts &) const = default;
};
AccountRowTexts accountRowTexts(const std::optional<Profile> &open, bool anySaved, const AppLocalizations &l);

// The refresh row's subtitle: "No list" for an empty catalogue, else its
// update time and counts.
QString refreshRowSubtitle(const Catalog &catalog, const AppLocalizations &l);

// The language chips' codes, in their order.
const QStringList &langPickerCodes();

// The one-line description of a theme variant.
QString themeVariantSubtitle(AppThemeVariant variant, const AppLocalizations &l);

// The subtitle scale one step (0.1) up (+1) or down (-1), on the tenth:
// repeated steps of 0.1 would drift off the bounds (0.6000000000000001).
double subtitleScaleStep(double scale, int direction);
// "<p>%": the scale in whole percent.
QString subtitleSizeText(double scale);

// The sync row's status line: the last successful sync as a time of day
// when it was today (local calendar date), else as date and time.
QString lastSyncText(const std::optional<QDateTime> &at, const QDateTime &now, const AppLocalizations &l);

// Where new downloads go: a saved server (empty for this device) and a
// folder on it.
struct DownloadDest {
    QString serverId;
    QString folder;
    bool operator==(const DownloadDest &) const = default;
};

// The download location: this device, or the server's name and the
// folder; a server no longer among the destinations is this device.
QString defaultDestLabel(const DownloadDest &dest, const QList<QPair<QString, QString>> &destinations,
                         const AppLocalizations &l);

// The seconds dialog: a whole number from min to 300, white space at both
// ends ignored.
inline constexpr int kMaxSkipSeconds = 300;
std::optional<int> acceptedSeconds(const QString &text, int min);
// "<min> to 300 seconds".
QString secondsHint(int min, const AppLocalizations &l);

} // namespace zelvo
