#pragma once

#include "l10n/applocalizations.h"
#include "player/mpv/mpvplayer.h"

#include <QCoroTask>
#include <QList>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QVariantList>

#include <optional>

namespace zelvo {

// One audio or subtitle track as the player sheets list it. libmpv's
// list has no pseudo-tracks: tracksOf puts "auto" and "no" first, as the
// sheets expect them.
struct SheetTrack {
    QString id;
    QString title;
    std::optional<QString> language;
    // A subtitle whose text this program handed to the player.
    bool data = false;
    bool selected = false;
};

// type: "audio" or "sub".
QList<SheetTrack> tracksOf(const QVariantList &trackList, const QString &type);
// The id of the selected track of that type, or "auto" when none is.
QString selectedTrackId(const QList<SheetTrack> &tracks);

// "Off" for "no"; else the language name (or the language text) and the
// title joined by " · "; "Track <id>" when neither is there.
QString trackDisplayName(const AppLocalizations &l, const QString &id, const std::optional<QString> &title,
                         const std::optional<QString> &language);
// The ids that are neither "auto" nor "no".
int pickableTrackCount(const QStringList &ids);
// The property's value as text; none when it is empty or cannot be read.
QCoro::Task<std::optional<QString>> mpvTrackId(QPointer<MpvPlayer> player, QString property);
// Selects a track by its id ("no", "auto" or a number); a refusal is ignored.
void selectTrack(MpvPlayer *player, const QString &property, const QString &id);

// "<sign><step>" with one decimal dropped where the step is whole, the
// minus as U+2212: "−1", "−0.1", "+0.1", "+1".
QString delayStepLabel(double step);
// The value with one decimal and its own minus: "-60.0".
QString oneDecimal(double value);
// Clamped to ±limit and brought to one decimal, so steps never drift.
double steppedDelay(double value, double limit);

} // namespace zelvo
