#pragma once

#include <functional>
#include <memory>

namespace zelvo {

class TvDownloadsAdapter;
class TvMediaBackend;
class TvVideo;

// Process-wide values the television start-up sets before any page exists;
// each lives for the whole run.

// Makes the video engine of a player screen, multiview tile or mini
// player; localFile: it plays files of the device (USB disks) too.
using TvVideoFactory = std::function<std::unique_ptr<TvVideo>(bool localFile)>;
TvVideoFactory &tvVideoFactory();
// The start-up's choice: libmpv's engine.
void installTvVideoFactory();

// The television's home-network and USB-disk backend; empty until the
// start-up made it through tvMediaBackendMaker, which the television media
// screens fill (until then it stays empty).
std::shared_ptr<TvMediaBackend> &tvMediaBackend();
std::function<std::shared_ptr<TvMediaBackend>()> &tvMediaBackendMaker();
// Makes the backend once, when it is not set and a maker is.
void makeTvMediaBackend();

// The downloads adapter once "downloads.init" succeeded; null before and
// when it failed.
TvDownloadsAdapter *tvDownloads();

// Whether the television settings offer the subtitle-file settings.
constexpr bool tvSubtitleSettings()
{
    return true;
}

} // namespace zelvo
