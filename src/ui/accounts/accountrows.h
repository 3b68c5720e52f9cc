#pragma once

#include "data/profile.h"

#include <QString>

namespace zelvo {

class AppLocalizations;

// What one row of the account list shows of an account.

// The first character (a whole grapheme) of the name, upper-cased by the
// language's rule (a Turkish "i" becomes "İ"); "?" for an empty name.
QString accountInitial(const QString &name, const AppLocalizations &l);

// The host of the account's server: the playlist link of an M3U account,
// the server address of any other; empty when that cannot be read as a URL.
QString accountHost(const Profile &profile);

// "M3U • <host>" ("M3U • " without a host) for an M3U account; the user
// name, followed by " • <host>" when there is a host, for any other.
QString accountSecondLine(const Profile &profile);

} // namespace zelvo
