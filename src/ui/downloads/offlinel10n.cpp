/*
 * Chooses the strings of the download views: a locale set for a test wins while it is not empty,
 * otherwise the active one applies.
 */
#include "ui/downloads/offlinel10n.h"

#include "ui/kit/l10n.h"

namespace zelvo {

namespace {

QString &testLocale()
{
    static QString locale;
    return locale;
}

} // namespace

L10nPtr offlineL10n()
{
    if (!testLocale().isEmpty())
        return lookupAppLocalizations(QLocale(testLocale()));
    return L10n::active();
}

void setOfflineLocaleForTest(const QString &locale)
{
    testLocale() = locale;
}

} // namespace zelvo
