#pragma once

#include "data/profile.h"
#include "ui/kit/lists/accountline.h"

#include <QString>

namespace zelvo {

class AppLocalizations;

// What one row of the account list shows of an account (its second line
// is kit's accountSecondLine).

// The first character (a whole grapheme) of the name, upper-cased by the
// language's rule (a Turkish "i" becomes "İ"); "?" for an empty name.
QString accountInitial(const QString &name, const AppLocalizations &l);

} // namespace zelvo
