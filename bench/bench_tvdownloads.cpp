// The television's download list: 500 rows, every other one finished with
// no stored size (its file's length is read), listed cold and again, beside
// the manager's own listing of the same items. Target: a listing in under
// 5 ms once the sizes are known.
#include "features/downloads/downloadservice.h"
#include "tv/downloads/tvdownloadsadapter.h"

#include <QCborMap>
#include <QCoreApplication>
#include <QCoroTask>
#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>

using namespace zelvo;

namespace {

constexpr int kRows = 500;

double bestMs(int runs, const std::function<void()> &work)
{
    double best = 1e9;
    for (int i = 0; i < runs; ++i) {
        QElapsedTimer clock;
        clock.start();
        work();
        best = std::min(best, clock.nsecsElapsed() / 1e6);
    }
    return best;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QTemporaryDir root;
    const QString folder = DownloadService::dir(root.path());
    QDir().mkpath(folder);
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    QCborMap items;
    for (int i = 0; i < kRows; ++i) {
        OfflineItem item;
        item.id = QStringLiteral("off%1").arg(now * 1000 + i);
        item.profile = QStringLiteral("a");
        item.key = QStringLiteral("movie:%1").arg(i);
        item.item = item.key;
        item.title = item.key;
        item.file = item.id + QStringLiteral(".mp4");
        item.ord = i;
        item.st = i % 2 ? OfflineStatus::queued : OfflineStatus::done;
        if (item.st == OfflineStatus::done) {
            item.done = now;
            QFile file(folder + QLatin1Char('/') + item.file);
            file.open(QIODevice::WriteOnly);
            file.write(QByteArray(100, 'x'));
        }
        items.insert(item.id, item.toJson());
    }
    QCborMap store;
    store.insert(QStringLiteral("items"), items);
    QFile file(root.filePath(QStringLiteral("offline.json")));
    file.open(QIODevice::WriteOnly);
    file.write(QJsonDocument(QCborValue(store).toJsonValue().toObject()).toJson());
    file.close();

    DownloadService manager;
    QCoro::waitFor(manager.init(root.path()));
    TvDownloadsAdapter adapter(manager);
    qsizetype count = 0;
    const double cold = bestMs(1, [&] { count = adapter.items().size(); });
    const double warm = bestMs(20, [&] { count = adapter.items().size(); });
    const double plain = bestMs(20, [&] { manager.allItems(); });
    std::printf("rows %lld\ncold listing %.2f ms\nwarm listing %.2f ms (target < 5)\nmanager listing %.2f ms\n"
                "ratio warm / manager %.2f\n",
                static_cast<long long>(count), cold, warm, plain, plain > 0 ? warm / plain : 0.0);
    return count == kRows && warm < 5 ? 0 : 1;
}
