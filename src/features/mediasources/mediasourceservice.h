#pragma once

#include "data/servers/mediaconnection.h"
#include "data/servers/mediasourcestore.h"
#include "features/mediasources/mediaentry.h"
#include "features/mediasources/mediasourceexception.h"
#include "homenet/scan/lanscanresult.h"
#include "state/mediasourceservice.h"

#include <QByteArray>
#include <QCoroTask>
#include <QHash>
#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>
#include <exception>
#include <functional>
#include <memory>
#include <optional>

namespace zelvo {

class FtpClient;
class MediaChunks;
class WebdavClient;
namespace smb {
class SmbClient;
}

// The one facade through which the screens reach the saved home-network
// servers: folder listings, file actions, fetches and downloads, over DLNA,
// WebDAV, SMB and FTP alike. Every operation makes its own protocol client
// and closes it on every path; nothing is pooled. The callers hand in the
// password; the facade never reads one itself.
class MediaSourceService : public MediaSourceServiceBase {
public:
    using Password = std::optional<QString>;
    using CancelTest = std::function<bool()>;
    using Progress = std::function<void(qint64 received, std::optional<qint64> total)>;
    // Host name → its addresses as text.
    using HostResolver = std::function<QCoro::Task<QStringList>(QString host)>;
    using FtpStep = std::function<QCoro::Task<void>(FtpClient &client)>;
    using SmbStep = std::function<QCoro::Task<void>(smb::SmbClient &client)>;
    using WebdavStep = std::function<QCoro::Task<void>(WebdavClient &client)>;

    // store: a replacement store (tests); none makes the store over the
    // process-wide secure storage.
    explicit MediaSourceService(std::unique_ptr<MediaSourceStore> store = nullptr);
    ~MediaSourceService() override;
    MediaSourceService(const MediaSourceService &) = delete;
    MediaSourceService &operator=(const MediaSourceService &) = delete;

    // Created on first use and installed for the application state.
    static MediaSourceService &instance();
    // Replaces the instance (none: the next instance() makes a fresh one).
    static void setInstanceForTest(std::unique_ptr<MediaSourceService> service);

    bool showHidden() const override { return _showHidden; }
    void setShowHidden(bool on) override { _showHidden = on; }
    MediaSourceStore &store() override { return *_store; }

    // ---- listing -------------------------------------------------------

    // The members of a folder (none: the start folder) in the server's
    // order, hidden names and adult recordings left out unless shown.
    // Client failures pass on as the client's own exception.
    QCoro::Task<QList<MediaEntry>> browse(MediaConnection connection, std::optional<QString> path, Password password);
    static MediaConnection blank(MediaSourceType type);
    static QString _newId();
    // The ContentDirectory control URL of a DLNA server, cached per server
    // id for the run; none when no candidate described a server.
    QCoro::Task<std::optional<QString>> _dlnaControlUrl(MediaConnection connection);
    // The clients of a saved server, as every operation makes them: FTP
    // signs in as "anonymous" / "anonymous@" without user or password.
    static std::unique_ptr<WebdavClient> _webdav(const MediaConnection &connection, const Password &password);
    static std::unique_ptr<FtpClient> _ftp(const MediaConnection &connection, const Password &password);
    static std::unique_ptr<smb::SmbClient> _smb(const MediaConnection &connection, const Password &password);
    static bool _hiddenName(const QString &name);

    static QString _trimSlash(const QString &path);
    static QString parentId(const QString &id);
    static QString childId(const QString &folder, const QString &name);
    static bool isIn(const MediaEntry &entry, const QString &folder);

    // ---- LAN scan ------------------------------------------------------

    // One unsaved connection per finding: media servers, SMB hosts, FTP
    // hosts, then WebDAV endpoints, each with a fresh id.
    static QList<MediaConnection> connectionsFromScan(const LanScanResult &scan);
    static MediaConnection _webdavCandidate(const LanWebdav &found);
    // The found connections that match no saved one, in order.
    static QList<MediaConnection> notYetSaved(const QList<MediaConnection> &found,
                                              const QList<MediaConnection> &saved);
    // "webdavAlias": the second host name of a found WebDAV connection.
    static std::optional<QString> _alias(const MediaConnection &connection);

    // ---- file actions --------------------------------------------------

    // Fail with FileActionException only.
    QCoro::Task<void> deleteEntry(MediaConnection connection, MediaEntry entry, Password password);
    // Answers the entry's new id.
    QCoro::Task<QString> moveEntry(MediaConnection connection, MediaEntry entry, QString folder, Password password);
    static bool canMoveInto(const MediaEntry &entry, const QString &folder);
    static FileActionFailure fileActionFailureOf(const std::exception_ptr &error);
    QCoro::Task<void> _fileAction(MediaConnection connection, Password password, FtpStep ftp, SmbStep smb,
                                  WebdavStep webdav);

    // ---- fetching ------------------------------------------------------

    // The whole file, at most maxBytes ("tooBig" beyond).
    QCoro::Task<QByteArray> fetchBytes(MediaConnection connection, MediaEntry entry, qint64 maxBytes,
                                       Password password);
    // An http or https GET; any other URL fails with "no url" unsent.
    QCoro::Task<QByteArray> fetchUrlBytes(QString url, qint64 maxBytes);
    // Copies the file into `file`; a failure leaves the partial file.
    QCoro::Task<void> downloadTo(MediaConnection connection, MediaEntry entry, QString file, CancelTest cancelled,
                                 Progress onProgress, Password password);
    // Writes the chunks into `file` from its start; a failure (also
    // "cancelled") stops the source and passes on, the partial file left.
    static QCoro::Task<void> _pipe(MediaChunks &chunks, std::optional<qint64> total, QString file, Progress onProgress,
                                   CancelTest cancelled);
    static QStringList dlnaCaptionUrls(const MediaEntry &entry);
    // (file name, bytes) of each different caption; never fails.
    QCoro::Task<QList<QPair<QString, QByteArray>>> dlnaCaptions(MediaEntry entry);
    // The longest chain of folders from the start folder down that matches
    // a run of `names`; never fails.
    QCoro::Task<QList<MediaEntry>> matchFolder(MediaConnection connection, QStringList names, Password password);
    // The other saved servers on the same machine; never fails.
    QCoro::Task<QList<MediaConnection>> sameDeviceAs(MediaConnection connection);

    // By default the system's look-up (the one the locality check uses).
    static HostResolver resolveHost;
    static HostResolver defaultResolveHost();
    // The lower-cased host and, for a name, what resolveHost gives in 2 s.
    static QCoro::Task<QStringList> _addressesOf(QString host);

    // How long a body or data stream may go without a byte before a fetch
    // or a download fails with a time-out; tests lower it.
    static inline int stallTimeoutMs = 30000;
    // The limit to the head of a fetched URL.
    static constexpr int kUrlHeadMs = 20000;
    static constexpr qint64 kCaptionBytes = 8388608;

private:
    bool _showHidden = false;
    std::unique_ptr<MediaSourceStore> _store;
    QHash<QString, QString> _controlUrls;
};

} // namespace zelvo
