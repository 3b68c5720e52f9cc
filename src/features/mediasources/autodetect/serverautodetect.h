#pragma once

#include "data/servers/mediaconnection.h"
#include "features/remoteaccess/remoteaccessdetector.h"
#include "homenet/webdav/webdavclient.h"

#include <QCoroTask>
#include <QList>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <chrono>
#include <exception>
#include <functional>
#include <optional>

class QNetworkAccessManager;

namespace zelvo {

enum class AutodetectFailure { unreachable, badLogin, notFound, noShares, chooseShare };
// "AutodetectFailure.badLogin"
QString printedName(AutodetectFailure failure);

struct AutodetectResult {
    std::optional<MediaConnection> connection;
    std::optional<AutodetectFailure> failure;
    QStringList shares; // for chooseShare
};

// Checks a typed or picked server before it is saved and completes what the
// user left out: WebDAV's scheme, port and folder, SMB's share, FTP's port.
// Every WebDAV candidate is first asked without a sign-in; the password then
// goes to one answering candidate at a time, never over plain http to a
// host that is not local, and no further after a refusal (a 401; a 403 is
// none).
class ServerAutodetect {
public:
    using Password = std::optional<QString>;
    using OutsideLookup = std::function<QCoro::Task<std::optional<RemoteOffer>>(QString host)>;
    using WebdavProbe = std::function<QCoro::Task<WebdavCheck>(QUrl base, QString path, Password user, Password password)>;
    using FtpProbe = std::function<QCoro::Task<std::optional<AutodetectFailure>>(
        QString host, int port, Password user, Password password, QString path)>;
    using SmbShares = std::function<QCoro::Task<QStringList>(QString host, int port, Password user, Password password,
                                                             Password domain)>;
    using SmbProbe = std::function<QCoro::Task<std::optional<AutodetectFailure>>(MediaConnection connection,
                                                                                 Password password)>;

    struct Settings {
        QNetworkAccessManager *client = nullptr;
        OutsideLookup outside; // none: the facade's findOutside
        std::chrono::milliseconds timeout {6000};
        WebdavProbe webdavProbe;
        FtpProbe ftpProbe;
        SmbShares smbShares;
        SmbProbe smbProbe;
    };

    ServerAutodetect();
    explicit ServerAutodetect(Settings settings);

    // Fails only for an error no step catches (one from a replaced probe).
    QCoro::Task<AutodetectResult> run(MediaConnection connection, Password password);

    static MediaConnection fromTypedUrl(const MediaConnection &connection);
    // At most 25, without repeats: the user's own address first (with the
    // usual folders when none was typed), the outside address (8 s at
    // most), then the usual ports and folders.
    QCoro::Task<QList<QUrl>> webdavCandidates(MediaConnection connection);
    static AutodetectFailure smbFailure(const std::exception &error);

    QCoro::Task<AutodetectResult> _webdav(MediaConnection connection, Password password);
    QCoro::Task<WebdavCheck> _checkWebdav(QUrl candidate, Password user, Password password);
    QCoro::Task<AutodetectResult> _smb(MediaConnection connection, Password password);
    QCoro::Task<std::optional<AutodetectFailure>> _checkSmb(MediaConnection connection, Password password);
    QCoro::Task<QStringList> _listShares(MediaConnection connection, Password password);
    QCoro::Task<AutodetectResult> _ftp(MediaConnection connection, Password password);
    QCoro::Task<std::optional<AutodetectFailure>> _checkFtp(QString host, int port, Password user,
                                                            Password password, QString folder);

private:
    Settings _settings;
};

} // namespace zelvo
