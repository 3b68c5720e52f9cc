#pragma once

#include "data/profile.h"

#include <QString>

namespace zelvo {

// How an account is named under its title wherever accounts are listed.

// The host of the account's server: the playlist link of an M3U account,
// the server address of any other; empty when that cannot be read as a URL.
QString accountHost(const Profile &profile);

// "M3U • <host>" ("M3U • " without a host) for an M3U account; the user
// name, followed by " • <host>" when there is a host, for any other.
QString accountSecondLine(const Profile &profile);

} // namespace zelvo
