#pragma once

#include "l10n/applocalizations.h"

#include <QString>

namespace zelvo {

// How a recording's target is named on screen: this device by its own
// name, any other target by its stored name.
QString tvTargetLabel(const AppLocalizations &l, const QString &targetId, const QString &targetName);

} // namespace zelvo
