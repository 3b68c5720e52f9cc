#pragma once

#include "data/catalog/catalog.h"
#include "player/playqueue.h"
#include "player/screens/vodtarget.h"
#include "tv/ui/kit/tvhooks.h"

#include <QCoroTask>
#include <QObject>
#include <QPointer>
#include <QQmlParserStatus>
#include <QQuickItem>
#include <QString>
#include <QTimer>
#include <QVariant>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

namespace zelvo {

class AppLocalizations;
class LifecycleListener;
class TvVideo;
class UserStore;

// What to play after the current title: a movie or an episode (with its
// series as the item), the queue that goes on from it, and for files the
// queue moved to its next entry.
struct TvNext {
    ItemPtr item;
    std::optional<Episode> episode;
    std::optional<PlayQueue<VodQueueItem>> queue;
    bool fileQueue = false;
};

// What the page is given: the request of a title page, or a file with its
// title, resume key and queue; an engine already playing may be handed in.
struct TvPlayerInputs {
    ChannelPtr channel;
    ItemList channels;
    ItemPtr item;
    std::optional<Episode> episode;
    QList<Episode> episodes;
    std::chrono::milliseconds start{0};
    std::optional<QString> fileUrl;
    QString fileTitle;
    std::optional<QString> resumeKey;
    std::optional<PlayQueue<VodQueueItem>> vodQueue;
    std::function<bool()> fileAsksPin;
    TvVideo *adoptedVideo = nullptr;

    static TvPlayerInputs fromRequest(const TvPlayerRequest &request);
};

// The state of the television's full-screen player page: one engine, the
// source it plays (a live channel, a catalogue title or a file), the watch
// over its playback, progress saving, the failure card and the order in
// which the page lets its parts go. Everything runs on the interface
// thread; the generation counters keep work that an await outlived from
// applying.
class TvPlayerScreen : public QObject, public QQmlParserStatus {
    Q_OBJECT
    QML_NAMED_ELEMENT(TvPlayerPage)
    Q_INTERFACES(QQmlParserStatus)
    // The page item; the picture is made inside it.
    Q_PROPERTY(QQuickItem *view READ view WRITE setView NOTIFY viewChanged)
    // A TvPlayerRequest wrapped in a variant (how the title pages ask).
    Q_PROPERTY(QVariant request READ request WRITE setRequest NOTIFY rebuilt)
    Q_PROPERTY(bool failed READ failed NOTIFY rebuilt)
    Q_PROPERTY(QString cardTitle READ cardTitle NOTIFY rebuilt)
    Q_PROPERTY(QString cardLine READ cardLine NOTIFY rebuilt)
    // [{"id", "text"}] in order; the first takes the focus.
    Q_PROPERTY(QVariantList cardButtons READ cardButtons NOTIFY rebuilt)
    Q_PROPERTY(bool spinner READ spinner NOTIFY rebuilt)
    // Where the focus rests while neither the card nor a panel holds it.
    Q_PROPERTY(QQuickItem *playerFocus READ playerFocus WRITE setPlayerFocus NOTIFY viewChanged)
public:
    enum class Mode { live, vod, file };

    explicit TvPlayerScreen(QObject *parent = nullptr);
    ~TvPlayerScreen() override;

    QQuickItem *view() const { return _view.data(); }
    void setView(QQuickItem *view);
    QVariant request() const { return _request; }
    void setRequest(const QVariant &request);
    void setInputs(TvPlayerInputs inputs);
    QQuickItem *playerFocus() const { return _playerFocus.data(); }
    void setPlayerFocus(QQuickItem *item) { _playerFocus = item; }
    const TvPlayerInputs &inputs() const { return _in; }

    Mode mode() const;
    bool live() const { return mode() == Mode::live; }
    TvVideo *video() const { return _video.get(); }
    bool mounted() const { return _setUpDone && !_tornDown && !(_hadView && !_view); }

    // ---- getters
    bool failed() const;
    bool paused() const;
    bool recordHistory() const;
    bool spinner() const { return _spinner; }
    QString cardTitle() const;
    QString cardLine() const;
    QVariantList cardButtons() const;
    QString cardTitle(const AppLocalizations &l) const;
    QVariantList cardButtons(const AppLocalizations &l) const;

    // ---- set-up and tear-down
    // Runs once the values are set (QML: when complete; C++ calls it).
    void setUp();
    void tearDown();

    // ---- the open path
    QCoro::Task<void> _openStream(QString url, bool live = false, std::optional<std::chrono::milliseconds> start = {});
    void _openVod(std::chrono::milliseconds start, bool record = true);
    std::optional<QString> _vodUrl();
    void _holdDownloadsForStream();
    void _play(const PlayerPick &pick);
    void _switchTo(const TvNext &next, bool watched = false);
    void _resetTracking(std::chrono::milliseconds start);
    void _trackPosition();
    void _updateSpinner();
    void _saveProgress(bool watched = false);

