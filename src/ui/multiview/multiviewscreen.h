#pragma once

#include "player/screens/multiviewlayouts.h"
#include "player/slots/openplayback.h"
#include "ui/multiview/multiviewtile.h"
#include "ui/player/controls/playerlocklayer.h"

#include <QCoroTask>
#include <QMarginsF>
#include <QMetaObject>
#include <QPointer>
#include <QQuickItem>
#include <QTimer>
#include <QVariant>
#include <QtQml/qqmlregistration.h>

#include <array>
#include <chrono>
#include <functional>
#include <optional>

namespace zelvo {

class IptvSource;
class UserStore;

// Two to four tiles, each with a two-slot player of its own; only the sound
// tile is heard. The tiles' pictures are drawn into per-tile surfaces that
// are children of this item and follow the tiles; the page's QML draws the
// chrome above them. Life cycle in multiviewscreen.cpp, tile content in
// multiviewtiles.cpp, layout and input in multiviewinput.cpp.
class MultiviewScreen : public QQuickItem, public OpenPlayback {
    Q_OBJECT
    QML_NAMED_ELEMENT(MultiviewScreenItem)
    Q_PROPERTY(int count READ count NOTIFY changed)
    Q_PROPERTY(int audio READ audio NOTIFY changed)
    Q_PROPERTY(bool muted READ muted NOTIFY changed)
    Q_PROPERTY(int maximized READ maximized NOTIFY changed)
    Q_PROPERTY(bool chrome READ chrome NOTIFY changed)
    Q_PROPERTY(bool hint READ hint NOTIFY changed)
    Q_PROPERTY(bool pinCover READ pinCover NOTIFY changed)
    Q_PROPERTY(bool resizing READ resizing NOTIFY changed)
    Q_PROPERTY(int dragging READ dragging NOTIFY changed)
    Q_PROPERTY(int active READ activeCount NOTIFY changed)
    Q_PROPERTY(int maxConn READ maxConn NOTIFY changed)
    Q_PROPERTY(bool overLimit READ overLimit NOTIFY changed)
    Q_PROPERTY(bool portrait READ portrait NOTIFY changed)
    // Per shown position: {hasItem, name, live, failed, opening, sound, x, y, width, height}.
    Q_PROPERTY(QVariantList tiles READ tiles NOTIFY changed)
    // Per divider: {axis ("h" or "v"), index, x, y, width, height} of its handle.
    Q_PROPERTY(QVariantList handles READ handles NOTIFY changed)
    Q_PROPERTY(QVariantList layoutRects READ layoutRects NOTIFY changed)
    Q_PROPERTY(double glyphAspect READ glyphAspect NOTIFY changed)
    // Removed content can still be put back (for 6 s).
    Q_PROPERTY(bool undoAvailable READ undoAvailable NOTIFY changed)
    Q_PROPERTY(int placeDuration READ placeDuration CONSTANT)
    // The touch lock: its layer lies over everything while set. No control
    // of this screen sets it; the layer's unlock clears it.
    Q_PROPERTY(bool locked READ locked NOTIFY changed)
    // The control the unlock badge should cover (this screen has none), and
    // where the badge goes for it: {right, top}, or undefined.
    Q_PROPERTY(QQuickItem *lockButton READ lockButton WRITE setLockButton NOTIFY lockSpotChanged)
    Q_PROPERTY(QVariant lockSpot READ lockSpot NOTIFY lockSpotChanged)
public:
    using PlayerFactory = std::function<std::unique_ptr<DualPlayer>(bool live, bool singleConnection)>;
    static PlayerFactory newPlayer;
    static std::function<bool()> accessibleNavigation;
    // The open time-out of the player screens; tests shorten it.
    static std::chrono::milliseconds openTimeout;
    // How long tiles take to move to new rectangles (not while a divider is
    // dragged).
    static int placeAnimationMs;

    explicit MultiviewScreen(QQuickItem *parent = nullptr);
    ~MultiviewScreen() override;

    // Given before setUp; downloadsHeld and fullscreen come from the player
    // screen this one replaces.
    void setInputs(std::optional<MultiviewInitial> initial, bool handedOver = false, bool downloadsHeld = false,
                   bool fullscreen = false);
    // From the page: initial {key, episode {id, season, number, extension,
    // title}, fromMs, source}; handoff {fullscreen, downloadsHeld}.
    Q_INVOKABLE void start(const QVariantMap &initial, const QVariantMap &handoff);
    void setUp();

