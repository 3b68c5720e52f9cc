#pragma once

#include "player/pip/mpvpip.h"
#include "player/picturefit.h"

#include <QCoroTask>
#include <QObject>
#include <QPointer>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <utility>

namespace zelvo {

class MpvPipHost;
class MpvPlayer;

// The aspect ratio asked of a picture-in-picture window: the forced ratio
// of a ratio mode, else the video's display size (the player's own size
// when libmpv has none yet) turned by its rotation; 16:9 when unknown.
QCoro::Task<std::pair<int, int>> pipWindowAspect(QPointer<MpvPlayer> player, VideoAspect aspect);

// A player screen's calls into the picture-in-picture and media-session
// bridges, with their conditions. On the desktop no bridge has a native
// side, so none of them reaches a platform; the calls stay in place for
// builds that have one.
class PipWiring : public QObject {
    Q_OBJECT
public:
    // What the wiring reads of its screen, at the moment of each call.
    struct ScreenState {
        bool shown = true;
        bool live = false;
        bool stopped = false;
        bool noAccount = false;
        bool background = false;
        bool autoPipOff = false;
        bool pipSupported = false; // nothing sets it on the desktop
        bool playIntent = false;
        VideoAspect aspect = VideoAspect::fit;
        QPointer<MpvPlayer> player; // the active slot's
        // The target of the seek under way on an on-demand screen.
        std::optional<std::chrono::microseconds> seekTarget;
    };
    struct Hooks {
        std::function<ScreenState()> state;
        std::function<void()> cancelHide;
        std::function<void()> scheduleHide;
        // The screen explains why the window did not open.
        std::function<void()> enterFailed;
    };

    PipWiring(MpvPipHost *host, Hooks hooks, QObject *parent = nullptr);
    ~PipWiring() override;

    // Created on first use, with the screen as its host.
    MpvPip &mpvPip();
    const std::optional<std::pair<int, int>> &autoPipAspect() const { return _autoPipAspect; }

    // The platform attaches a newly shown player; nothing to do here.
    void attachMpvPip(MpvPlayer *player);
    void syncMpvPip();
    bool mpvPipAuto(bool playing) const;
    static QCoro::Task<void> reshapeAutoPip(QPointer<PipWiring> self);
    static QCoro::Task<void> armAutoPip(QPointer<PipWiring> self, bool on);
    static QCoro::Task<void> enterPip(QPointer<PipWiring> self);
    void pushSession(bool force = false);
    void syncArmed();
    void releaseSession();

private:
    ScreenState _state() const;
    bool _holdsSession() const;

    MpvPipHost *_host;
    Hooks _hooks;
    std::unique_ptr<MpvPip> _mpvPip;
    std::optional<std::pair<int, int>> _autoPipAspect;
};

} // namespace zelvo