    // ---- watch and failures
    void _onVideo();
    void _tick();
    void _onFailed();
    void _setNoAccount();
    Q_INVOKABLE void _retry();
    Q_INVOKABLE void _exit();
    // A card button by its id ("retry", "source", "list", "leave").
    Q_INVOKABLE void cardAction(const QString &id);
    // Makes the engine's picture fill host (once the engine exists).
    Q_INVOKABLE void showPicture(QQuickItem *host);

    // Set by later parts of the page; neutral until they land.
    virtual void _onCompleted() {}
    virtual void _checkUpNext() {}
    virtual void _cancelNextUp() {}
    virtual void _autoTracks() {}
    virtual void _armHide() {}
    virtual void _pinOverlay() {}
    virtual void _openQuietly() {}
    virtual void _resetSubDelay() {}
    virtual void _loadFileSubtitles(const QString &) {}
    virtual void _reconnectLive() {}
    virtual void _openChannel(ChannelPtr) {}
    virtual void _adoptVod() {}
    virtual void _letGo() {}
    // The application went to the background and came back: the page
    // saves where it was and its watch rests meanwhile.
    virtual void _onAppHidden();
    virtual void _onAppShown();
    bool _canMinimize() const { return false; }
    bool _livePaused() const { return false; }
    bool _asksPin() const { return false; }
    bool _holdsForPin() const { return false; }
    bool _scanning() const { return false; }

    // ---- state (named as the rest of the page reads it)
    std::unique_ptr<TvVideo> _video;
    ChannelPtr _channel;
    ItemList _channels;
    std::optional<LiveVariant> _variant;
    ItemPtr _item;
    std::optional<Episode> _episode;
    QList<Episode> _playlist;
    std::optional<PlayQueue<VodQueueItem>> _queue;
    std::optional<QString> _fileUrl;
    QString _fileTitle;
    std::optional<QString> _resumeKey;
    int _openGen = 0;
    int _zapGen = 0;
    int _fileGen = 0;
    bool _opening = false;
    bool _started = false;
    std::chrono::milliseconds _lastAdvance{0};
    int _stallTicks = 0;
    int _errorTicks = 0;
    std::chrono::milliseconds _furthest{0};
    bool _wasPlaying = false;
    bool _completedSeen = false;
    bool _tracksApplied = false;
    std::optional<qint64> _lastSavedMs;
    bool _noAccount = false;
    bool _vodFailed = false;
    bool _endedEarly = false;
    bool _liveFailed = false;
    bool _reconnecting = false;
    int _reconnectAttempt = 0;
    bool _userPaused = false;
    bool _sleptOut = false;
    bool _hidden = false;
    bool _stoppedLive = false;
    bool _pinCover = false;
    bool _heldDownloads = false;
    std::unique_ptr<LifecycleListener> _lifecycle;
    bool _holdAsked = false;
    bool _toMini = false;
    bool _noMini = false;
    QString _miniTitle;
    bool _controlsShown = false;
    bool _overlayGone = true;
    bool _nextCardShown = false;
    double _speed = 1.0;
    double _subDelay = 0.0;
    double _audioDelay = 0.0;
    QTimer _saveTimer;
    QTimer _tickTimer;
    QTimer _pauseTimer;
    QTimer _spinnerTimer;
    QTimer _hideTimer;
    // Where the page's focus rests and the card's first button; QML sets them.
    QPointer<QQuickItem> _playerFocus;
    QPointer<QQuickItem> _cardFocus;

    // Tear-down's steps as they ran ("saved", "history", "recorder",
    // "disposed", "awake", "downloads"), for the checks of its order.
    QStringList teardownTrace;

    void classBegin() override {}
    void componentComplete() override;

Q_SIGNALS:
    void rebuilt();
    void viewChanged();
    // The card is up: QML focuses its first button.
    void focusCard();
    // The page asks its route to go.
    void exitRequested();

private:
    void _rebuild() { Q_EMIT rebuilt(); }
    void _afterFrame(std::function<void()> then);

    TvPlayerInputs _in;
    QVariant _request;
    QPointer<QQuickItem> _view;
    QPointer<QQuickItem> _pictureHost;
    QPointer<UserStore> _store;
    bool _hadView = false;
    bool _setUpDone = false;
    bool _tornDown = false;
    bool _spinner = false;
};

} // namespace zelvo

Q_DECLARE_METATYPE(zelvo::TvPlayerRequest)