    // Resume rule of the player screens: the stored position when resumable.
    static std::optional<qint64> resumeFrom(const UserStore *store, const QString &key);
    static void recordWatch(const ItemPtr &item, const std::optional<Episode> &episode);

    int count() const { return _count; }
    int audio() const { return _audio; }
    bool muted() const { return _muted; }
    int maximized() const { return _maximized.value_or(-1); }
    bool chrome() const { return _chrome; }
    bool hint() const { return _hint; }
    bool pinCover() const { return _pinCover; }
    bool resizing() const { return _resizing; }
    int dragging() const { return _dragging.value_or(-1); }
    int activeCount() const;
    int maxConn() const;
    bool overLimit() const { return maxConn() > 0 && activeCount() > maxConn(); }
    bool portrait() const { return _portrait.value_or(false); }
    QVariantList tiles() const;
    QVariantList handles() const;
    QVariantList layoutRects() const;
    double glyphAspect() const { return multiviewGlyphAspect(size(), portrait()); }
    MvRatios ratios() const { return _ratios; }
    MvLayout layout() const;
    const MultiviewTile &tile(int index) const { return _tiles.at(index); }
    bool leaving() const { return _leaving; }
    bool undoAvailable() const { return _undo.has_value(); }
    int placeDuration() const { return placeAnimationMs; }
    bool heldDownloads() const { return _heldDownloads; }
    bool locked() const { return _locked; }
    void setLocked(bool locked);
    // The hold on the lock layer's badge completed.
    Q_INVOKABLE void unlock() { setLocked(false); }
    QQuickItem *lockButton() const { return _lockButton; }
    void setLockButton(QQuickItem *button);
    QVariant lockSpot() const;

    // Geometry for the page's tile views.
    Q_INVOKABLE static bool dragAccepted(double dx, double dy);
    Q_INVOKABLE static QSizeF dragCard(double tileWidth);
    // Where the label row of the tile at index may sit, for a tile view of
    // that size and the picture size its tile map reports (0 x 0: none).
    Q_INVOKABLE QRectF overlayArea(int index, double width, double height, double pictureWidth = 0,
                                   double pictureHeight = 0) const;
    // The tile's rectangle in the unit square as shown now.
    QRectF unitRect(int index) const;
    // The window's safe-area insets; desktop windows have none.
    QMarginsF viewInsets() const { return {}; }
    // The shown tile at a point of this item, or -1.
    Q_INVOKABLE int tileAt(double x, double y) const;

    // The tile options: {} unless the tile's player has an active slot,
    // else {name, onDemand, playing, skip, player, delay, session, aspect,
    // speed (-1 for a channel)}.
    Q_INVOKABLE QVariantMap tileOptions(int index) const;
    // The tile's active media player now, or null.
    Q_INVOKABLE QObject *tilePlayer(int index) const;
    // "play", "back" or "fwd" on the tile's active player; false without one.
    Q_INVOKABLE bool tileOption(int index, const QString &word);
    // Where a skip of step seconds lands: not before 0, not beyond a known
    // duration.
    static double skipTarget(double position, double step, double duration);
    Q_INVOKABLE void setTileAspect(int index, int aspect);
    Q_INVOKABLE void setTileSpeed(int index, double rate);

    // Tile actions of the page.
    Q_INVOKABLE void tap(int index);
    Q_INVOKABLE void longPressEmpty(int index) { _showChrome(index); }
    Q_INVOKABLE void dragStarted(int index);
    Q_INVOKABLE void dragEnded();
    Q_INVOKABLE void swap(int from, int to);
    Q_INVOKABLE void toggleMaximized(int index);
    Q_INVOKABLE void setCount(int n);
    Q_INVOKABLE void clear(int index);
    Q_INVOKABLE void undo();
    Q_INVOKABLE void retry(int index);
    Q_INVOKABLE void assignKey(int index, const QString &key);
    Q_INVOKABLE void pointerMoved();
    Q_INVOKABLE void setTopBarHover(bool hover);
    Q_INVOKABLE void cancelHide();
    Q_INVOKABLE void scheduleHide();
    // The setup sheet closed with a count, or -1 when dismissed.
    Q_INVOKABLE void setupClosed(int count);
    Q_INVOKABLE void dividerStart();
    Q_INVOKABLE void dividerMove(int handle, double pixels);
    Q_INVOKABLE void dividerEnd();
    // Key-down events; true when handled. ownFocus: the screen's own focus
    // node has the focus (Enter acts only then).
    Q_INVOKABLE bool key(int key, bool autoRepeat, bool ownFocus = true);
    // A back request: true when the route may pop.
    Q_INVOKABLE bool backRequested();
    Q_INVOKABLE void toggleFullscreen();
    // The page's hidden and shown reports.
    Q_INVOKABLE void appHidden();
    Q_INVOKABLE void appShown();
    Q_INVOKABLE void pinAnswered(bool given);

