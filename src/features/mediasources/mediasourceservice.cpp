/*
 * Holds the service's shared instance and the small helpers that its operations build on: blank
 * connections with new ids, FTP and SMB clients made from a saved connection, and the arithmetic
 * on slash-separated entry ids. The client makers only fill in settings and hand ownership to the
 * caller. The id helpers work on text alone, with no request to a server.
 */
#include "features/mediasources/mediasourceservice.h"

#include "homenet/ftp/ftpclient.h"
#include "homenet/smb/smbclient.h"
#include "homenet/webdav/webdavclient.h"

#include <atomic>
#include <chrono>

namespace zelvo {

MediaSourceService::MediaSourceService(std::unique_ptr<MediaSourceStore> store)
    : _store(store ? std::move(store) : std::make_unique<MediaSourceStore>())
{
}

MediaSourceService::~MediaSourceService() = default;

MediaSourceService &MediaSourceService::instance()
{
    // An installed service of another type casts to null and is replaced, just as when none is
    // installed. The raw pointer is taken before install() receives ownership.
    auto *service = dynamic_cast<MediaSourceService *>(MediaSourceServiceBase::installed());
    if (!service) {
        auto made = std::make_unique<MediaSourceService>();
        service = made.get();
        MediaSourceServiceBase::install(std::move(made));
    }
    return *service;
}

void MediaSourceService::setInstanceForTest(std::unique_ptr<MediaSourceService> service)
{
    MediaSourceServiceBase::install(std::move(service));
}

MediaConnection MediaSourceService::blank(MediaSourceType type)
{
    MediaConnection connection;
    connection.id = _newId();
    connection.type = type;
    connection.port = defaultPort(type);
    return connection;
}

QString MediaSourceService::_newId()
{
    static std::atomic<quint32> counter {0};
    // 1296 is 36 squared, so the counter always fits the two base-36 digits appended below: 35
    // becomes "0z", 36 becomes "10". It keeps ids made within one microsecond apart.
    const quint32 n = counter.fetch_add(1) % 1296;
    const qint64 micros = std::chrono::duration_cast<std::chrono::microseconds>(
                              std::chrono::system_clock::now().time_since_epoch())
                              .count();
    return QStringLiteral("srv") + QString::number(micros, 36) + QStringLiteral("%1").arg(n, 2, 36, QLatin1Char('0'));
}

std::unique_ptr<FtpClient> MediaSourceService::_ftp(const MediaConnection &connection, const Password &password)
{
    // The anonymous values replace only a missing user or password; one that is set but empty is
    // passed on as it is.
    return std::make_unique<FtpClient>(FtpClient::Settings{connection.host, connection.port,
                                                           connection.username.value_or(QStringLiteral("anonymous")),
                                                           password.value_or(QStringLiteral("anonymous@"))});
}

std::unique_ptr<smb::SmbClient> MediaSourceService::_smb(const MediaConnection &connection, const Password &password)
{
    return std::make_unique<smb::SmbClient>(smb::SmbClient::Settings{
        connection.host, connection.port, connection.share.value_or(QString()), connection.username.value_or(QString()),
        password.value_or(QString()), connection.domain.value_or(QString())});
}

QString MediaSourceService::_trimSlash(const QString &path)
{
    // The root "/" stays whole, and only one slash is cut: "/a/" becomes "/a".
    if (path.size() <= 1 || !path.endsWith(QLatin1Char('/')))
        return path;
    return path.chopped(1);
}

// "/a/b/" gives "/a", "/a" gives "/", and "a" gives an empty id. The root is its own parent, so a
// walk upwards must stop there itself.
QString MediaSourceService::parentId(const QString &id)
{
    const QString t = _trimSlash(id);
    const qsizetype i = t.lastIndexOf(QLatin1Char('/'));
    if (i < 0)
        return QString();
    if (i == 0)
        return QStringLiteral("/");
    return t.left(i);
}

// Avoids a doubled slash: "/" and "a" give "/a", while an empty folder gives the bare name.
QString MediaSourceService::childId(const QString &folder, const QString &name)
{
    if (folder.isEmpty())
        return name;
    if (folder.endsWith(QLatin1Char('/')))
        return folder + name;
    return folder + QLatin1Char('/') + name;
}

bool MediaSourceService::isIn(const MediaEntry &entry, const QString &folder)
{
    // True for direct children only; both sides are trimmed, so "/a/b" is in "/a" and in "/a/".
    return _trimSlash(parentId(entry.id)) == _trimSlash(folder);
}

} // namespace zelvo
