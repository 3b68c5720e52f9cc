#include "tv/ui/kit/tvhooks.h"

namespace zelvo {

std::function<QCoro::Task<void>(QQuickItem *, TvPlayerScreen)> TvHooks::openPlayer;
std::function<QCoro::Task<void>(QQuickItem *, QList<TvDownloadAsk>, bool)> TvHooks::startDownloads;

} // namespace zelvo