    QCoro::Task<> assign(int index, ItemPtr item, std::optional<Episode> episode = std::nullopt,
                         std::optional<qint64> fromMs = std::nullopt, std::optional<QString> source = std::nullopt);
    void saveAll();
    bool save(MultiviewTile &tile);

    bool closeNow(bool handOverDownloads = false) override;
    bool playsAdult() const override;
    void pauseForGate() override;
    QObject *playbackRoute() const override { return parentItem(); }

signals:
    void changed();
    void toastRequested(const QString &text, bool error);
    // Removed content can be put back within 6 s.
    void undoOffered(const QString &text);
    void setupRequested(int count);
    void lockSpotChanged();
    // Enter on an empty sound tile: the content picker for it.
    void pickRequested(int index);
    void pinRequested();
    // The route should go: asked to close, refused PIN or another account.
    void leaveRequested();

protected:
    void geometryChange(const QRectF &newGeometry, const QRectF &oldGeometry) override;

private:
    struct Resolved {
        QString url;
        std::optional<Episode> episode;
        std::optional<qint64> startMs;
        bool local = false;
    };
    QCoro::Task<std::optional<Resolved>> _resolve(ItemPtr item, std::optional<Episode> episode,
                                                  std::optional<qint64> fromMs, std::optional<QString> source);
    std::optional<QString> _local(const QString &key) const;
    IptvSource *_api() const;
    UserStore *_u() const;
    bool _ownAccount() const;
    bool _gone() const { return _disposed || _leaving; }
    void _freshTile(int index);
    void _watchOpen(int index);
    void _applyAudio();
    void _showChrome(std::optional<int> index = std::nullopt);
    void _refresh();
    void _watchMedia();
    void _mediaChanged();
    std::tuple<bool, bool, bool, int, int> _look(const MultiviewTile &tile) const;
    QSizeF _pictureSize(int index) const;
    void _place();
    void _follow();
    void _checkOrientation();
    void _rereadRatios();
    void _leaveNow();
    void _onSleep();
    void _onAppState();
    void _onAdultLock();
    bool _asksPin() const;
    bool _holdsForPin() const;
    void _askPinAgain();
    void _playOn();
    void _firstFrame();
    void _close();
    void _spotAfterFrame();
    void _updateSpot();

    std::optional<MultiviewInitial> _initial;
    bool _handedOver = false;
    bool _handedDownloads = false;
    bool _started = false;
    bool _disposed = false;
    std::optional<QString> _profileId;
    bool _profileChanged = false;
    bool _leaving = false;
    int _count = 2;
    std::array<MultiviewTile, 4> _tiles;
    int _audio = 0;
    std::optional<int> _maximized;
    bool _chrome = true;
    MvRatios _ratios{0.5, 0.5, 0.5};
    std::optional<bool> _portrait;
    std::optional<int> _dragging;
    bool _heldDownloads = false;
    bool _resizing = false;
    bool _muted = false;
    double _volume = 100;
    bool _topBarHover = false;
    bool _madeFullscreen = false;
    bool _hint = true;
    bool _pinCover = false;
    bool _askingPin = false;
    bool _locked = false;
    QPointer<QQuickItem> _lockButton;
    std::optional<PlayerLockLayer::Spot> _lockSpot;
    bool _spotPending = false;
    QTimer _hideTimer, _hintTimer, _saveTimer, _undoTimer;
    struct Undo {
        int index = 0;
        ItemPtr item;
        std::optional<Episode> episode;
        std::optional<qint64> fromMs;
    };
    std::optional<Undo> _undo;
    int _openSeq = 0;
    QList<QMetaObject::Connection> _subs;
};

} // namespace zelvo
