#pragma once

#include "l10n/applocalizations.h"
#include "player/picturefit.h"
#include "player/streaminfo.h"

#include <QList>
#include <QPair>
#include <QString>

#include <optional>

namespace zelvo {

// The (label, value) lines of the stream information, each only when
// its fact is known; duration in seconds, when the caller knows it.
QList<QPair<QString, QString>> streamInfoRows(const AppLocalizations &l, const StreamInfo &info,
                                              std::optional<double> duration = std::nullopt);

// mm:ss, or h:mm:ss from one hour on.
QString clockText(qint64 seconds);

// The one-line explanation of fit, fill and stretch; none for fixed ratios.
std::optional<QString> aspectNote(const AppLocalizations &l, VideoAspect aspect);
// aspectNote, or fit's explanation.
QString aspectNow(const AppLocalizations &l, VideoAspect aspect);
// The name of the aspect the controls step to next.
QString aspectNextTooltip(const AppLocalizations &l, VideoAspect aspect);

} // namespace zelvo
