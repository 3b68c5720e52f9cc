// Deleting and moving files on a saved server, every failure reduced to a
// FileActionFailure.
#include "core/errors.h"
#include "features/mediasources/mediasourceservice.h"
#include "homenet/ftp/ftpclient.h"
#include "homenet/ftp/ftpexception.h"
#include "homenet/net/tcpconnect.h"
#include "homenet/smb/smbclient.h"
#include "homenet/webdav/webdavclient.h"

namespace zelvo {

QString wireName(FileActionFailure failure)
{
    // Without a default, the compiler can warn when a new failure is not named here. `failed`
    // leaves the switch and shares the last return.
    switch (failure) {
    case FileActionFailure::forbidden:
        return QStringLiteral("forbidden");
    case FileActionFailure::exists:
        return QStringLiteral("exists");
    case FileActionFailure::locked:
        return QStringLiteral("locked");
    case FileActionFailure::auth:
        return QStringLiteral("auth");
    case FileActionFailure::unreachable:
        return QStringLiteral("unreachable");
    case FileActionFailure::invalidTarget:
        return QStringLiteral("invalidTarget");
    case FileActionFailure::readOnly:
        return QStringLiteral("readOnly");
    case FileActionFailure::failed:
        break;
    }
    return QStringLiteral("failed");
}

QString printedName(FileActionFailure failure)
{
    // For example "FileActionFailure.locked".
    return QStringLiteral("FileActionFailure.") + wireName(failure);
}

namespace {

// Codes must match exactly; one that is not listed becomes `failed`, as in the SMB and FTP
// versions below.
FileActionFailure ofWebdav(const QString &code)
{
    if (code == QLatin1String("auth"))
        return FileActionFailure::auth;
    if (code == QLatin1String("forbidden"))
        return FileActionFailure::forbidden;
    if (code == QLatin1String("exists"))
        return FileActionFailure::exists;
    if (code == QLatin1String("locked"))
        return FileActionFailure::locked;
    if (code == QLatin1String("timeout") || code == QLatin1String("network"))
        return FileActionFailure::unreachable;
    return FileActionFailure::failed;
}

// Status numbers are compared as text, so this depends on SmbException spelling them in lower-case
// hex with the "status 0x" prefix. Any other spelling would end as `failed`.
FileActionFailure ofSmb(const QString &code)
{
    if (code == QLatin1String("status 0xc0000022"))
        return FileActionFailure::forbidden;
    if (code == QLatin1String("status 0xc0000035"))
        return FileActionFailure::exists;
    if (code == QLatin1String("status 0xc0000043"))
        return FileActionFailure::locked;
    if (code == QLatin1String("status 0xc000006d"))
        return FileActionFailure::auth;
    if (code == QLatin1String("timeout") || code == QLatin1String("socket") || code == QLatin1String("closed"))
        return FileActionFailure::unreachable;
    return FileActionFailure::failed;
}

// For server replies only the start is compared, so whatever follows the reply number does not
// matter.
FileActionFailure ofFtp(const QString &code)
{
    if (code.startsWith(QLatin1String("unexpected 530")))
        return FileActionFailure::auth;
    if (code.startsWith(QLatin1String("unexpected 550")) || code.startsWith(QLatin1String("unexpected 553")))
        return FileActionFailure::forbidden;
    if (code == QLatin1String("timeout") || code == QLatin1String("closed"))
        return FileActionFailure::unreachable;
    return FileActionFailure::failed;
}

// Qt's codes below 100 are failures of the connection itself (refused,
// closed, host not found, timed out, TLS); the rest are answers.
bool connectionFailed(const NetworkError &error)
{
    // Connection refused (1) and host not found (3) are connection failures, access denied (201)
    // is not. NoError is 0 and is kept out by the lower bound. A time-out counts whatever its
    // code.
    return error.timedOut() || (error.code() > QNetworkReply::NoError && error.code() < 100);
}

} // namespace

// Throws the stored exception again so that the catch clauses can sort it by type. The pointer
// must not be null, as rethrowing a null one is undefined.
FileActionFailure MediaSourceService::fileActionFailureOf(const std::exception_ptr &error)
{
    try {
        std::rethrow_exception(error);
    } catch (const FileActionException &e) {
        // Keeps a failure that is already decided, so the "exists" from ftpMove() comes through
        // _fileAction() unchanged.
        return e.failure();
    } catch (const WebdavException &e) {
        return ofWebdav(e.code());
    } catch (const smb::SmbException &e) {
        return ofSmb(e.code());
    } catch (const FtpException &e) {
        return ofFtp(e.code());
    } catch (const SocketError &) {
        return FileActionFailure::unreachable;
    } catch (const NetworkError &e) {
        return connectionFailed(e) ? FileActionFailure::unreachable : FileActionFailure::failed;
    } catch (...) {
    }
    return FileActionFailure::failed;
}

// Opens a client for the connection's type, runs the one step that matches it and closes the
// client. Steps may throw what they like: callers get a FileActionException for whatever fails
// while connecting or in the step.
QCoro::Task<void> MediaSourceService::_fileAction(MediaConnection connection, Password password, FtpStep ftp,
                                                  SmbStep smb, WebdavStep webdav)
{
    // Refused before any client is made.
    if (connection.type == MediaSourceType::dlna)
        throw FileActionException(FileActionFailure::readOnly);
    // Stored and not handled in the catch blocks, so that the client is closed first on every
    // path.
    std::exception_ptr failure;
    switch (connection.type) {
    case MediaSourceType::ftp: {
        std::unique_ptr<FtpClient> client = _ftp(connection, password);
        try {
            co_await client->connect();
            co_await ftp(*client);
        } catch (...) {
            failure = std::current_exception();
        }
        client->close();
        break;
    }
    case MediaSourceType::smb: {
        std::unique_ptr<smb::SmbClient> client = _smb(connection, password);
        try {
            co_await client->connect();
            co_await smb(*client);
        } catch (...) {
            failure = std::current_exception();
        }
        client->close();
        break;
    }
    case MediaSourceType::webdav: {
        std::unique_ptr<WebdavClient> client = _webdav(connection, password);
        try {
            // No connect() comes first, unlike FTP and SMB: WebDAV runs on single HTTP requests.
            co_await webdav(*client);
        } catch (...) {
            failure = std::current_exception();
        }
        client->close();
        break;
    }
    // Already refused above; the case keeps the switch complete.
    case MediaSourceType::dlna:
        break;
    }
    if (failure)
        throw FileActionException(fileActionFailureOf(failure));
}

QCoro::Task<void> MediaSourceService::deleteEntry(MediaConnection connection, MediaEntry entry, Password password)
{
    // All three steps are prepared though only one will run. They capture copies, which live in
    // the step that _fileAction() holds while it awaits the task.
    const QString id = entry.id;
    const bool isDir = entry.isDir;
    FtpStep ftp = [id, isDir](FtpClient &client) { return client.remove(id, isDir); };
    SmbStep smb = [id, isDir](smb::SmbClient &client) { return client.remove(id, isDir); };
    WebdavStep webdav = [id, isDir](WebdavClient &client) { return client.remove(id, isDir); };
    co_await _fileAction(std::move(connection), std::move(password), std::move(ftp), std::move(smb),
                         std::move(webdav));
}

namespace {
// Fails with "exists" when the folder already holds the exact name: FTP
// servers would replace it on RNTO.
QCoro::Task<void> ftpMove(FtpClient &client, QString from, QString folder, QString name, QString target)
{
    const QList<FtpEntry> members = co_await client.list(folder);
    for (const FtpEntry &member : members) {
        // The comparison is case-sensitive: "Film.mkv" in the folder does not stop "film.mkv" from
        // moving there.
        if (member.name == name)
            throw FileActionException(FileActionFailure::exists);
    }
    co_await client.rename(from, target);
}
} // namespace

QCoro::Task<QString> MediaSourceService::moveEntry(MediaConnection connection, MediaEntry entry, QString folder,
                                                   Password password)
{
    // Checked before connecting, so a senseless move costs no traffic.
    if (!canMoveInto(entry, folder))
        throw FileActionException(FileActionFailure::invalidTarget);
    // The entry keeps its name and gets a new id under the folder. That id is the result, with
    // which the caller can address the moved entry.
    const QString target = childId(folder, entry.name);
    const QString id = entry.id;
    const QString name = entry.name;
    const bool isDir = entry.isDir;
    // Only FTP looks into the folder first. For the others, ofSmb() and ofWebdav() translate the
    // server's own refusal into `exists`.
    FtpStep ftp = [id, folder, name, target](FtpClient &client) { return ftpMove(client, id, folder, name, target); };
    SmbStep smb = [id, target, isDir](smb::SmbClient &client) { return client.rename(id, target, isDir); };
    WebdavStep webdav = [id, target, isDir](WebdavClient &client) { return client.move(id, target, isDir); };
    co_await _fileAction(std::move(connection), std::move(password), std::move(ftp), std::move(smb),
                         std::move(webdav));
    const QString moved = target;
    co_return moved;
}

// Refuses a move to where the entry already is and, for a folder, a move into itself or anywhere
// below itself.
bool MediaSourceService::canMoveInto(const MediaEntry &entry, const QString &folder)
{
    if (isIn(entry, folder))
        return false;
    // A file has nothing below it, so the remaining checks concern folders only.
    if (!entry.isDir)
        return true;
    const QString f = _trimSlash(folder);
    const QString e = _trimSlash(entry.id);
    if (f == e)
        return false;
    // The added slash keeps siblings apart: "/a/film" may move into "/a/films", which does not
    // start with "/a/film/", but not into "/a/film/x", which does. The root already ends in a
    // slash, and a second one would match no path below it.
    const QString prefix = e == QLatin1String("/") ? e : e + QLatin1Char('/');
    return !f.startsWith(prefix);
}

} // namespace zelvo
