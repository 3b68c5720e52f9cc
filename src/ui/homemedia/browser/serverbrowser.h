#pragma once

#include "data/servers/mediaconnection.h"
#include "features/mediasources/mediaentry.h"
#include "player/playqueue.h"
#include "ui/homemedia/browser/browserentries.h"
#include "features/posters/mediaposters.h"
#include "l10n/applocalizations.h"
#include "ui/homemedia/browser/movetarget.h"
#include "ui/homemedia/player/subtitlefolder.h"
#include "ui/kit/images/mediapreview.h"

#include <QCoroTask>
#include <QObject>
#include <QPointer>
#include <QQuickItem>
#include <QQmlParserStatus>
#include <QSet>
#include <QStringList>
#include <QVariantList>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

#include <exception>
#include <functional>
#include <optional>

// The moc needs the whole type of a pointer it registers.
Q_MOC_INCLUDE("ui/homemedia/player/networkplayer.h")

namespace zelvo {

class MediaPosters;
class NetworkPlayerArgs;
class PictureViewer;
class TvMediaResume;

// The state of the folder browser of one saved home server: the folder
// trail, the listing of the shown folder, selection mode, the list or grid
// choice, the endpoint (inside, outside or the file view) and its password.
// The view binds to it and calls its intents; every server request goes to
// the endpoint in use with its password.
class ServerBrowser : public PreviewLoader, public QQmlParserStatus {
    Q_OBJECT
    Q_INTERFACES(QQmlParserStatus)
    QML_ELEMENT
    // The saved server's id, looked up in the server store at set-up.
    Q_PROPERTY(QString serverId MEMBER _serverId NOTIFY changed)
    Q_PROPERTY(QString title READ title NOTIFY changed)
    Q_PROPERTY(QStringList crumbLabels READ crumbLabels NOTIFY changed)
    Q_PROPERTY(bool atRoot READ atRoot NOTIFY changed)
    Q_PROPERTY(bool loading READ loading NOTIFY changed)
    Q_PROPERTY(bool hasError READ hasError NOTIFY changed)
    Q_PROPERTY(QString errorText READ errorText NOTIFY changed)
    Q_PROPERTY(zelvo::BrowserEntries *entries READ entries CONSTANT)
    Q_PROPERTY(int entryCount READ entryCount NOTIFY changed)
    Q_PROPERTY(bool selecting READ selecting NOTIFY changed)
    Q_PROPERTY(int pickedCount READ pickedCount NOTIFY changed)
    Q_PROPERTY(bool grid READ grid NOTIFY changed)
    Q_PROPERTY(bool settingsLoaded READ settingsLoaded NOTIFY changed)
    Q_PROPERTY(bool canManage READ canManage NOTIFY changed)
    Q_PROPERTY(bool isDlna READ isDlna NOTIFY changed)
    Q_PROPERTY(bool outside READ outside NOTIFY changed)
    Q_PROPERTY(bool filesView READ filesView NOTIFY changed)
    Q_PROPERTY(bool hasOutsideView READ hasOutsideView NOTIFY changed)
    Q_PROPERTY(bool photoFolder READ photoFolder NOTIFY changed)
    // Where the browser's dialogs show (the page).
    Q_PROPERTY(QQuickItem *anchor MEMBER _anchor NOTIFY changed)
public:
    struct Crumb {
        std::optional<QString> id;
        QString label;
    };
    // The endpoint for a visit and whether it is the outside view.
    using EndpointPick = std::function<QCoro::Task<std::pair<MediaConnection, bool>>(MediaConnection saved)>;

    explicit ServerBrowser(QObject *parent = nullptr);
    ~ServerBrowser() override;

    // Chooses between the inside address and the outside view; by default
    // the facade's choice by the server's reach.
    static EndpointPick pickEndpoint;

    // Starts on this server (tests and the server list), instead of serverId.
    void setConnection(const MediaConnection &connection);
    const MediaConnection &connection() const { return _connection; }

    QString title() const;
    QStringList crumbLabels() const;
    bool atRoot() const { return _crumbs.size() < 2; }
    bool loading() const { return _loading; }
    bool hasError() const { return bool(_error); }
    QString errorText() const;
    BrowserEntries *entries() const { return _model; }
    int entryCount() const { return int(_entries.size()); }
    bool selecting() const { return _picked.has_value(); }
    int pickedCount() const { return _picked ? int(_picked->size()) : 0; }
    bool grid() const;
    bool settingsLoaded() const;
    bool canManage() const { return _endpoint().type != MediaSourceType::dlna; }
    bool isDlna() const { return !canManage(); }
    bool outside() const { return _outside; }
    bool filesView() const { return _filesView; }
    bool hasOutsideView() const { return _connection.outsideView().has_value(); }
    bool photoFolder() const { return _photoFolder; }
    const QList<MediaEntry> &listing() const { return _entries; }
    bool isPicked(const QString &id) const { return _picked && _picked->contains(id); }
    // The thumbnail cache's key of an entry without a poster.
    static QString previewKey(const QString &connectionId, const QString &entryId);

