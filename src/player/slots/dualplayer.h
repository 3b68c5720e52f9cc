#pragma once

#include "player/slots/playerslot.h"

#include <QByteArray>
#include <QCoroTask>
#include <QList>
#include <QObject>
#include <QPair>
#include <QVariant>
#include <QPointer>
#include <QQuickItem>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

namespace zelvo {

// The playback engine of a desktop player screen: one active slot on
// screen, and during a channel switch a second, muted slot that opens the
// next stream beside the old picture and takes its place once it really
// plays. When the provider refuses a second connection the switch is
// sequential instead: a still of the old picture stays while the old
// stream is closed and the new one opened.
//
// Every operation that can be overtaken (open, switch, reopen, cancel,
// dispose) raises `generation` and checks it again after each wait; a
// superseded operation frees what it created and answers false.
class DualPlayer : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool live READ live CONSTANT)
    Q_PROPERTY(bool singleConnection READ singleConnection CONSTANT)
    Q_PROPERTY(bool switching READ switching NOTIFY changed)
    Q_PROPERTY(bool hasFreezeFrame READ hasFreezeFrame NOTIFY changed)
    Q_PROPERTY(QString error READ error NOTIFY changed)
    Q_PROPERTY(qreal volume READ volume WRITE setVolume NOTIFY changed)
    Q_PROPERTY(bool videoEnabled READ videoEnabled WRITE setVideoEnabled NOTIFY changed)
public:
    // The player answers whether a single-connection on-demand player may
    // refresh from memory. Replaced by the desktop start-up.
    static std::function<bool()> videoOutputSwaps;
    static bool _never() { return false; }
    // Milliseconds of a monotonic clock; tests replace it.
    static std::function<qint64()> clock;

    // Once set, every switch of every player of the process is sequential.
    static bool sequentialOnly() { return _sequentialOnly; }
    static void setSequentialOnly(bool on) { _sequentialOnly = on; }

    // singleConnection: the account allows fewer than two connections; its
    // switches never open a second one.
    explicit DualPlayer(bool live, bool singleConnection = false, QObject *parent = nullptr);
    ~DualPlayer() override;

    // The item the slots' video items fill; it must be in a shown window.
    void setSurface(QQuickItem *surface);
    QQuickItem *surface() const { return _surface; }

    // Opens url in a fresh active slot and frees the one before; returns
    // once the stream was handed to libmpv. localFile allows a file of the
    // program's own (a download, a recording). Throws PlayerError.
    QCoro::Task<> open(QString url, std::optional<double> start = std::nullopt, bool localFile = false);
    // True when the new stream plays in the active slot. Throws PlayerError
    // when a slot cannot be created or the URL not handed to libmpv.
    QCoro::Task<bool> switchTo(QString url, std::optional<double> start = std::nullopt, bool force = false,
                               bool allowSequentialFallback = true);
    // Loads another URL into the active slot's own player.
    QCoro::Task<bool> reopenInPlace(QString url, std::optional<double> start = std::nullopt);
    QCoro::Task<bool> waitPlaying(std::chrono::milliseconds timeout = std::chrono::seconds(20));
    void cancelPending();
    // From the live watchdog: true when the stall came soon after a swap,
    // which makes every later switch sequential.
    bool noteStall();
    // Set on every slot this player opens from now on, after the stream
    // tuning (the multiview tiles bound their caches so).
    void setStreamOptions(QList<QPair<QString, QVariant>> options) { _streamOptions = std::move(options); }
    void setVolume(qreal volume);
    void setVideoEnabled(bool enabled);
    void clearFreezeFrame();
    // True once the active slot drew its first frame; false without an
    // active slot or when it is freed first.
    QCoro::Task<bool> activeFirstFrame();
    // Nothing creates a deferral in this program, so there is nothing to
    // flush; kept for the screens that call it on returning to foreground.
    void flushDeferred() {}
    void dispose();

    bool live() const { return _live; }
    bool singleConnection() const { return _singleConnection; }
    PlayerSlot *active() const { return _active.get(); }
    PlayerSlot *pending() const { return _pending.get(); }
    bool switching() const { return _switching; }
    bool hasFreezeFrame() const { return _freezeFrame.has_value(); }
    std::optional<QByteArray> freezeFrame() const { return _freezeFrame; }
    QString error() const { return _error; }
    int generation() const { return _generation; }
    bool disposed() const { return _disposed; }
    qreal volume() const { return _volume; }
    bool videoEnabled() const { return _videoEnabled; }
    std::optional<qint64> lastSwap() const { return _lastSwap; }

signals:
    void changed();

private:
    QCoro::Task<bool> _switchSequential(QString url, int gen, std::optional<double> start);
    QCoro::Task<bool> _waitReady(std::shared_ptr<PlayerSlot> slot, int gen, bool failFast);
    QCoro::Task<bool> _waitAdvancing(std::shared_ptr<PlayerSlot> slot, int gen, qint64 deadline,
                                     bool requireActive = false);
    void _watchErrors(const std::shared_ptr<PlayerSlot> &slot);
    void _stack();
    void _notify();
    bool _refreshFromMemory() const;
    static void _freeLater(std::shared_ptr<PlayerSlot> slot);
    void _applyStreamOptions(const std::shared_ptr<PlayerSlot> &slot) const;

    static inline bool _sequentialOnly = false;

    const bool _live;
    const bool _singleConnection;
    QPointer<QQuickItem> _surface;
    std::shared_ptr<PlayerSlot> _active;
    std::shared_ptr<PlayerSlot> _pending;
    bool _switching = false;
    std::optional<QByteArray> _freezeFrame;
    QString _error;
    int _generation = 0;
    bool _disposed = false;
    qreal _volume = 100;
    bool _videoEnabled = true;
    std::optional<qint64> _lastSwap;
    QList<QPair<QString, QVariant>> _streamOptions;
};

} // namespace zelvo
