#pragma once

#include "l10n/applocalizations.h"

#include <QString>

namespace zelvo {

// The language of the download views: the system's, or the one a test
// chose ("en" or "tr"; empty: the system's again).
L10nPtr offlineL10n();
void setOfflineLocaleForTest(const QString &locale);

} // namespace zelvo
