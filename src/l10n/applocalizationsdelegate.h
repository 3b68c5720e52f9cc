#pragma once

#include "l10n/applocalizations.h"

namespace zelvo {

// What a view layer asks when it installs the catalogue: which locales it
// serves and the catalogue of one. Stateless.
class AppLocalizationsDelegate {
public:
    static bool isSupported(const QLocale &locale);
    // At once: the catalogue of that locale (throws for unsupported ones).
    static L10nPtr load(const QLocale &locale);
    // The catalogue the views show: the system locale's, through
    // resolveAppLocale.
    static L10nPtr active();
    static bool shouldReload() { return false; }
};

} // namespace zelvo
