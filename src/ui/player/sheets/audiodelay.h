#pragma once

#include "player/mpv/mpvplayer.h"

#include <QObject>
#include <QPointer>
#include <QtQml/qqmlregistration.h>

namespace zelvo {

// One player screen's (or tile's) audio delay; never reset, so it carries
// over to the next channel or title of the same screen.
class AudioDelay : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(double seconds READ seconds NOTIFY changed)
public:
    static constexpr double kLimit = 10.0;

    explicit AudioDelay(QObject *parent = nullptr) : QObject(parent) {}

    double seconds() const { return _seconds; }
    MpvPlayer *player() const { return _player; }
    // Clamped to ±10 with one decimal, then "audio-delay"; a refusal is ignored.
    void set(MpvPlayer *player, double seconds);
    // Call whenever the active player may have changed.
    void follow(MpvPlayer *player);

signals:
    void changed();

private:
    double _seconds = 0;
    QPointer<MpvPlayer> _player;
};

} // namespace zelvo
