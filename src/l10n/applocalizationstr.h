#pragma once

#include "l10n/applocalizations.h"

namespace zelvo {

// The Turkish catalogue.
class AppLocalizationsTr final : public AppLocalizations {
public:
    QString localeName() const override { return QStringLiteral("tr"); }
};

} // namespace zelvo
