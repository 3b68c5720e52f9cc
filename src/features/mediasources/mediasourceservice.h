#pragma once

#include "data/servers/mediaconnection.h"
#include "data/servers/mediasourcestore.h"
#include "features/mediasources/mediaentry.h"
#include "features/mediasources/mediasourceexception.h"
#include "features/mediasources/playback.h"
#include "features/remoteaccess/remoteaccessdetector.h"
#include "homenet/scan/lannet.h"
#include "homenet/scan/lanscanresult.h"
#include "homenet/webdav/webdavclient.h"
#include "state/mediasourceservice.h"

#include <QByteArray>
#include <QCoroTask>
#include <QFuture>
#include <QHash>
#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>
#include <QUrl>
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

    // One LAN scan, the outside addresses of its WebDAV hosts added, as
    // unsaved connections; `cancelled` answers true once the user left the
    // scan. A failing scan fails; the outside step never does.
    QCoro::Task<QList<MediaConnection>> discoverLan(CancelTest cancelled = {});
    // All network access of discoverLan's scan; tests and benchmarks count it.
    static inline LanNet *lanNet = nullptr; // none: the platform's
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

    // ---- playback ------------------------------------------------------

    // How the player gets a file of the connection the caller chose (inside
    // or its outside view): its own URL, a loopback relay URL that adds the
    // sign-in or reads SMB and FTP itself, or "download first". Only a bind
    // failure of the relay fails it.
    QCoro::Task<Playback> playbackFor(MediaConnection connection, MediaEntry entry, Password password);
    // The answer without the relay.
    static Playback resolve(const MediaConnection &connection, const MediaEntry &entry);
    // Whether playbackFor gives "download first" for the connection's
    // files: only a WebDAV sign-in that would go in the clear to an address
    // outside the home (a name counts as a home host here).
    static bool downloadsBeforePlay(const MediaConnection &connection);
    // Where a relayed WebDAV file is read: https for the outside view, a
    // secure server or port 443; the port always written.
    static QUrl _relayUpstream(const MediaConnection &connection, const MediaEntry &entry);

    // ---- fetching ------------------------------------------------------

    // The whole file, at most maxBytes ("tooBig" beyond); "wrong size" when
    // the bytes received differ from the size known before (the entry's for
    // SMB, SIZE for FTP, the plain Content-Length for WebDAV).
    QCoro::Task<QByteArray> fetchBytes(MediaConnection connection, MediaEntry entry, qint64 maxBytes,
                                       Password password);
    // An http or https GET; any other URL fails with "no url" unsent.
    QCoro::Task<QByteArray> fetchUrlBytes(QString url, qint64 maxBytes);
    // Copies the file into `file`; a failure leaves the partial file, except
    // "wrong size" (as for fetchBytes), which removes it.
    QCoro::Task<void> downloadTo(MediaConnection connection, MediaEntry entry, QString file, CancelTest cancelled,
                                 Progress onProgress, Password password);
    // Writes the chunks into `file` from its start; a failure (also
    // "cancelled") stops the source and passes on, the partial file left.
    // Chunks that end at another length than a known `total` fail with
    // "wrong size" and remove the file.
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

    // ---- outside access ------------------------------------------------

    // Whether an outside address answers as WebDAV with this sign-in: one
    // PROPFIND of depth 0 (12 s). `insecure` at once, nothing sent, unless
    // the address is https with a host. Never fails.
    QCoro::Task<WebdavCheck> checkOutside(QString address, QString user, QString password);

    // Whether a host may have an outside address: a private IPv4 literal, or
    // a name that is no public DNS name.
    static bool canHaveOutside(const QString &host);
    // The outside address detected for a home host; one detection per host
    // per 120 s, shared by every caller meanwhile (`fresh` starts another).
    // Incomplete or failed detections answer none and are not kept.
    QCoro::Task<std::optional<RemoteOffer>> findOutside(QString host, CancelTest cancelled = {}, bool fresh = false);
    // One batched detection for the hosts not yet in the cache; returns at once.
    void prefetchOutside(const QStringList &hosts, CancelTest cancelled = {});
    struct Endpoint {
        MediaConnection conn;
        bool outside = false;
    };
    // The inside connection or its outside view, by the server's reach.
    QCoro::Task<Endpoint> activeEndpoint(MediaConnection connection);
    // Whether the inside address answers within 1.5 s (and, for DLNA, still
    // describes the same device).
    static QCoro::Task<bool> insideReachable(MediaConnection connection);
    static bool isLanHost(const QString &host);
    // Four numbers 0-255, an empty list for an IPv6 text, none otherwise.
    static std::optional<QList<int>> _parseIp(const QString &text);
    // The scan's WebDAV servers with the outside addresses of its hosts.
    QCoro::Task<QList<LanWebdav>> _withOutsideWebdav(LanScanResult scan, CancelTest cancelled = {});

    // How detections are made, the cache's clock (ms) and the machine's own
    // private IPv4 addresses; tests replace them.
    static inline std::function<std::unique_ptr<RemoteAccessDetector>()> detectorFactory;
    static inline std::function<qint64()> outsideClock;
    static inline std::function<QStringList()> localIPv4;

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

    // The outside detections by host (shared with the detections running).
    struct OutsideCache;

private:
    QFuture<std::optional<RemoteOffer>> _outsideFuture(const QString &host, CancelTest cancelled, bool fresh);

    std::shared_ptr<OutsideCache> _outside;
    bool _showHidden = false;
    std::unique_ptr<MediaSourceStore> _store;
    QHash<QString, QString> _controlUrls;
};

} // namespace zelvo
