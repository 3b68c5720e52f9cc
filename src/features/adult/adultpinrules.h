#pragma once

#include <QString>
#include <QStringList>

namespace zelvo {

class AdultLock;

// What the adult PIN dialogs decide before and around what they show, for
// any interface. A null lock answers as a lock without a PIN.

// itemKey like "movie:12", looked up in the open catalogue: true when the
// lock guards the item, so that opening it asks for the PIN.
bool pinGuardsItem(const AdultLock *lock, const QString &itemKey);
// section "live", "movie" or "series".
bool pinGuardsCategory(const AdultLock *lock, const QString &section, const QString &categoryId);

// The errors of the two fields of the new-PIN dialog; both empty when the
// first text is a valid PIN and the second repeats it.
QStringList newPinErrors(const QString &first, const QString &second);

// What "Forgot PIN" offers: recover asks for an account's secret, info says
// no saved account has one, reset offers removal when no account is saved
// at all.
struct ForgotPinPlan {
    enum class Kind { recover, info, reset };
    Kind kind = Kind::info;
    // recover only: what to enter, whether a playlist link is taken, and
    // whether password accounts are among the recovery accounts too.
    QString message;
    bool acceptsLink = false;
    bool mixedKinds = false;
};
ForgotPinPlan forgotPinPlan(const AdultLock *lock);

} // namespace zelvo
