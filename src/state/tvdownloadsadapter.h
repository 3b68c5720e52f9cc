#pragma once

#include <QCoroTask>
#include <QString>
#include <functional>
#include <optional>

namespace zelvo {

class DownloadService;

// The size of a download before it starts, in bytes; none when unknown.
using DownloadSizeProbe = std::function<QCoro::Task<std::optional<qint64>>(QString url)>;
// The probe of the downloads; until they exist it knows no size.
QCoro::Task<std::optional<qint64>> probeDownloadSize(QString url);

// The television facade over the download manager. The facade's screens
// come with the television downloads; this holds what they are given.
class TvDownloadsAdapter {
public:
    TvDownloadsAdapter(DownloadService &downloads, DownloadSizeProbe probe)
        : _downloads(&downloads)
        , _probe(std::move(probe))
    {
    }

    DownloadService &downloads() const { return *_downloads; }
    const DownloadSizeProbe &probe() const { return _probe; }

private:
    DownloadService *_downloads;
    DownloadSizeProbe _probe;
};

} // namespace zelvo