    // The endpoint in use: the chosen one, else the saved server.
    const MediaConnection &_endpoint() const { return _chosen ? *_chosen : _connection; }
    // The key of resume points and watched marks: saved server id, NUL, entry id.
    QString _key(const MediaEntry &entry) const;

    Q_INVOKABLE void enter(const QString &id);
    Q_INVOKABLE bool up();
    Q_INVOKABLE void togglePicked(const QString &id);
    Q_INVOKABLE void startPicking();
    Q_INVOKABLE void pickOnly(const QString &id);
    Q_INVOKABLE void pickAll();
    Q_INVOKABLE void closePicking();
    Q_INVOKABLE void toggleGrid();
    Q_INVOKABLE void refresh();
    Q_INVOKABLE void retry();
    // The back gesture: true when the page may go; otherwise it left
    // selection mode or went up one folder.
    Q_INVOKABLE bool back();
    Q_INVOKABLE void openFilesView();
    // The confirmation text of deleting the picked entries.
    Q_INVOKABLE QString deleteMessage() const;
    // The picked entries' group actions; anchor: the screen, for the
    // progress dialog. Delete is confirmed by the view beforehand.
    Q_INVOKABLE void deletePicked(QQuickItem *anchor);
    Q_INVOKABLE void movePicked(QQuickItem *anchor);

    QList<MediaEntry> _pickedEntries() const;
    static QString _deleteMessage(const QList<MediaEntry> &entries, bool turkish);
    QCoro::Task<void> _delete(QList<MediaEntry> entries, QPointer<QQuickItem> anchor);
    QCoro::Task<void> _move(QList<MediaEntry> entries, QPointer<QQuickItem> anchor);
    // The label of a folder path for messages: the server's name for its base.
    QString _folderName(const QString &path) const;

    // The entry menu: {name, tiles: [{code, key, label, icon, danger}]}.
    Q_INVOKABLE QVariantMap menuOf(const QString &id) const;
    // Carries out a menu choice; the view has confirmed a delete.
    Q_INVOKABLE void menuChoice(const QString &id, const QString &code, QQuickItem *anchor);
    Q_INVOKABLE QString deleteMessageOf(const QString &id) const;
    // The selection bar's Watched and Unwatched.
    Q_INVOKABLE void markPicked(bool watched, QQuickItem *anchor);
    // A tap outside selection mode; the view asks the adult PIN first when
    // guardsEntry says so.
    Q_INVOKABLE bool guardsEntry(const QString &id) const;
    Q_INVOKABLE void openEntry(const QString &id);

    QCoro::Task<void> _menuChoice(MediaEntry entry, QString code, QPointer<QQuickItem> anchor);
    // All or nothing: every video under the folders and the videos given,
    // in one write of the resume store.
    QCoro::Task<void> _markEntries(QList<MediaEntry> entries, bool watched, QPointer<QQuickItem> anchor);
    QCoro::Task<void> _markPosters(MediaEntry entry, std::optional<PosterKind> kind, bool again = false);
    // The outcome of a poster scan: "1 poster found", "<n> posters found";
    // with none, why the lookups failed, else what names need.
    static QString _postersFoundText(const PosterScanResult &scan, const AppLocalizations &l10n);
    // A folder for the poster scan ("" is the server's root).
    QCoro::Task<QList<PosterEntry>> _posterList(QString path);
    void _openImage(const MediaEntry &entry);
    // The trail's folder ids, the root as "".
    QStringList _pathIds() const;
    // The player opened a queued file: every other fetched copy goes.
    void _queuedOpened(const QString &url);
    std::optional<QString> lastOpened() const { return _lastOpened; }

    // columns, cardWidth, cardHeight, aspect and spacing for a width, in
    // the shown folder or, from the views, for the photoFolder they bind to.
    Q_INVOKABLE QVariantMap gridMetrics(double width, double textScale) const;
    Q_INVOKABLE QVariantMap gridMetrics(double width, double textScale, bool photoFolder) const;
    Q_INVOKABLE void closeFilesView();

    // "1.5 KB": one decimal only below 10 of a unit above bytes.
    static QString _size(qint64 bytes);
    // The size, then the length, joined by " · ".
    QString _meta(const MediaEntry &entry) const;

