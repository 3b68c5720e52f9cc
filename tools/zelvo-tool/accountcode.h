#pragma once

#include <QStringList>

namespace zelvo::tool {

// account-code PROFILE_FILE: the anonymous account code of one saved
// account (an object as the account store writes it), or "none".
int runAccountCode(const QStringList &args);

} // namespace zelvo::tool
