#pragma once

#include "data/servers/mediaconnection.h"
#include "features/mediasources/autodetect/serverautodetect.h"
#include "features/mediasources/mediasourceexception.h"
#include "features/mediasources/tv/tvmediatypes.h"
#include "homenet/webdav/webdavclient.h"

#include <QCoroTask>
#include <chrono>
#include <functional>
#include <optional>

namespace zelvo {

// What the television screens ask of the home network: every operation in
// the television's own types. One instance serves the whole process; its
// implementations come with the television media screens. A connection
// argument is looked up by its id among the saved servers at the time of
// the call.
class TvMediaBackend {
public:
    virtual ~TvMediaBackend() = default;

    // Connections

    // The USB disks first (in the disk list's order), then the saved
    // servers in the store's order; from memory.
    virtual QList<TvServerConnection> connections() const = 0;
    // Loads the saved servers unless loaded, and refreshes the disk list.
    virtual QCoro::Task<void> loadConnections() = 0;
    // Scans the home network for `window` and answers the servers not saved
    // yet, once the scan ends; each result's prepared connection is kept
    // under its id until the next scan.
    virtual QCoro::Task<QList<TvDiscoveredServer>> discover(std::chrono::milliseconds window) = 0;
    // Saves a found server as found, without a login; when its prepared
    // connection is gone, as a DLNA server with the found name and host.
    virtual QCoro::Task<TvServerConnection> addDiscovered(TvDiscoveredServer server) = 0;
    // Fills in user, share and password (empty texts count as none), checks
    // the server by autodetection within 6 s and saves it only when that
    // succeeds, storing the password only with both user and password. A
    // failed check answers its failure (the share names for chooseShare);
    // an error answers unreachable.
    virtual QCoro::Task<TvSignInResult> addDiscoveredSignIn(TvDiscoveredServer server, QString user,
                                                            QString password, QString share) = 0;
    // Saves a found server; a reach other than inside with a login makes the
    // login's address its outside address, with its user and password.
    virtual QCoro::Task<TvServerConnection> addDiscoveredWith(TvDiscoveredServer server, TvServerReach reach,
                                                              std::optional<TvOutsideLogin> login) = 0;
    // Saves a typed server: texts trimmed, empty ones none, an empty name
    // becomes the host, WebDAV on 443 is saved as https.
    virtual QCoro::Task<TvServerConnection> addManual(TvManualServer server) = 0;
    // Replaces a saved server by typed values under the same id, cleaned as
    // for addManual; folder, domain and device identity stay while the type
    // stays, the outside address and reach stay. Fails with the state error
    // "connection gone" when the id is no longer saved.
    virtual QCoro::Task<TvServerConnection> update(TvServerConnection connection, TvManualServer server) = 0;
    // Deletes a saved server and its stored passwords.
    virtual QCoro::Task<void> remove(TvServerConnection connection) = 0;

    // Browsing and playing

    // A folder's folders, videos and audio files, unsorted (the screens use
    // sortTvEntries); `path` none for the root. Empty when the connection is
    // no longer saved; failures of the server fail the call.
    virtual QCoro::Task<QList<TvServerEntry>> list(TvServerConnection connection, std::optional<QString> path) = 0;
    // A direct URL or one of the loopback relay; none when the file must be
    // downloaded first or the connection is gone. A USB disk's entry id.
    virtual QCoro::Task<std::optional<QString>> resolveUrl(TvServerConnection connection, TvServerEntry entry) = 0;
    // Prepares browsing and answers whether the calls that follow go through
    // the outside address (until setReach changes the reach). False for a
    // USB disk and a connection no longer saved.
    virtual QCoro::Task<bool> openSession(TvServerConnection connection) = 0;

    // Subtitles

    // The subtitle files of `folder` that belong to `videoName`, by name and
    // the preferred `languages` (most preferred first), each read whole (at
    // most 8 MiB; unreadable ones left out); for a DLNA server without such
    // files, the captions it announces. Any failure: empty.
    virtual QCoro::Task<QList<TvSubtitleFile>> subtitlesFor(TvServerConnection connection, QString folder,
                                                            QString videoName, QStringList languages) = 0;
    // The folders and subtitle files of a folder, for the manual picker.
    virtual QCoro::Task<QList<TvServerEntry>> listSubtitles(TvServerConnection connection,
                                                            std::optional<QString> path) = 0;
    // One subtitle file whole (at most 8 MiB); none on any failure.
    virtual QCoro::Task<std::optional<TvSubtitleFile>> readSubtitle(TvServerConnection connection,
                                                                    TvServerEntry entry) = 0;

    // File actions

    // Whether delete and move are offered: false for DLNA (as reached after
    // the last openSession), USB disks and connections no longer saved.
    virtual bool canManage(const TvServerConnection &connection) const = 0;
    // Whether `entry` may move into `folder` (none: the base folder) by the
    // facade's rule; false for a USB disk.
    virtual bool canMoveInto(const TvServerConnection &connection, const TvServerEntry &entry,
                             const std::optional<QString> &folder) const = 0;
    // Fails with TvFileActionException: failed when the connection is gone,
    // else the member named like the facade's failure; other errors pass.
    virtual QCoro::Task<void> deleteEntry(TvServerConnection connection, TvServerEntry entry) = 0;
    // Moves into `folder` (none: the base folder, "/" or an SMB share's
    // root) and answers the new path; fails like deleteEntry.
    virtual QCoro::Task<QString> moveEntry(TvServerConnection connection, TvServerEntry entry,
                                           std::optional<QString> folder) = 0;

    // Outside reach

    // inside drops the outside address; outside or both with a login sets
    // its address, user and password, without one keeps the saved address
    // and changes only the reach. State errors: "connection gone", and "no
    // outside address" for outside or both without a login or a saved one.
    virtual QCoro::Task<TvServerConnection> setReach(TvServerConnection connection, TvServerReach reach,
                                                     std::optional<TvOutsideLogin> login) = 0;
    // Checks an outside address with its login (the user trimmed).
    virtual QCoro::Task<TvOutsideCheck> checkOutside(TvOutsideLogin login) = 0;
    // An outside address of the device behind `host`; `cancelled` answers
    // true once the caller no longer waits; `fresh` skips a remembered answer.
    virtual QCoro::Task<std::optional<TvOutsideOffer>> findOutside(QString host, std::function<bool()> cancelled,
                                                                   bool fresh = false) = 0;
    // The other saved servers on the same device; empty for a USB disk and
    // on any failure.
    virtual QCoro::Task<QList<TvServerConnection>> sameDeviceAs(TvServerConnection connection) = 0;
};

// The saved-server type of a kind: usb and other are saved as DLNA.
MediaSourceType mediaSourceTypeOf(TvServerKind kind);
TvServerKind tvServerKindOf(MediaSourceType type);
MediaReach mediaReachOf(TvServerReach reach);
TvServerReach tvServerReachOf(MediaReach reach);
TvSignInFailure tvSignInFailureOf(AutodetectFailure failure);
TvFileActionFailure tvFileActionFailureOf(FileActionFailure failure);
// None: the outside address did not parse or named no host.
TvOutsideCheck tvOutsideCheckOf(std::optional<WebdavCheck> check);

} // namespace zelvo
