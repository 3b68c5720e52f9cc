/*
 * Passes L10n::active itself, so the base class can call it for texts.
 */
#include "ui/devices/desktopreceivefromphone.h"

#include "ui/kit/l10n.h"

namespace zelvo {

DesktopReceiveFromPhone::DesktopReceiveFromPhone(QObject *parent)
    : ReceiveFromPhone(&L10n::active, parent)
{
}

} // namespace zelvo
