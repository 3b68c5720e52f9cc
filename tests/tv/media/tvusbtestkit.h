#pragma once

#include "data/settings/settingsstore.h"
#include "features/adult/adultlock.h"
#include "features/mediasources/tv/tvmediabackend.h"
#include "state/nativechannel.h"
#include "support/memorystorage.h"
#include "tv/storage/tvstorage.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <memory>

namespace zelvo::test {

// The backend behind the disks in these tests: three saved servers, and a
// record of what reached it.
class InnerStandIn : public TvMediaBackend {
public:
    InnerStandIn()
    {
        for (const char *id : {"s1", "s2", "s3"}) {
            TvServerConnection server;
            server.id = QString::fromLatin1(id);
            server.name = server.id;
            server.kind = TvServerKind::smb;
            server.host = QStringLiteral("nas");
            servers.append(server);
        }
    }
    QList<TvServerConnection> servers;
    QStringList calls;

    QList<TvServerConnection> connections() const override { return servers; }
    QCoro::Task<void> loadConnections() override { calls.append(QStringLiteral("loadConnections")); co_return; }
    QCoro::Task<QList<TvDiscoveredServer>> discover(std::chrono::milliseconds) override { co_return {}; }
    QCoro::Task<TvServerConnection> addDiscovered(TvDiscoveredServer) override { co_return {}; }
    QCoro::Task<TvSignInResult> addDiscoveredSignIn(TvDiscoveredServer, QString, QString, QString) override { co_return {}; }
    QCoro::Task<TvServerConnection> addDiscoveredWith(TvDiscoveredServer, TvServerReach, std::optional<TvOutsideLogin>) override { co_return {}; }
    QCoro::Task<TvServerConnection> addManual(TvManualServer) override { co_return {}; }
    QCoro::Task<TvServerConnection> update(TvServerConnection, TvManualServer) override { co_return {}; }
    QCoro::Task<void> remove(TvServerConnection c) override { calls.append(QStringLiteral("remove ") + c.id); co_return; }
    QCoro::Task<QList<TvServerEntry>> list(TvServerConnection c, std::optional<QString>) override
    {
        calls.append(QStringLiteral("list ") + c.id);
        co_return QList<TvServerEntry> {TvServerEntry {QStringLiteral("/inner.mkv"), QStringLiteral("inner.mkv")}};
    }
    QCoro::Task<std::optional<QString>> resolveUrl(TvServerConnection, TvServerEntry) override { co_return QStringLiteral("http://inner"); }
    QCoro::Task<bool> openSession(TvServerConnection) override { co_return true; }
    QCoro::Task<QList<TvSubtitleFile>> subtitlesFor(TvServerConnection, QString, QString, QStringList) override
    {
        co_return QList<TvSubtitleFile> {TvSubtitleFile {QStringLiteral("inner.srt"), "1"}};
    }
    QCoro::Task<QList<TvServerEntry>> listSubtitles(TvServerConnection, std::optional<QString>) override { co_return {}; }
    QCoro::Task<std::optional<TvSubtitleFile>> readSubtitle(TvServerConnection, TvServerEntry) override { co_return std::nullopt; }
    bool canManage(const TvServerConnection &) const override { return true; }
    bool canMoveInto(const TvServerConnection &, const TvServerEntry &, const std::optional<QString> &) const override { return true; }
    QCoro::Task<void> deleteEntry(TvServerConnection, TvServerEntry) override
    {
        throw TvFileActionException(TvFileActionFailure::failed);
        co_return;
    }
    QCoro::Task<QString> moveEntry(TvServerConnection, TvServerEntry, std::optional<QString>) override
    {
        throw TvFileActionException(TvFileActionFailure::failed);
        co_return {};
    }
    QCoro::Task<TvServerConnection> setReach(TvServerConnection c, TvServerReach, std::optional<TvOutsideLogin>) override { co_return c; }
    QCoro::Task<TvOutsideCheck> checkOutside(TvOutsideLogin) override { co_return TvOutsideCheck::ok; }
    QCoro::Task<std::optional<TvOutsideOffer>> findOutside(QString, std::function<bool()>, bool) override { co_return std::nullopt; }
    QCoro::Task<QList<TvServerConnection>> sameDeviceAs(TvServerConnection) override { co_return servers; }
};

// The real adult lock on settings of a fresh folder, with "Adult TV" an
// adult channel's folder; adult content starts hidden.
struct AdultFixture {
    AdultFixture()
    {
        lock.setStorage(&secrets);
        AdultLockHooks hooks;
        hooks.settings = [this] { return &settings; };
        lock.setHooks(hooks);
        lock.addAdultFolder(QStringLiteral("Adult TV"));
    }

    QTemporaryDir dir;
    SettingsStore settings {dir.filePath(QStringLiteral("settings.json"))};
    MemoryStorage secrets;
    AdultLock lock;
};

// Creates `files` (a trailing "/" makes a folder) under `root`, each file
// holding its own name.
inline bool makeTree(const QString &root, const QStringList &files)
{
    for (const QString &relative : files) {
        const QString path = root + u'/' + relative;
        if (relative.endsWith(u'/')) {
            if (!QDir().mkpath(path))
                return false;
            continue;
        }
        if (!QDir().mkpath(path.left(path.lastIndexOf(u'/'))))
            return false;
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly) || file.write(relative.toUtf8()) < 0)
            return false;
    }
    return true;
}

inline QStringList namesOf(const QList<TvServerEntry> &entries)
{
    QStringList names;
    for (const TvServerEntry &entry : entries)
        names.append(entry.name);
    return names;
}

} // namespace zelvo::test
