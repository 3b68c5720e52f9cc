// Folder listings of the four protocols, each over a client of its own that
// is closed on every path.
#include "features/adult/adultlock.h"
#include "features/mediasources/mediasourceservice.h"
#include "homenet/dlna/dlnaclient.h"
#include "homenet/ftp/ftpclient.h"
#include "homenet/smb/smbclient.h"
#include "homenet/webdav/webdavclient.h"

#include <QSet>
#include <QUrl>

namespace zelvo {

namespace {

// Keeps a single slash between folder and name: "/films" becomes "/films/", while the root "/"
// stays as it is.
QString withSlash(const QString &folder)
{
    return folder.endsWith(QLatin1Char('/')) ? folder : folder + QLatin1Char('/');
}

// Holds only scheme, host and port; the folder travels with each request. Port 443 means https
// even when the secure flag is off, the same rule autodetection uses for a typed address.
QUrl webdavBase(const MediaConnection &connection)
{
    QUrl base;
    base.setScheme(connection.secure || connection.port == 443 ? QStringLiteral("https") : QStringLiteral("http"));
    base.setHost(connection.host);
    base.setPort(connection.port);
    return base;
}

// An entry's id is its full path, so the id of a folder can be passed back as `path` to open it.
QCoro::Task<QList<MediaEntry>> listFtp(MediaConnection connection, std::optional<QString> path,
                                       std::optional<QString> password)
{
    std::unique_ptr<FtpClient> client = MediaSourceService::_ftp(connection, password);
    // An explicit path wins, then the connection's base folder, then the root.
    const QString folder = path.value_or(connection.basePath.value_or(QStringLiteral("/")));
    QList<MediaEntry> entries;
    // Carries an error past close(), so that the client is closed before the exception reaches the
    // caller.
    std::exception_ptr failure;
    try {
        co_await client->connect();
        const QList<FtpEntry> members = co_await client->list(folder);
        const QString prefix = withSlash(folder);
        for (const FtpEntry &member : members) {
            MediaEntry entry;
            entry.id = prefix + member.name;
            entry.name = member.name;
            entry.isDir = member.isDir;
            entry.size = member.size;
            entries.append(entry);
        }
    } catch (...) {
        failure = std::current_exception();
    }
    client->close();
    if (failure)
        std::rethrow_exception(failure);
    co_return entries;
}

// Works like listFtp(), except that the root of a share is the empty string and not "/".
QCoro::Task<QList<MediaEntry>> listSmb(MediaConnection connection, std::optional<QString> path,
                                       std::optional<QString> password)
{
    std::unique_ptr<smb::SmbClient> client = MediaSourceService::_smb(connection, password);
    const QString folder = path.value_or(connection.basePath.value_or(QString()));
    QList<MediaEntry> entries;
    std::exception_ptr failure;
    try {
        co_await client->connect();
        const QList<smb::SmbEntry> members = co_await client->list(folder);
        // At the root the names stand alone: "Films" there, then "Films/a.mkv" inside it. Adding a
        // slash to an empty folder would give ids that start with "/".
        const QString prefix = folder.isEmpty() ? QString() : withSlash(folder);
        for (const smb::SmbEntry &member : members) {
            MediaEntry entry;
            entry.id = prefix + member.name;
            entry.name = member.name;
            entry.isDir = member.isDir;
            // When the server reports no size, the entry's size keeps its default.
            if (member.size)
                entry.size = qint64(*member.size);
            entry.hidden = member.hidden;
            entries.append(entry);
        }
    } catch (...) {
        failure = std::current_exception();
    }
    client->close();
    if (failure)
        std::rethrow_exception(failure);
    co_return entries;
}

// The ids are the paths the client returns, so no prefix is built here, and there is no separate
// connect step before the listing.
QCoro::Task<QList<MediaEntry>> listWebdav(MediaConnection connection, std::optional<QString> path,
                                          std::optional<QString> password)
{
    std::unique_ptr<WebdavClient> client = MediaSourceService::_webdav(connection, password);
    const QString folder = path.value_or(connection.basePath.value_or(QStringLiteral("/")));
    const bool direct = connection.streamsDirectly();
    QList<MediaEntry> entries;
    std::exception_ptr failure;
    try {
        const QList<WebdavEntry> members = co_await client->list(folder);
        for (const WebdavEntry &member : members) {
            MediaEntry entry;
            entry.id = member.path;
            entry.name = member.name;
            entry.isDir = member.isDir;
            entry.size = member.size;
            // Only files of a connection that streams directly get a URL to play from; folders and
            // other connections go without one.
            if (direct && !member.isDir) {
                QUrl url = client->baseUri();
                // A URL with a host needs an absolute path, so a missing leading slash is added.
                WebdavClient::setPathOf(url, member.path.startsWith(QLatin1Char('/')) ? member.path : QLatin1Char('/') + member.path);
                entry.url = url.toString(QUrl::FullyEncoded);
            }
            entries.append(entry);
        }
    } catch (...) {
        failure = std::current_exception();
    }
    client->close();
    if (failure)
        std::rethrow_exception(failure);
    co_return entries;
}

// Maps an item of a DLNA listing to the common entry. The id is the server's object id, not a
// path.
MediaEntry fromDidl(const DlnaItem &item)
{
    MediaEntry entry;
    entry.id = item.id;
    entry.name = item.title;
    entry.isDir = item.isContainer;
    entry.url = item.url;
    entry.size = item.size;
    entry.duration = item.duration;
    entry.artUrl = item.artUrl;
    const QString upnpClass = item.upnpClass.value_or(QString());
    // Searched for inside the class, so a subclass such as "object.item.videoItem.movie" matches
    // too. videoHint has three outcomes: true for video, false for audio and images, and untouched
    // for a class that says neither. Containers get no hints.
    if (!item.isContainer) {
        if (upnpClass.contains(QLatin1String("videoItem")))
            entry.videoHint = true;
        else if (upnpClass.contains(QLatin1String("audioItem")) || upnpClass.contains(QLatin1String("imageItem")))
            entry.videoHint = false;
        entry.imageHint = upnpClass.contains(QLatin1String("imageItem"));
    }
    entry.captionUrls = item.captionUrls;
    return entry;
}

} // namespace

std::unique_ptr<WebdavClient> MediaSourceService::_webdav(const MediaConnection &connection, const Password &password)
{
    WebdavOptions options;
    options.username = connection.username;
    options.password = password;
    return std::make_unique<WebdavClient>(webdavBase(connection), options);
}

// Recognises system and helper files by name alone, for servers that do not flag them as hidden.
// ".cache", "~$notes.docx" and "Thumbs.db" all match.
bool MediaSourceService::_hiddenName(const QString &name)
{
    // Entries must be lower case, because the name is lowered before the lookup.
    static const QSet<QString> names = {
        QStringLiteral("$recycle.bin"),       QStringLiteral("recycler"),  QStringLiteral("recycled"),
        QStringLiteral("system volume information"), QStringLiteral("lost+found"), QStringLiteral("@eadir"),
        QStringLiteral("#recycle"),           QStringLiteral("#snapshot"), QStringLiteral("@recycle"),
        QStringLiteral("@recently-snapshot"), QStringLiteral("thumbs.db"), QStringLiteral("desktop.ini"),
    };
    const QString trimmed = name.trimmed();
    return trimmed.startsWith(QLatin1Char('.')) || trimmed.startsWith(QLatin1String("~$"))
        || names.contains(trimmed.toLower());
}

// Finds the address that browse requests go to by reading the server's description, and remembers
// it by connection id. A failed search is not stored, so the next call tries again.
QCoro::Task<std::optional<QString>> MediaSourceService::_dlnaControlUrl(MediaConnection connection)
{
    const auto cached = _controlUrls.constFind(connection.id);
    if (cached != _controlUrls.constEnd())
        co_return *cached;
    const QString origin = QStringLiteral("http://%1:%2").arg(connection.host).arg(connection.port);
    QStringList candidates;
    // The known description address goes first; the usual ones follow in case it is missing or no
    // longer answers.
    if (connection.descUrl)
        candidates.append(*connection.descUrl);
    candidates << origin + QStringLiteral("/rootDesc.xml") << origin + QStringLiteral("/description.xml")
               << origin + QStringLiteral("/");
    DlnaClient client;
    std::optional<QString> controlUrl;
    for (const QString &candidate : candidates) {
        // Asked one after another, stopping at the first that yields a description.
        const std::optional<DlnaServer> server = co_await client.describe(candidate);
        if (server) {
            controlUrl = server->controlUrl;
            break;
        }
    }
    client.close();
    if (controlUrl)
        _controlUrls.insert(connection.id, *controlUrl);
    co_return controlUrl;
}

// Lists one folder in the protocol of the connection, then applies the same filters to all of
// them. Without a path it opens the start folder. Errors from the protocol clients reach the
// caller as exceptions.
QCoro::Task<QList<MediaEntry>> MediaSourceService::browse(MediaConnection connection, std::optional<QString> path,
                                                          Password password)
{
    QList<MediaEntry> listed;
    switch (connection.type) {
    case MediaSourceType::ftp:
        listed = co_await listFtp(connection, path, password);
        break;
    case MediaSourceType::smb:
        listed = co_await listSmb(connection, path, password);
        break;
    case MediaSourceType::webdav:
        listed = co_await listWebdav(connection, path, password);
        break;
    case MediaSourceType::dlna: {
        const std::optional<QString> controlUrl = co_await _dlnaControlUrl(connection);
        if (!controlUrl)
            throw MediaSourceException(QStringLiteral("describe"));
        DlnaClient client;
        std::exception_ptr failure;
        try {
            // "0" is the id that UPnP media servers use for the root container.
            const QList<DlnaItem> items = co_await client.browse(*controlUrl, path.value_or(QStringLiteral("0")));
            for (const DlnaItem &item : items)
                listed.append(fromDidl(item));
        } catch (...) {
            failure = std::current_exception();
        }
        // Closed before a stored error is rethrown, as in the listings above.
        client.close();
        if (failure)
            std::rethrow_exception(failure);
        break;
    }
    }

    const AdultLock &lock = AdultLock::instance();
    QList<MediaEntry> entries;
    entries.reserve(listed.size());
    for (const MediaEntry &entry : listed) {
        // Showing hidden entries switches off both tests, the server's own flag and the name rule.
        if (!_showHidden && (entry.hidden || _hiddenName(entry.name)))
            continue;
        // Applied whether or not hidden entries are shown, so that setting cannot bring back what
        // the lock leaves out.
        if (!lock.listsRecordingFile(entry.id, entry.name, entry.isDir))
            continue;
        entries.append(entry);
    }
    co_return entries;
}

} // namespace zelvo
