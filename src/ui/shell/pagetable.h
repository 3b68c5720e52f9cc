#pragma once

namespace zelvo {

// Enters every page of the desktop interface in the page registry, with
// the module that holds it. The modules are named as text only: the shell
// neither links nor imports the areas above it. Safe to call more than once.
void registerPages();

} // namespace zelvo
