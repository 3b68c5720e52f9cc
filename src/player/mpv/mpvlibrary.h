#pragma once

// libmpv is opened when the first player needs it, not when the program
// starts: linked, its library and the two hundred it pulls in (the codecs,
// the network and graphics stacks) were all loaded and bound before main,
// a fifth of a second of every start that never played anything. The
// player layer calls the client and render API as declared in libmpv's
// headers; mpvlibrary.cpp defines those functions and forwards each to
// libmpv, opened once.

namespace zelvo::mpvlibrary {

// Opens libmpv unless it is open already; false when it cannot be (the
// reason is logged once). Safe from any thread; callers wait for an
// opening under way.
bool ensureLoaded();

// Opens libmpv on a worker thread, so that the first player does not wait
// for it. Only once; later calls do nothing.
void preload();

} // namespace zelvo::mpvlibrary
