#pragma once

namespace zelvo {

// Enters every page of the desktop interface in the page registry, with
// the module that holds it. Safe to call more than once.
void registerPages();

} // namespace zelvo
