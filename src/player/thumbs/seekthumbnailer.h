#pragma once

#include "player/oneshot.h"
#include "player/playerclock.h"
#include "player/thumbs/seekthumbengine.h"

#include <QByteArray>
#include <QCoroTask>
#include <QObject>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

namespace zelvo {

// The pictures under the finger while the seek bar of an on-demand title
// is dragged, taken by a hidden second player of the same URL. Grabs are
// rationed so that the hidden player never competes with the real one: one
// at a time, at least 334 ms apart, the first of a drag after 150 ms of
// quiet (or 334 ms into a long drag), none while the screen's own seek is
// in flight. The hidden player opens at the first request of a drag, stays
// open between its grabs and is freed 1.5 s after the finger was lifted.
// One per player screen.
class SeekThumbnailer : public QObject {
    Q_OBJECT
public:
    struct Settings {
        // Receives each picture (JPEG) for the seek preview.
        std::function<void(const QByteArray &jpeg)> onThumbnail;
        // True while the screen's seek coordinator has a seek in flight.
        std::function<bool()> busy;
        int grabIntervalMs = 334;
        int settleMs = 150;
        int retryMs = 100;
        int releaseMs = 1500;
        std::function<std::shared_ptr<SeekThumbEngine>()> engineFactory = &MpvSeekThumbEngine::create;
        PlayerClock clock = PlayerClock::system();
    };

    explicit SeekThumbnailer(Settings settings, QObject *parent = nullptr);
    ~SeekThumbnailer() override;

    // A new scrub position of the title at url.
    void request(const QString &url, double positionSeconds);
    // The finger was lifted.
    void endScrub();
    void dispose();

    bool hasEngine() const { return _engine != nullptr; }
    bool capturing() const { return _capturing; }

private:
    void ensureEngine();
    void maybeCapture();
    QCoro::Task<> capture(double positionSeconds);
    void retryIn(int ms);
    void reset();
    static QCoro::Task<> runOpening(std::shared_ptr<SeekThumbEngine> engine, QString url, OneShot<bool> opened);

    Settings _settings;
    std::shared_ptr<SeekThumbEngine> _engine;
    std::optional<OneShot<bool>> _opening;
    std::optional<QString> _url;
    std::optional<double> _wanted;
    bool _capturing = false;
    std::optional<qint64> _lastGrabAt;
    std::optional<qint64> _scrubStart;
    std::optional<qint64> _lastRequestAt;
    bool _firstGrabDone = false;
    PlayerClock::TimerPtr _retry;
    PlayerClock::TimerPtr _release;
    bool _disposed = false;
};

} // namespace zelvo
