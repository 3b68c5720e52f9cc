#pragma once

namespace zelvo {

// Enters every page and layer of the television interface in TvNav's page
// table, with the module that holds it. The modules are named as text only:
// the shell neither links nor imports the areas above it. A layer slot of
// the root view ("TvMiniPlayerLayer", "TvDeviceAlertHost",
// "TvDiskFormatHost") without an entry passes its child through. Safe to
// call more than once. Sets TvHooks::pushPage to TvNav's.
void registerTvPages();

} // namespace zelvo
