/*
 * Decides how an entry reaches the player: by a direct address, through the local relay, or as a
 * download first. playbackFor is the full way and relays smb, ftp and WebDAV with a sign-in or an
 * outside address; folders and the rest fall to resolve, which answers without waiting.
 * downloadsBeforePlay foretells the download case from the connection alone, taking the scheme
 * from _relayUpstream as playbackFor does.
 */
#include "features/mediasources/mediarelaysources.h"
#include "features/mediasources/mediasourceservice.h"

#include "homenet/ftp/ftpclient.h"
#include "homenet/relay/authproxy.h"
#include "homenet/webdav/webdavclient.h"

#include <QUrl>

namespace zelvo {

Playback MediaSourceService::resolve(const MediaConnection &connection, const MediaEntry &entry)
{
    const bool signedIn = !connection.username.value_or(QString()).isEmpty();
    switch (connection.type) {
    case MediaSourceType::smb:
        return Playback::download();
    case MediaSourceType::ftp:
        if (signedIn)
            return Playback::download();
        return Playback::of(FtpClient::anonymousUrl(connection.host, connection.port, entry.id));
    case MediaSourceType::webdav:
        if (signedIn)
            return Playback::download();
        [[fallthrough]];
    case MediaSourceType::dlna:
        break;
    }
    // WebDAV without a sign-in and DLNA end here, playing directly only when the listing gave the
    // entry an address.
    return entry.url ? Playback::of(*entry.url) : Playback::download();
}

bool MediaSourceService::downloadsBeforePlay(const MediaConnection &connection)
{
    if (connection.type != MediaSourceType::webdav)
        return false;
    if (!connection.viaOutside && connection.username.value_or(QString()).isEmpty())
        return false;
    // An empty entry will do, as only the scheme is read.
    return _relayUpstream(connection, MediaEntry {}).scheme() != QLatin1String("https") && !isLanHost(connection.host);
}

QUrl MediaSourceService::_relayUpstream(const MediaConnection &connection, const MediaEntry &entry)
{
    // Port 443 means https even when the connection is not marked secure; port 8080 with neither
    // flag gives http.
    const bool secure = connection.viaOutside || connection.secure || connection.port == 443;
    QUrl upstream;
    upstream.setScheme(secure ? QStringLiteral("https") : QStringLiteral("http"));
    upstream.setHost(connection.host);
    upstream.setPort(connection.port);
    // The id is the path as text: a "#" or "%" in a name is part of it.
    WebdavClient::setPathOf(upstream, entry.id.startsWith(QLatin1Char('/')) ? entry.id : QLatin1Char('/') + entry.id);
    return upstream;
}

QCoro::Task<Playback> MediaSourceService::playbackFor(MediaConnection connection, MediaEntry entry, Password password)
{
    const QString user = connection.username.value_or(QString());
    if (entry.isDir)
        co_return resolve(connection, entry);
    switch (connection.type) {
    case MediaSourceType::webdav: {
        if (!connection.viaOutside && user.isEmpty())
            break;
        const QUrl upstream = _relayUpstream(connection, entry);
        // Basic sign-in data is readable over plain http, so such a server is relayed only when
        // its host proves local.
        if (upstream.scheme() != QLatin1String("https")) {
            const bool local = co_await AuthProxy::isLocalHost(connection.host);
            if (!local)
                co_return Playback::download();
        }
        // Stays without a value for an outside server that has no user.
        std::optional<QByteArray> authorization;
        if (!user.isEmpty())
            authorization = WebdavClient::basicAuth(user, password).toUtf8();
        const QString url = co_await AuthProxy::shared().urlFor(upstream, authorization, entry.name);
        co_return Playback::of(url);
    }
    case MediaSourceType::smb: {
        // Creating the source opens no connection; that waits until the relay asks for the size or
        // a range.
        auto source = std::make_shared<SmbRelaySource>(connection, entry, password);
        const QString url = co_await AuthProxy::shared().urlForSource(source, entry.name);
        co_return Playback::of(url);
    }
    // Anonymous ftp is relayed too, though resolve would give it a direct address.
    case MediaSourceType::ftp: {
        auto source = std::make_shared<FtpRelaySource>(connection, entry, password);
        const QString url = co_await AuthProxy::shared().urlForSource(source, entry.name);
        co_return Playback::of(url);
    }
    case MediaSourceType::dlna:
        break;
    }
    co_return resolve(connection, entry);
}

} // namespace zelvo