    QCoro::Task<std::optional<QByteArray>> loadPreview(QString cacheKey) override;

    // Loads the shown folder; the latest request's answer is the one kept.
    QCoro::Task<void> _open(bool repick = false);

    // The whole file, or none on any failure (the cap included).
    QCoro::Task<std::optional<QByteArray>> _readBytes(MediaEntry entry, qint64 cap);
    // An address the player could open, for frame grabs; none when the
    // file must be downloaded first or the answer failed.
    QCoro::Task<std::optional<QString>> _streamUrlOf(MediaEntry entry);
    static constexpr qint64 kPreviewBytes = 26214400;

    // Playing a file that openEntry opens (browserplay.cpp).
    // The resume question's answer: the start in ms, below 0 when dismissed.
    Q_INVOKABLE void resumeAnswered(const QString &id, double startMs);
    QCoro::Task<void> _play(MediaEntry entry);
    QCoro::Task<void> _playFrom(MediaEntry entry, std::chrono::milliseconds start);
    void _openPlayer(QString url, MediaEntry entry, std::optional<PlayQueue<QueuedFile>> queue,
                     std::chrono::milliseconds start);
    SubtitleFolder _subtitleFolder() const;
    QueuedFile _queued(const MediaEntry &entry);
    QCoro::Task<std::optional<QString>> _resolveQueued(MediaEntry entry, QueuedFile::StillWanted cancelled);
    // The folder's videos as a queue at current; none when current is not
    // a video of entries.
    static std::optional<PlayQueue<QueuedFile>> queueFor(const QList<MediaEntry> &entries, const MediaEntry &current,
                                                         const std::function<QueuedFile(const MediaEntry &)> &queued);

    // Download to play (fetchinto.cpp). A fetch answers a file, or an error,
    // or neither when it was cancelled.
    using Fetched = std::pair<std::optional<QString>, std::exception_ptr>;
    using DownloadStep = std::function<QCoro::Task<void>(QString file)>;
    using FetchProgress = std::function<void(std::optional<double> fraction)>;
    QCoro::Task<Fetched> _downloadToTemp(MediaEntry entry);
    QCoro::Task<Fetched> _fetchToTemp(MediaEntry entry, std::function<bool()> cancelled, bool keepPrevious = false,
                                      FetchProgress onProgress = {});
    // One copy in a folder of its own under root, streamed to disk; one more
    // try, only after a file-system error of a kept queue copy, when pruning
    // freed something.
    static QCoro::Task<Fetched> fetchInto(QString root, QString name, DownloadStep download,
                                          std::function<bool()> cancelled, bool keepPrevious,
                                          std::optional<QString> keep);
    // Every character but ASCII letters, digits, "_", ".", "-" and space as "_".
    static QString safeName(const QString &name);

    void classBegin() override {}
    void componentComplete() override;

signals:
    void changed();
    // A message bar: the text, for how long, its key and whether it tells of a failure.
    void note(const QString &text, int ms, const QString &key, bool isError);
    // The move picker to show; it finishes with a folder or none.
    void moveTargetOpened(zelvo::MoveTarget *target);
    // Ask whether to resume at positionMs, then call resumeAnswered.
    void resumeAsked(const QString &id, const QString &title, double positionMs);
    // Push the network player with these.
    void playerRequested(zelvo::NetworkPlayerArgs *args);
    // The picture viewer to show, at the tapped picture.
    void pictureViewerOpened(QObject *viewer, int index);


private:
    QCoro::Task<void> _start();
    QCoro::Task<void> _pick();
    QCoro::Task<void> _readPassword();
    void _cutToRoot();
    const MediaEntry *_entryById(const QString &id) const;
    void _setListing(QList<MediaEntry> entries);
    void _onPosters();
    QCoro::Task<void> _fillPosters();

    QString _serverId;
    MediaConnection _connection;
    bool _hasConnection = false;
    QList<Crumb> _crumbs;
    QList<MediaEntry> _entries;
    bool _loading = true;
    std::exception_ptr _error;
    std::optional<QString> _password;
    bool _passwordLoaded = false;
    std::optional<MediaConnection> _chosen;
    bool _outside = false;
    bool _filesView = false;
    std::optional<QSet<QString>> _picked;
    std::optional<QString> _lastOpened;
    // The relay URLs handed to the open player, given back when it closes.
    QStringList _relayed;
    quint64 _loads = 0; // the latest load's number
    mutable QHash<QString, qsizetype> _rowOf; // entry id → row, made on first use
    bool _photoFolder = false;
    BrowserEntries *_model = nullptr;
    QPointer<QQuickItem> _anchor;
    QPointer<PictureViewer> _viewer;
};

} // namespace zelvo
