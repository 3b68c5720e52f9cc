#pragma once

#include "l10n/applocalizations.h"

namespace zelvo {

// The English catalogue; also the answer for every language but Turkish.
class AppLocalizationsEn final : public AppLocalizations {
public:
    QString localeName() const override { return QStringLiteral("en"); }
};

} // namespace zelvo
