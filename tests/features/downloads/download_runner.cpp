// Runs the download manager for one account until its movie has
// downloaded: the process the killed-process test kills and starts again.
// Arguments: the support folder, the stream address of the movie.
#include "features/downloads/downloadservice.h"

#include <QCoreApplication>
#include <QTimer>

using namespace zelvo;

namespace {

// A coroutine of its own: a lambda's captures would be gone at its first
// suspension.
QCoro::Task<void> run(DownloadService *downloads, QString root)
{
    QCoro::Task<void> starting = downloads->init(root);
    co_await starting;
    DownloadRequest request;
    request.profile = QStringLiteral("a");
    request.key = QStringLiteral("movie:1001");
    request.item = request.key;
    request.title = QStringLiteral("The Long Road");
    request.ext = QStringLiteral("mp4");
    downloads->enqueue(request); // false after a restart: the item is there
    downloads->setCurrentProfile(QStringLiteral("a"));
    downloads->pump();
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() != 3)
        return 2;
    const QString root = args.at(1);
    const QString url = args.at(2);
    DownloadService &downloads = DownloadService::instance();
    downloads.streamUrlHook = [url](const OfflineItem &) -> std::optional<QString> { return url; };
    QObject::connect(&downloads, &DownloadService::changed, &app, [&] {
        const std::optional<OfflineItem> item = downloads.itemFor(QStringLiteral("a"), QStringLiteral("movie:1001"));
        if (item && (item->st == OfflineStatus::done || item->st == OfflineStatus::failed)) {
            const int code = item->st == OfflineStatus::done ? 0 : 1;
            QCoro::Task<void> flushing = downloads.flush();
            QTimer::singleShot(300, &app, [code] { QCoreApplication::exit(code); });
        }
    });
    QTimer::singleShot(0, &app, [&downloads, root] { run(&downloads, root); });
    QTimer::singleShot(120000, &app, [] { QCoreApplication::exit(3); });
    return app.exec();
}
