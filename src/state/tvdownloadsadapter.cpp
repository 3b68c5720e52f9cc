#include "state/tvdownloadsadapter.h"

namespace zelvo {

QCoro::Task<std::optional<qint64>> probeDownloadSize(QString)
{
    co_return std::nullopt;
}

} // namespace zelvo
