#pragma once

// homeMediaResume(), the shared resume store, is the facade's own.
#include "features/mediasources/tv/tvmediaresume.h"

namespace zelvo {

class MediaPosters;

// The shared poster store.
MediaPosters &homeMediaPosters();

} // namespace zelvo
