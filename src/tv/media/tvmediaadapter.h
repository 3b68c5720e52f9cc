#pragma once

#include "data/servers/mediaconnection.h"
#include "features/mediasources/autodetect/serverautodetect.h"
#include "features/mediasources/mediaentry.h"
#include "features/mediasources/tv/tvmediabackend.h"

#include <QCoroTask>
#include <QHash>
#include <functional>
#include <memory>
#include <optional>

namespace zelvo {

class MediaSourceService;
class MediaSourceStore;

// The television's home-network servers over the media source facade: the
// screens hold TvServerConnection values, and every call looks the saved
// server up again by id and rereads its password. Only two things are
// remembered: the servers of the last successful scan, and which servers
// were opened over their outside address.
class TvMediaAdapter : public TvMediaBackend {
public:
    using Hook = std::function<QCoro::Task<void>()>;
    using AutodetectFactory = std::function<std::unique_ptr<ServerAutodetect>()>;

    // Awaited around every LAN scan (the second also when the scan fails);
    // the television entry sets them where the platform needs a lock.
    static inline Hook beforeLanScan;
    static inline Hook afterLanScan;

    // autodetect: none makes the plain ServerAutodetect.
    explicit TvMediaAdapter(MediaSourceService &service, AutodetectFactory autodetect = {});

    QList<TvServerConnection> connections() const override;
    QCoro::Task<void> loadConnections() override;
    QCoro::Task<QList<TvDiscoveredServer>> discover(std::chrono::milliseconds window) override;
    QCoro::Task<TvServerConnection> addDiscovered(TvDiscoveredServer server) override;
    QCoro::Task<TvSignInResult> addDiscoveredSignIn(TvDiscoveredServer server, QString user, QString password,
                                                    QString share) override;
    QCoro::Task<TvServerConnection> addDiscoveredWith(TvDiscoveredServer server, TvServerReach reach,
                                                      std::optional<TvOutsideLogin> login) override;
    QCoro::Task<TvServerConnection> addManual(TvManualServer server) override;
    QCoro::Task<TvServerConnection> update(TvServerConnection connection, TvManualServer server) override;
    QCoro::Task<void> remove(TvServerConnection connection) override;

    QCoro::Task<QList<TvServerEntry>> list(TvServerConnection connection, std::optional<QString> path) override;
    QCoro::Task<std::optional<QString>> resolveUrl(TvServerConnection connection, TvServerEntry entry) override;
    QCoro::Task<bool> openSession(TvServerConnection connection) override;

    QCoro::Task<QList<TvSubtitleFile>> subtitlesFor(TvServerConnection connection, QString folder, QString videoName,
                                                    QStringList languages) override;
    QCoro::Task<QList<TvServerEntry>> listSubtitles(TvServerConnection connection,
                                                    std::optional<QString> path) override;
    QCoro::Task<std::optional<TvSubtitleFile>> readSubtitle(TvServerConnection connection,
                                                            TvServerEntry entry) override;

    bool canManage(const TvServerConnection &connection) const override;
    bool canMoveInto(const TvServerConnection &connection, const TvServerEntry &entry,
                     const std::optional<QString> &folder) const override;
    QCoro::Task<void> deleteEntry(TvServerConnection connection, TvServerEntry entry) override;
    QCoro::Task<QString> moveEntry(TvServerConnection connection, TvServerEntry entry,
                                   std::optional<QString> folder) override;

    QCoro::Task<TvServerConnection> setReach(TvServerConnection connection, TvServerReach reach,
                                             std::optional<TvOutsideLogin> login) override;
    QCoro::Task<TvOutsideCheck> checkOutside(TvOutsideLogin login) override;
    QCoro::Task<std::optional<TvOutsideOffer>> findOutside(QString host, std::function<bool()> cancelled,
                                                           bool fresh = false) override;
    QCoro::Task<QList<TvServerConnection>> sameDeviceAs(TvServerConnection connection) override;

    static TvServerConnection _toConn(const MediaConnection &connection);
    static TvServerEntry _toEntry(const MediaEntry &entry);
    static MediaEntry _toMedia(const TvServerEntry &entry);
    // The connection an operation talks to: the saved one or its outside view.
    MediaConnection _endpoint(const MediaConnection &connection) const;

private:
    MediaSourceStore &_store() const;
    std::optional<MediaConnection> _saved(const TvServerConnection &connection) const;
    MediaConnection _offeredOrBlank(const TvDiscoveredServer &server, MediaSourceType type) const;
    // The base folder for a move target that is not given.
    static QString _baseFolder(const MediaConnection &endpoint, const std::optional<QString> &folder);
    QCoro::Task<TvServerConnection> _saveWithReach(MediaConnection connection, TvServerReach reach,
                                                   TvOutsideLogin login);

    MediaSourceService &_service;
    AutodetectFactory _autodetect;
    QHash<QString, MediaConnection> _offered;
    QHash<QString, bool> _outsideInUse;
};

} // namespace zelvo
