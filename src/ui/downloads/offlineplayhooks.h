#pragma once

#include "player/playqueue.h"

#include <QQuickItem>
#include <QString>
#include <chrono>
#include <functional>

namespace zelvo {

// A downloaded file played as a file (the copy of a removed account): what
// the network player is opened with.
struct OfflineFileRequest {
    QString url;
    QString title;
    PlayQueue<QueuedFile> queue;
    QString resumeKey;
    std::chrono::milliseconds start{0};
    // Whether a queue entry needs the adult PIN before it plays.
    std::function<bool(const QueuedFile &)> asksPin;
};

// How the downloads page opens the network player, which lives in another
// area of the interface; that area installs it at start-up. Until then it
// logs and plays nothing (view tests of this area alone).
struct OfflinePlayHooks {
    static std::function<void(QQuickItem *anchor, OfflineFileRequest request)> openNetworkPlayer;
};

} // namespace zelvo
