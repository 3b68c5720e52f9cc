#pragma once

#include <QCoroTask>
#include <QObject>
#include <QString>
#include <QVariant>

#include <chrono>
#include <functional>
#include <optional>

namespace zelvo {

class MpvPipHost;

// A process-wide boolean that notifies on change.
class MpvPipSwitch : public QObject {
    Q_OBJECT
public:
    bool value() const { return _value; }
    void setValue(bool value);

signals:
    void changed();

private:
    bool _value = true;
};

// The one sender on "zelvoiptv/mpv_pip". Every send waits for its answer;
// a failure, a missing native side included, is ignored.
class MpvPipPlatform {
public:
    static const QString channelName;
    static QCoro::Task<> send(QString method, QVariant argument = {});
};

// Keeps the native side informed about one player screen's libmpv player
// while it may be shown in a picture-in-picture window. Nothing is sent
// until the platform attached the player to its native window, which never
// happens on the desktop.
class MpvPip : public QObject {
    Q_OBJECT
public:
    using Micros = std::chrono::microseconds;

    // While off, automatic picture-in-picture is withdrawn from every
    // player. True at start; nothing in this program turns it off.
    static MpvPipSwitch &serverSwitch();
    // Milliseconds of a monotonic clock; tests replace it.
    static std::function<qint64()> clock;

    explicit MpvPip(MpvPipHost *host, QObject *parent = nullptr);
    ~MpvPip() override;

    MpvPipHost *host() const { return _host; }

    // The platform's steps, absent on the desktop: the native side took
    // this player over (handle), and the state of its window.
    void attach(qint64 handle);
    void setNativeState(bool starting, bool inPip);

    bool attached() const { return _attachment.has_value(); }
    bool holder() const { return _holder == this; }
    bool starting() const { return _starting; }
    bool inPip() const { return _inPip; }
    bool disposed() const { return _disposed; }
    int generation() const { return _generation; }

    // Reports the player's state; only what changed is sent, and a position
    // only when the native side's own estimate drifted by 2 s or more.
    // A duration of zero or less is unknown.
    void sync(bool autoEnter, Micros duration, bool fill, bool live, bool playing, Micros position);
    void abandon();
    void backToPlayer();
    // True when the player must keep running while the application is hidden.
    bool holdsBackground(bool playing) const;
    void dispose();

signals:
    void changed();

private:
    void _onSwitch();
    void _letGo();

    static inline MpvPip *_holder = nullptr;

    MpvPipHost *_host;
    std::optional<qint64> _attachment;
    bool _starting = false;
    bool _inPip = false;
    bool _disposed = false;
    int _generation = 0;
    // What the native side was told last.
    std::optional<bool> _sentPlaying;
    std::optional<bool> _sentAuto;
    std::optional<bool> _sentLive;
    std::optional<bool> _sentFill;
    std::optional<qint64> _sentDurationMs;
    std::optional<Micros> _sentPosition;
    qint64 _sentPositionAt = 0;
};

} // namespace zelvo
