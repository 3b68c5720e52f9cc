/*
 * Says which locales have a catalogue and hands one out, with the system locale narrowed to
 * English or Turkish before the lookup.
 */
#include "l10n/applocalizationsdelegate.h"

namespace zelvo {

bool AppLocalizationsDelegate::isSupported(const QLocale &locale)
{
    return locale.language() == QLocale::English || locale.language() == QLocale::Turkish;
}

L10nPtr AppLocalizationsDelegate::load(const QLocale &locale)
{
    return lookupAppLocalizations(locale);
}

L10nPtr AppLocalizationsDelegate::active()
{
    return load(resolveAppLocale(QLocale::system()));
}

} // namespace zelvo
