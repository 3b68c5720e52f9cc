#include "tv/ui/shell/tvruntime.h"

#include "player/slots/tvvideo.h"
#include "tv/downloads/tvdownloadsadapter.h"

namespace zelvo {

TvVideoFactory &tvVideoFactory()
{
    static TvVideoFactory factory;
    return factory;
}

void installTvVideoFactory()
{
    tvVideoFactory() = [](bool localFile) -> std::unique_ptr<TvVideo> {
        return std::make_unique<MediaKitVideo>(localFile);
    };
}

std::shared_ptr<TvMediaBackend> &tvMediaBackend()
{
    static std::shared_ptr<TvMediaBackend> backend;
    return backend;
}

std::function<std::shared_ptr<TvMediaBackend>()> &tvMediaBackendMaker()
{
    static std::function<std::shared_ptr<TvMediaBackend>()> maker;
    return maker;
}

void makeTvMediaBackend()
{
    if (!tvMediaBackend() && tvMediaBackendMaker())
        tvMediaBackend() = tvMediaBackendMaker()();
}

TvDownloadsAdapter *tvDownloads()
{
    return TvDownloadsAdapter::active();
}

} // namespace zelvo
