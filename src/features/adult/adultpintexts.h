#pragma once

#include <QString>
#include <QtGlobal>

namespace zelvo {

// The texts of the adult PIN dialogs that C++ composes, in English and
// Turkish; the rest are picked where the views show them.
enum class AdultPinText {
    adultPrompt,        // the standard prompt of the item and category gates
    badForm,            // a PIN that is not 4 or 5 digits
    wrongPin,
    mismatch,           // the two new PINs differ
    forgotManyLink,     // several accounts, a link accepted
    forgotManyPassword, // several accounts, passwords only
    forgotOpenLink,     // the open M3U account: %1 is its name
    forgotOpenPassword, // the open account with a password: %1 is its name
    wrongLink,          // wrong password or link
    wrongPassword,
    notRemoved,         // the PIN record could not be removed from storage
};

QString adultPinText(AdultPinText text, bool turkish);
// By the language of the root views (the system locale).
QString adultPinText(AdultPinText text);

// "Too many wrong tries ..." for a remaining wait, whole seconds rounded up.
QString adultPinWaitText(qint64 remainingMs, bool turkish);
QString adultPinWaitText(qint64 remainingMs);

} // namespace zelvo
