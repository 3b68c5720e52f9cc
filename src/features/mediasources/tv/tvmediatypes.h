#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <chrono>
#include <exception>
#include <optional>

namespace zelvo {

// The television's own small model of saved servers and their files. The
// order of the first four enumerations is relied on: screens choose texts
// and icons by index.
enum class TvServerKind { dlna, webdav, ftp, smb, usb, other };
enum class TvServerReach { inside, outside, both };
enum class TvSignInFailure { unreachable, badLogin, notFound, noShares, chooseShare };
enum class TvFileActionFailure { forbidden, exists, locked, auth, unreachable, invalidTarget, readOnly, failed };
enum class TvOutsideCheck { ok, badLogin, notWebdav, unreachable, insecure };
enum class TvPlayability { ok, unsupported };

// "TvServerKind.smb" and the like.
QString tvName(TvServerKind value);
QString tvName(TvServerReach value);
QString tvName(TvSignInFailure value);
QString tvName(TvFileActionFailure value);
QString tvName(TvOutsideCheck value);
QString tvName(TvPlayability value);

struct TvServerConnection {
    QString id;
    QString name;
    TvServerKind kind = TvServerKind::other;
    QString host; // "USB" for a disk
    std::optional<int> port;
    std::optional<QString> user;
    std::optional<QString> share;
    TvServerReach reach = TvServerReach::inside;
    std::optional<QString> outsideUrl;
    std::optional<QString> outsideUser;

    bool authenticated() const { return !user.value_or(QString()).trimmed().isEmpty(); }
    bool operator==(const TvServerConnection &) const = default;
};

struct TvServerEntry {
    QString id; // the path on the server: resume keys, posters and file actions use it
    QString name;
    bool isDir = false;
    std::optional<QString> url;
    std::optional<qint64> size;
    std::optional<std::chrono::milliseconds> duration;
    std::optional<QString> artUrl;
    std::optional<bool> videoHint;

    bool operator==(const TvServerEntry &) const = default;
};

struct TvSubtitleFile {
    QString name;
    QByteArray bytes;
};

struct TvDiscoveredServer {
    QString name;
    QString host;
    TvServerKind kind = TvServerKind::other;
    QString id;
};

struct TvSignInResult {
    std::optional<TvServerConnection> connection;
    std::optional<TvSignInFailure> failure;
    QStringList shares;
};

class TvFileActionException : public std::exception {
public:
    explicit TvFileActionException(TvFileActionFailure failure);
    TvFileActionFailure failure() const { return _failure; }
    // "TvFileActionException(readOnly)"
    QString toString() const;
    const char *what() const noexcept override { return _what.constData(); }

private:
    TvFileActionFailure _failure;
    QByteArray _what;
};

struct TvOutsideOffer {
    QString url;
};

struct TvOutsideLogin {
    QString url;
    QString user;
    QString password;
};

struct TvFolderRef {
    TvServerConnection connection;
    std::optional<QString> path;
};

struct TvManualServer {
    TvServerKind kind = TvServerKind::other;
    QString name;
    QString host;
    int port = 0;
    std::optional<QString> user;
    std::optional<QString> password;
    std::optional<QString> share;
};

// The lower-cased text before the first "://"; none when that is empty or
// there is none.
std::optional<QString> tvUrlScheme(const std::optional<QString> &url);
// What the television player can open: local files and http(s), ftp and
// content URLs.
TvPlayability tvPlayabilityOf(const std::optional<QString> &url);
// Folders first, then the natural order of the names, then the ids.
int compareTvEntries(const TvServerEntry &a, const TvServerEntry &b);
QList<TvServerEntry> sortTvEntries(const QList<TvServerEntry> &entries);

} // namespace zelvo
