#include "tv/ui/kit/options/tvoptions.h"

namespace zelvo {

// Inert until the option dialog lands.
QCoro::Task<std::optional<QString>> showTvOptions(QQuickItem *, QString, QList<TvOption>, std::optional<QString>,
                                                  std::optional<QString>)
{
    co_return std::nullopt;
}

QCoro::Task<bool> tvItemOptions(QQuickItem *, ItemPtr, ItemList)
{
    co_return false;
}

QString tvClock(qint64)
{
    return {};
}

QCoro::Task<void> tvOpenHomeMedia(QQuickItem *)
{
    co_return;
}

} // namespace zelvo
