// A USB disk's folder of 10,000 media files listed by the television's
// media backend, beside a bare QDirIterator walk with one stat per member
// in the same run. Target: at most 1.5 times the bare walk. Also printed:
// the longest stall of a 5 ms timer while the backend lists.
#include "state/nativechannel.h"
#include "tv/media/tvusbmediabackend.h"

#include <QCoreApplication>
#include <QCoroTask>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <cstdio>

#include <sys/stat.h>

using namespace zelvo;

namespace {

constexpr int kFiles = 10000;
constexpr int kRuns = 5;

// One mounted disk whose application folder is the bench's folder.
class OneDisk : public NativeChannel {
public:
    explicit OneDisk(QString dir)
        : _dir(std::move(dir))
    {
    }
    QCoro::Task<QVariant> invoke(QString method, QVariant) override
    {
        if (method == u"volumes")
            co_return QVariantList {QVariantMap {{QStringLiteral("uuid"), QStringLiteral("BENCH")},
                                                 {QStringLiteral("dir"), _dir},
                                                 {QStringLiteral("state"), QStringLiteral("mounted")},
                                                 {QStringLiteral("removable"), true},
                                                 {QStringLiteral("primary"), false}}};
        if (method == u"readMode")
            co_return QStringLiteral("none");
        co_return QVariant();
    }

private:
    QString _dir;
};

// Answers every other connection; the bench asks it nothing.
class NoServers : public TvMediaBackend {
public:
    QList<TvServerConnection> connections() const override { return {}; }
    QCoro::Task<void> loadConnections() override { co_return; }
    QCoro::Task<QList<TvDiscoveredServer>> discover(std::chrono::milliseconds) override { co_return {}; }
    QCoro::Task<TvServerConnection> addDiscovered(TvDiscoveredServer) override { co_return {}; }
    QCoro::Task<TvSignInResult> addDiscoveredSignIn(TvDiscoveredServer, QString, QString, QString) override { co_return {}; }
    QCoro::Task<TvServerConnection> addDiscoveredWith(TvDiscoveredServer, TvServerReach, std::optional<TvOutsideLogin>) override { co_return {}; }
    QCoro::Task<TvServerConnection> addManual(TvManualServer) override { co_return {}; }
    QCoro::Task<TvServerConnection> update(TvServerConnection c, TvManualServer) override { co_return c; }
    QCoro::Task<void> remove(TvServerConnection) override { co_return; }
    QCoro::Task<QList<TvServerEntry>> list(TvServerConnection, std::optional<QString>) override { co_return {}; }
    QCoro::Task<std::optional<QString>> resolveUrl(TvServerConnection, TvServerEntry) override { co_return std::nullopt; }
    QCoro::Task<bool> openSession(TvServerConnection) override { co_return false; }
    QCoro::Task<QList<TvSubtitleFile>> subtitlesFor(TvServerConnection, QString, QString, QStringList) override { co_return {}; }
    QCoro::Task<QList<TvServerEntry>> listSubtitles(TvServerConnection, std::optional<QString>) override { co_return {}; }
    QCoro::Task<std::optional<TvSubtitleFile>> readSubtitle(TvServerConnection, TvServerEntry) override { co_return std::nullopt; }
    bool canManage(const TvServerConnection &) const override { return false; }
    bool canMoveInto(const TvServerConnection &, const TvServerEntry &, const std::optional<QString> &) const override { return false; }
    QCoro::Task<void> deleteEntry(TvServerConnection, TvServerEntry) override { co_return; }
    QCoro::Task<QString> moveEntry(TvServerConnection, TvServerEntry, std::optional<QString>) override { co_return {}; }
    QCoro::Task<TvServerConnection> setReach(TvServerConnection c, TvServerReach, std::optional<TvOutsideLogin>) override { co_return c; }
    QCoro::Task<TvOutsideCheck> checkOutside(TvOutsideLogin) override { co_return TvOutsideCheck::unreachable; }
    QCoro::Task<std::optional<TvOutsideOffer>> findOutside(QString, std::function<bool()>, bool) override { co_return std::nullopt; }
    QCoro::Task<QList<TvServerConnection>> sameDeviceAs(TvServerConnection) override { co_return {}; }
};

double bestMs(const std::function<void()> &work)
{
    double best = 1e300;
    for (int i = 0; i < kRuns; ++i) {
        QElapsedTimer clock;
        clock.start();
        work();
        best = std::min(best, double(clock.nsecsElapsed()) / 1e6);
    }
    return best;
}

qint64 bareWalk(const QString &path)
{
    qint64 total = 0;
    QDirIterator it(path, QDir::Dirs | QDir::Files | QDir::NoSymLinks | QDir::Hidden | QDir::NoDotAndDotDot);
    while (it.hasNext()) {
        struct stat info {};
        if (::stat(QFile::encodeName(it.next()).constData(), &info) == 0)
            total += info.st_size;
    }
    return total;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QTemporaryDir root;
    const QString dir = root.filePath(QStringLiteral("ZelvoIPTV"));
    QDir().mkpath(dir);
    for (int i = 0; i < kFiles; ++i) {
        QFile file(dir + QStringLiteral("/Episode %1.%2").arg(i).arg(i % 4 ? QStringLiteral("mkv") : QStringLiteral("mp3")));
        if (!file.open(QIODevice::WriteOnly) || file.write("x") != 1) {
            std::fprintf(stderr, "cannot write %s\n", qPrintable(file.fileName()));
            return 1;
        }
    }
    NativeChannel::install(QString::fromLatin1(TvStorage::kChannel), std::make_unique<OneDisk>(dir));
    QCoro::waitFor(TvStorage::instance().refresh());
    TvUsbMediaBackend backend(std::make_shared<NoServers>());
    const QList<TvServerConnection> disks = backend.connections();
    if (disks.size() != 1) {
        std::fprintf(stderr, "no disk\n");
        return 1;
    }
    const TvServerConnection disk = disks.first();

    qsizetype listed = 0;
    const auto listOnce = [&] { listed = QCoro::waitFor(backend.list(disk, std::nullopt)).size(); };
    listOnce(); // warms the folder's cache for both
    qint64 bytes = 0;
    const double bare = bestMs([&] { bytes = bareWalk(dir); });
    const double ours = bestMs(listOnce);

    // The longest gap between ticks of a 5 ms timer while one listing runs.
    qint64 stall = 0;
    QElapsedTimer sinceTick;
    QTimer ticker;
    ticker.setInterval(5);
    QObject::connect(&ticker, &QTimer::timeout, [&] {
        stall = std::max(stall, sinceTick.restart());
    });
    ticker.start();
    sinceTick.start();
    QTimer::singleShot(20, [&] { listOnce(); });
    QTimer::singleShot(200, &app, &QCoreApplication::quit);
    app.exec();

    std::printf("files %d, listed %lld (bare walk %lld bytes)\n", kFiles, qlonglong(listed), qlonglong(bytes));
    std::printf("backend list %.2f ms, bare QDirIterator + stat %.2f ms, ratio %.2f (target at most 1.5)\n", ours, bare,
                ours / bare);
    std::printf("longest stall of a 5 ms timer: %lld ms\n", qlonglong(stall));
    NativeChannel::install(QString::fromLatin1(TvStorage::kChannel), nullptr);
    return listed == kFiles ? 0 : 1;
}
