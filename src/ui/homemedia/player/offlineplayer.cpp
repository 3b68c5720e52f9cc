#include "ui/homemedia/player/offlineplayer.h"

#include "core/log.h"
#include "ui/downloads/offlineplayhooks.h"
#include "ui/homemedia/player/networkplayer.h"
#include "ui/shell/navigation.h"

#include <QQmlEngine>

namespace zelvo {

void installOfflinePlayer()
{
    OfflinePlayHooks::openNetworkPlayer = [](QQuickItem *anchor, OfflineFileRequest request) {
        QQmlEngine *qml = anchor ? qmlEngine(anchor) : nullptr;
        const int type = qmlTypeId("Zelvo.Shell", 1, 0, "Nav");
        auto *nav = qml && type >= 0 ? qml->singletonInstance<Navigation *>(type) : nullptr;
        if (!nav) {
            zlog("offline", QStringLiteral("no navigator to open the player"), LogLevel::warning);
            return;
        }
        // Held by the page that asked: a player that never opens leaves
        // nothing behind once that page goes.
        auto *args = new NetworkPlayerArgs(anchor);
        args->url = request.url;
        args->title = request.title;
        args->queue = std::move(request.queue);
        args->resumeKey = request.resumeKey;
        args->start = request.start;
        // A downloaded file lies in no server folder: no folder to look
        // for subtitles beside it.
        args->asksPin = [asks = std::move(request.asksPin)](const QueuedFile *file) {
            return file && asks ? asks(*file) : false;
        };
        QObject::connect(args, &NetworkPlayerArgs::closed, args, &QObject::deleteLater);
        if (!nav->push(anchor, QStringLiteral("NetworkPlayerScreen"), {{QStringLiteral("args"), QVariant::fromValue(args)}}))
            args->deleteLater();
    };
}

} // namespace zelvo
