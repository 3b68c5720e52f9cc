/*
 * Fetches the active catalogue once, at construction, and keeps it for reading.
 */
#include "ui/kit/l10n.h"

#include "l10n/applocalizationsdelegate.h"

namespace zelvo {

L10n::L10n(QObject *parent)
    : QObject(parent)
    , _l10n(active())
{
}

L10nPtr L10n::active()
{
    return AppLocalizationsDelegate::active();
}

} // namespace zelvo
