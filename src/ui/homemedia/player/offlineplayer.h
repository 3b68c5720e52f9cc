#pragma once

namespace zelvo {

// Lets the downloads page play the copies of removed accounts, which are
// plain files, in the network player.
void installOfflinePlayer();

} // namespace zelvo
