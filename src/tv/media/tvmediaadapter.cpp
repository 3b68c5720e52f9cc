#include "tv/media/tvmediaadapter.h"

#include "data/servers/mediasourcestore.h"
#include "features/mediasources/mediasourceservice.h"
#include "player/subtitles/subtitlematch.h"

#include <QUrl>
#include <stdexcept>

namespace zelvo {

namespace {

constexpr qint64 kSubtitleBytes = 8388608;

std::optional<QString> clean(const std::optional<QString> &text)
{
    if (!text)
        return std::nullopt;
    const QString trimmed = text->trimmed();
    if (trimmed.isEmpty())
        return std::nullopt;
    return trimmed;
}

QString orHost(const QString &name, const QString &host)
{
    return name.isEmpty() ? host : name;
}

RemoteEndpoint endpointOf(const TvOutsideLogin &login)
{
    RemoteEndpoint endpoint;
    endpoint.url = login.url;
    endpoint.username = login.user.trimmed();
    return endpoint;
}

} // namespace

TvMediaAdapter::TvMediaAdapter(MediaSourceService &service, AutodetectFactory autodetect)
    : _service(service)
    , _autodetect(autodetect ? std::move(autodetect) : AutodetectFactory([] {
        return std::make_unique<ServerAutodetect>();
    }))
{
}

MediaSourceStore &TvMediaAdapter::_store() const
{
    return _service.store();
}

std::optional<MediaConnection> TvMediaAdapter::_saved(const TvServerConnection &connection) const
{
    return _store().byId(connection.id);
}

TvServerConnection TvMediaAdapter::_toConn(const MediaConnection &c)
{
    TvServerConnection t;
    t.id = c.id;
    t.name = orHost(c.name, c.host);
    t.kind = tvServerKindOf(c.type);
    t.host = c.host;
    t.port = c.port;
    t.user = c.username;
    t.share = c.share;
    t.reach = !c.outside || c.reach == MediaReach::inside ? TvServerReach::inside : tvServerReachOf(c.reach);
    if (c.outside) {
        t.outsideUrl = c.outside->display();
        t.outsideUser = c.outside->username;
    }
    return t;
}

TvServerEntry TvMediaAdapter::_toEntry(const MediaEntry &e)
{
    return TvServerEntry {e.id, e.name, e.isDir, e.url, e.size, e.duration, e.artUrl, e.videoHint};
}

MediaEntry TvMediaAdapter::_toMedia(const TvServerEntry &e)
{
    MediaEntry m;
    m.id = e.id;
    m.name = e.name;
    m.isDir = e.isDir;
    m.url = e.url;
    m.size = e.size;
    m.duration = e.duration;
    m.artUrl = e.artUrl;
    return m;
}

MediaConnection TvMediaAdapter::_endpoint(const MediaConnection &c) const
{
    const std::optional<MediaConnection> view = c.outsideView();
    if (!view || !c.outside)
        return c;
    switch (c.reach) {
    case MediaReach::inside: return c;
    case MediaReach::outside: return *view;
    case MediaReach::both: return _outsideInUse.value(c.id, false) ? *view : c;
    }
    return c;
}

// ---- saved servers ------------------------------------------------------

QList<TvServerConnection> TvMediaAdapter::connections() const
{
    QList<TvServerConnection> out;
    for (const MediaConnection &c : _store().servers())
        out.append(_toConn(c));
    return out;
}

QCoro::Task<void> TvMediaAdapter::loadConnections()
{
    if (!_store().loaded())
        co_await _store().load();
}

QCoro::Task<QList<TvDiscoveredServer>> TvMediaAdapter::discover(std::chrono::milliseconds)
{
    if (beforeLanScan)
        co_await beforeLanScan();
    QList<MediaConnection> kept;
    std::exception_ptr failure;
    try {
        const QList<MediaConnection> found = co_await _service.discoverLan();
        kept = MediaSourceService::notYetSaved(found, _store().servers());
    } catch (...) {
        failure = std::current_exception();
    }
    if (afterLanScan)
        co_await afterLanScan();
    if (failure)
        std::rethrow_exception(failure);

    _offered.clear();
    QStringList hosts;
    QList<TvDiscoveredServer> out;
    for (const MediaConnection &c : std::as_const(kept)) {
        _offered.insert(c.id, c);
        hosts.append(c.host);
        out.append(TvDiscoveredServer {orHost(c.name, c.host), c.host, tvServerKindOf(c.type), c.id});
    }
    _service.prefetchOutside(hosts);
    co_return out;
}

MediaConnection TvMediaAdapter::_offeredOrBlank(const TvDiscoveredServer &server, MediaSourceType type) const
{
    const auto it = _offered.constFind(server.id);
    if (it != _offered.cend())
        return *it;
    return MediaSourceService::blank(type).copyWith({.name = server.name, .host = server.host});
}

QCoro::Task<TvServerConnection> TvMediaAdapter::addDiscovered(TvDiscoveredServer server)
{
    const MediaConnection saved = co_await _store().upsert(_offeredOrBlank(server, MediaSourceType::dlna));
    co_return _toConn(saved);
}

QCoro::Task<TvServerConnection> TvMediaAdapter::_saveWithReach(MediaConnection connection, TvServerReach reach,
                                                               TvOutsideLogin login)
{
    const MediaConnection saved = co_await _store().upsert(
        connection.withReach(mediaReachOf(reach), endpointOf(login)), std::nullopt, login.password);
    co_return _toConn(saved);
}

QCoro::Task<TvServerConnection> TvMediaAdapter::addDiscoveredWith(TvDiscoveredServer server, TvServerReach reach,
                                                                  std::optional<TvOutsideLogin> login)
{
    const MediaConnection connection = _offeredOrBlank(server, MediaSourceType::dlna);
    if (reach == TvServerReach::inside || !login)
        co_return _toConn(co_await _store().upsert(connection));
    co_return co_await _saveWithReach(connection, reach, *login);
}

QCoro::Task<TvSignInResult> TvMediaAdapter::addDiscoveredSignIn(TvDiscoveredServer server, QString user,
                                                                QString password, QString share)
{
    const MediaConnection offered = _offeredOrBlank(server, mediaSourceTypeOf(server.kind));
    const std::optional<QString> u = clean(user);
    const MediaConnection connection = offered.copyWith({
        .name = orHost(offered.name, offered.host),
        .share = clean(share),
        .username = u,
    });
    std::optional<QString> p;
    if (!password.isEmpty())
        p = password;

    AutodetectResult result;
    try {
        std::unique_ptr<ServerAutodetect> probe = _autodetect();
        result = co_await probe->run(connection, p);
    } catch (...) {
        result = AutodetectResult {std::nullopt, AutodetectFailure::unreachable, {}};
    }
    if (!result.connection) {
        co_return TvSignInResult {std::nullopt,
                                  tvSignInFailureOf(result.failure.value_or(AutodetectFailure::unreachable)),
                                  result.shares};
    }
    // An empty text removes a stored password: one is kept only with both.
    QString stored = QLatin1String("");
    if (u && p)
        stored = *p;
    const MediaConnection saved = co_await _store().upsert(*result.connection, stored);
    co_return TvSignInResult {_toConn(saved), std::nullopt, {}};
}

QCoro::Task<TvServerConnection> TvMediaAdapter::addManual(TvManualServer server)
{
    const MediaSourceType type = mediaSourceTypeOf(server.kind);
    const QString host = server.host.trimmed();
    const QString name = server.name.trimmed();
    const MediaConnection connection = MediaSourceService::blank(type).copyWith({
        .name = orHost(name, host),
        .host = host,
        .port = server.port,
        .share = clean(server.share),
        .username = clean(server.user),
        .secure = type == MediaSourceType::webdav && server.port == 443,
    });
    co_return _toConn(co_await _store().upsert(connection, clean(server.password)));
}

QCoro::Task<TvServerConnection> TvMediaAdapter::update(TvServerConnection connection, TvManualServer server)
{
    const std::optional<MediaConnection> stored = _saved(connection);
    if (!stored)
        throw std::logic_error("connection gone");
    const MediaSourceType t = mediaSourceTypeOf(server.kind);
    const QString host = server.host.trimmed();
    const QString name = server.name.trimmed();
    const bool sameType = t == stored->type;
    const bool sameEndpoint = sameType && host == stored->host && server.port == stored->port;

    MediaConnection c;
    c.id = stored->id;
    c.name = orHost(name, host);
    c.type = t;
    c.host = host;
    c.port = server.port;
    if (sameType) {
        c.basePath = stored->basePath;
        c.domain = stored->domain;
        c.udn = stored->udn;
    }
    if (t == MediaSourceType::smb)
        c.share = clean(server.share);
    if (t != MediaSourceType::dlna)
        c.username = clean(server.user);
    c.secure = t == MediaSourceType::webdav && (server.port == 443 || (sameEndpoint && stored->secure));
    c.secretRef = stored->secretRef;
    if (sameEndpoint)
        c.descUrl = stored->descUrl;
    c.outside = stored->outside;
    if (stored->outside)
        c.reach = stored->reach;

    // No user: the stored password goes; a blank field keeps it.
    std::optional<QString> password = QString(QLatin1String(""));
    if (c.username)
        password = clean(server.password);
    co_return _toConn(co_await _store().upsert(c, password));
}

QCoro::Task<void> TvMediaAdapter::remove(TvServerConnection connection)
{
    _outsideInUse.remove(connection.id);
    co_await _store().remove(connection.id);
}

QCoro::Task<bool> TvMediaAdapter::openSession(TvServerConnection connection)
{
    const std::optional<MediaConnection> saved = _saved(connection);
    if (!saved)
        co_return false;
    const MediaSourceService::Endpoint endpoint = co_await _service.activeEndpoint(*saved);
    _outsideInUse.insert(saved->id, endpoint.outside);
    co_return endpoint.outside;
}

// ---- browsing and playing -------------------------------------------------

QCoro::Task<QList<TvServerEntry>> TvMediaAdapter::list(TvServerConnection connection, std::optional<QString> path)
{
    const std::optional<MediaConnection> saved = _saved(connection);
    if (!saved)
        co_return {};
    const MediaConnection e = _endpoint(*saved);
    const std::optional<QString> password = co_await _store().password(e);
    const QList<MediaEntry> entries = co_await _service.browse(e, std::move(path), password);
    QList<TvServerEntry> out;
    for (const MediaEntry &entry : entries) {
        if (entry.isDir || entry.isVideo() || MediaEntry::_audioExt().match(entry.name).hasMatch())
            out.append(_toEntry(entry));
    }
    co_return out;
}

QCoro::Task<std::optional<QString>> TvMediaAdapter::resolveUrl(TvServerConnection connection, TvServerEntry entry)
{
    const std::optional<MediaConnection> saved = _saved(connection);
    if (!saved)
        co_return std::nullopt;
    const MediaConnection e = _endpoint(*saved);
    const std::optional<QString> password = co_await _store().password(e);
    const Playback playback = co_await _service.playbackFor(e, _toMedia(entry), password);
    if (playback.needsDownload)
        co_return std::nullopt;
    co_return playback.url;
}

// ---- subtitles ------------------------------------------------------------

QCoro::Task<QList<TvSubtitleFile>> TvMediaAdapter::subtitlesFor(TvServerConnection connection, QString folder,
                                                                QString videoName, QStringList languages)
{
    const std::optional<MediaConnection> saved = _saved(connection);
    if (!saved)
        co_return {};
    const MediaConnection e = _endpoint(*saved);
    QList<TvSubtitleFile> out;
    try {
        const std::optional<QString> password = co_await _store().password(e);
        std::optional<QString> path;
        if (!folder.isEmpty())
            path = folder;
        const QList<MediaEntry> entries = co_await _service.browse(e, path, password);
        QStringList names;
        for (const MediaEntry &entry : entries)
            names.append(entry.name);
        const QStringList chosen = zelvo::subtitlesFor(videoName, names, languages);
        for (const QString &name : chosen) {
            const auto file = std::find_if(entries.cbegin(), entries.cend(), [&](const MediaEntry &entry) {
                return !entry.isDir && entry.name == name;
            });
            if (file == entries.cend())
                continue;
            try {
                const QByteArray bytes = co_await _service.fetchBytes(e, *file, kSubtitleBytes, password);
                out.append(TvSubtitleFile {name, bytes});
            } catch (...) {
                // An unreadable or too big file is left out.
            }
        }
        if (out.isEmpty() && e.type == MediaSourceType::dlna) {
            const auto video = std::find_if(entries.cbegin(), entries.cend(), [&](const MediaEntry &entry) {
                return !entry.isDir && entry.name == videoName;
            });
            if (video != entries.cend()) {
                const QList<QPair<QString, QByteArray>> captions = co_await _service.dlnaCaptions(*video);
                for (const auto &[name, bytes] : captions)
                    out.append(TvSubtitleFile {name, bytes});
            }
        }
    } catch (...) {
        co_return {};
    }
    co_return out;
}

QCoro::Task<QList<TvServerEntry>> TvMediaAdapter::listSubtitles(TvServerConnection connection,
                                                                std::optional<QString> path)
{
    const std::optional<MediaConnection> saved = _saved(connection);
    if (!saved)
        co_return {};
    const MediaConnection e = _endpoint(*saved);
    const std::optional<QString> password = co_await _store().password(e);
    const QList<MediaEntry> entries = co_await _service.browse(e, std::move(path), password);
    QList<TvServerEntry> out;
    for (const MediaEntry &entry : entries) {
        if (entry.isDir || isSubtitleFile(entry.name))
            out.append(_toEntry(entry));
    }
    co_return out;
}

QCoro::Task<std::optional<TvSubtitleFile>> TvMediaAdapter::readSubtitle(TvServerConnection connection,
                                                                        TvServerEntry entry)
{
    const std::optional<MediaConnection> saved = _saved(connection);
    if (!saved)
        co_return std::nullopt;
    const MediaConnection e = _endpoint(*saved);
    MediaEntry file;
    file.id = entry.id;
    file.name = entry.name;
    file.url = entry.url;
    file.size = entry.size;
    try {
        const std::optional<QString> password = co_await _store().password(e);
        const QByteArray bytes = co_await _service.fetchBytes(e, file, kSubtitleBytes, password);
        co_return TvSubtitleFile {entry.name, bytes};
    } catch (...) {
    }
    co_return std::nullopt;
}

// ---- file actions -----------------------------------------------------------

bool TvMediaAdapter::canManage(const TvServerConnection &connection) const
{
    const std::optional<MediaConnection> saved = _saved(connection);
    return saved && _endpoint(*saved).type != MediaSourceType::dlna;
}

QString TvMediaAdapter::_baseFolder(const MediaConnection &endpoint, const std::optional<QString> &folder)
{
    if (folder)
        return *folder;
    if (endpoint.basePath)
        return *endpoint.basePath;
    return endpoint.type == MediaSourceType::smb ? QString() : QStringLiteral("/");
}

bool TvMediaAdapter::canMoveInto(const TvServerConnection &connection, const TvServerEntry &entry,
                                 const std::optional<QString> &folder) const
{
    const std::optional<MediaConnection> saved = _saved(connection);
    if (!saved)
        return false;
    return MediaSourceService::canMoveInto(_toMedia(entry), _baseFolder(_endpoint(*saved), folder));
}

QCoro::Task<void> TvMediaAdapter::deleteEntry(TvServerConnection connection, TvServerEntry entry)
{
    const std::optional<MediaConnection> saved = _saved(connection);
    if (!saved)
        throw TvFileActionException(TvFileActionFailure::failed);
    const MediaConnection e = _endpoint(*saved);
    const std::optional<QString> password = co_await _store().password(e);
    try {
        co_await _service.deleteEntry(e, _toMedia(entry), password);
    } catch (const FileActionException &error) {
        throw TvFileActionException(tvFileActionFailureOf(error.failure()));
    }
}

QCoro::Task<QString> TvMediaAdapter::moveEntry(TvServerConnection connection, TvServerEntry entry,
                                               std::optional<QString> folder)
{
    const std::optional<MediaConnection> saved = _saved(connection);
    if (!saved)
        throw TvFileActionException(TvFileActionFailure::failed);
    const MediaConnection e = _endpoint(*saved);
    const std::optional<QString> password = co_await _store().password(e);
    try {
        co_return co_await _service.moveEntry(e, _toMedia(entry), _baseFolder(e, folder), password);
    } catch (const FileActionException &error) {
        throw TvFileActionException(tvFileActionFailureOf(error.failure()));
    }
}

// ---- outside reach ------------------------------------------------------------

QCoro::Task<TvServerConnection> TvMediaAdapter::setReach(TvServerConnection connection, TvServerReach reach,
                                                         std::optional<TvOutsideLogin> login)
{
    const std::optional<MediaConnection> saved = _saved(connection);
    if (!saved)
        throw std::logic_error("connection gone");
    _outsideInUse.remove(saved->id);
    if (reach == TvServerReach::inside)
        co_return _toConn(co_await _store().upsert(saved->withReach(MediaReach::inside, std::nullopt)));
    if (login)
        co_return co_await _saveWithReach(*saved, reach, *login);
    if (!saved->outside)
        throw std::logic_error("no outside address");
    co_return _toConn(co_await _store().upsert(saved->withReach(mediaReachOf(reach), saved->outside)));
}

QCoro::Task<TvOutsideCheck> TvMediaAdapter::checkOutside(TvOutsideLogin login)
{
    const QUrl url(login.url, QUrl::StrictMode);
    if (!url.isValid() || url.host().isEmpty())
        co_return tvOutsideCheckOf(std::nullopt);
    co_return tvOutsideCheckOf(co_await _service.checkOutside(login.url, login.user.trimmed(), login.password));
}

QCoro::Task<std::optional<TvOutsideOffer>> TvMediaAdapter::findOutside(QString host, std::function<bool()> cancelled,
                                                                       bool fresh)
{
    const std::optional<RemoteOffer> offer = co_await _service.findOutside(std::move(host), std::move(cancelled), fresh);
    if (!offer)
        co_return std::nullopt;
    co_return TvOutsideOffer {offer->url};
}

QCoro::Task<QList<TvServerConnection>> TvMediaAdapter::sameDeviceAs(TvServerConnection connection)
{
    const std::optional<MediaConnection> saved = _saved(connection);
    if (!saved)
        co_return {};
    QList<TvServerConnection> out;
    try {
        const QList<MediaConnection> others = co_await _service.sameDeviceAs(*saved);
        for (const MediaConnection &c : others)
            out.append(_toConn(c));
    } catch (...) {
        co_return {};
    }
    co_return out;
}

} // namespace zelvo
