#pragma once

namespace zelvo {

class MediaPosters;
class TvMediaResume;

// The shared poster and resume stores, their files pointed into the
// application folder on first use.
MediaPosters &homeMediaPosters();
TvMediaResume &homeMediaResume();

} // namespace zelvo
