#pragma once

#include "data/sources/iptvsource.h"

#include <mpv/client.h>

#include <QCoroTask>
#include <QHash>
#include <QObject>
#include <QVariant>

#include <atomic>
#include <coroutine>
#include <memory>
#include <optional>

namespace zelvo {

// The answer libmpv gave to one asynchronous request: its error code (< 0
// is a failure) and, for reads and commands, the value.
struct MpvReply {
    int error = 0;
    QVariant value;
    bool ok() const { return error >= 0; }
};

// One libmpv player instance (client API). The UI thread never waits on
// it: every request is asynchronous and answered through its reply id,
// events are drained on the UI thread when libmpv wakes it, and the core is
// destroyed on a worker thread once the last user (the player and its
// video output) let go of it.
class MpvPlayer : public QObject {
    Q_OBJECT
public:
    struct Config {
        qint64 cacheBytes = 0;
        bool muted = false;
        bool localFile = false;
    };

    // An awaitable answer; resolved with an error when the player goes away.
    class Request {
    public:
        struct State {
            bool done = false;
            MpvReply reply;
            std::coroutine_handle<> waiter;
        };
        explicit Request(std::shared_ptr<State> state) : _state(std::move(state)) {}
        bool await_ready() const noexcept { return _state->done; }
        void await_suspend(std::coroutine_handle<> waiter) noexcept { _state->waiter = waiter; }
        MpvReply await_resume() const { return _state->reply; }
        // The answer as soon as libmpv gave it: a waiter resumes only later,
        // after the events that came with the answer were handled.
        std::optional<MpvReply> answer() const
        {
            return _state->done ? std::optional<MpvReply>(_state->reply) : std::nullopt;
        }

    private:
        std::shared_ptr<State> _state;
    };

    // Options applied after the base options of every new player; tests
    // set "ao" "null" on machines without a sound device.
    static inline QList<QPair<QString, QString>> extraOptions;

    // Throws PlayerError when libmpv cannot create or start a player.
    explicit MpvPlayer(const Config &config, QObject *parent = nullptr);
    ~MpvPlayer() override;

    Request setProperty(const QString &name, const QVariant &value);
    Request getProperty(const QString &name);
    // A command given as its arguments; with timeoutMs > 0 the answer is an
    // error once that time passed.
    Request command(const QVariantList &arguments, int timeoutMs = 0);

    // Replaces what is loaded with url and starts playback. The headers go
    // to libmpv as a list (so commas inside a value stay in it), without CR
    // and LF. Throws PlayerError when libmpv refuses the file.
    QCoro::Task<> load(QString url, std::optional<double> start, std::optional<IptvSource::Headers> headers);
    // Stops playback and unloads the file; failures are ignored.
    void stop();
    // A JPEG still of the picture without subtitles, or none.
    QCoro::Task<std::optional<QByteArray>> screenshotJpeg(int timeoutMs);

    // Not once the file has ended: libmpv leaves its pause flag as it was.
    bool playing() const { return _playRequested && !_paused && !completed(); }
    bool buffering() const { return _pausedForCache || (playing() && _coreIdle); }
    // Seconds; none while libmpv has no position.
    std::optional<double> position() const { return _position; }
    std::optional<double> duration() const { return _duration; }
    // The end of the file was reached, or it ended on an error.
    bool completed() const { return _eofReached || _ended; }
    int videoWidth() const { return _videoWidth; }
    int videoHeight() const { return _videoHeight; }
    QVariantList trackList() const { return _trackList; }
    // The current text subtitle's lines as libmpv read them ("sub-text").
    QString subtitleText() const { return _subtitleText; }

    // For the video output only.
    std::shared_ptr<mpv_handle> core() const { return _core; }
    // libmpv instances alive in the process, including those being destroyed.
    static int liveCount();
    // Turns true once this player's libmpv instance is destroyed.
    std::shared_ptr<const std::atomic<bool>> destroyedFlag() const { return _destroyed; }

signals:
    void stateChanged();
    // A seek began, and playback restarted after a seek (or a load): in
    // order, one each per seek, unlike "seeking", whose changes libmpv
    // merges when a seek is quick.
    void seekStarted();
    void playbackRestarted();
    // Error log lines of the modules that report stream failures, trimmed
    // and with URLs redacted.
    void errorMessage(const QString &text);
    void subtitleTextChanged();

private:
    enum class Prop : quint64 { pause = 1, pausedForCache, coreIdle, timePos, duration, eofReached, videoParams, trackList, subText };

    struct Event;
    static void wakeup(void *context);
    void drain();
    void handle(const Event &event);
    Request enqueue(quint64 &id);
    void complete(quint64 id, MpvReply reply);
    static void resume(const std::shared_ptr<Request::State> &state);
    void observe(Prop prop, const char *name, mpv_format format);

    std::shared_ptr<mpv_handle> _core;
    std::shared_ptr<std::atomic<bool>> _destroyed = std::make_shared<std::atomic<bool>>(false);
    mpv_handle *_handle = nullptr;
    std::atomic<bool> _drainQueued{false};
    quint64 _nextId = 1;
    QHash<quint64, std::shared_ptr<Request::State>> _pending;

    bool _playRequested = false;
    bool _paused = true;
    bool _pausedForCache = false;
    bool _coreIdle = true;
    bool _eofReached = false;
    bool _ended = false;
    std::optional<double> _position;
    std::optional<double> _duration;
    // A load was asked and libmpv has not started the new file yet: what it
    // reports of place and length meanwhile is the old file's.
    bool _starting = false;
    int _videoWidth = 0;
    int _videoHeight = 0;
    QVariantList _trackList;
    QString _subtitleText;
    bool _mpvDrawsSubtitles = false;
};

} // namespace zelvo
