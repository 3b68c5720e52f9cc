#include "tv/ui/kit/tvhooks.h"

namespace zelvo {

std::function<QCoro::Task<void>(QQuickItem *, TvPlayerRequest)> TvHooks::openPlayer;
std::function<QCoro::Task<void>(QQuickItem *, QList<TvDownloadAsk>, bool)> TvHooks::startDownloads;
std::function<QCoro::Task<QVariant>(QQuickItem *, QString, QVariantMap)> TvHooks::pushPage;

} // namespace zelvo
