#pragma once

#include <QCoroTask>
#include <QList>
#include <QPair>
#include <QPointer>
#include <QString>
#include <QVariant>

#include <optional>

class QObject;

namespace zelvo {

class MpvPlayer;

// How the picture fills its view, shared by the desktop and television
// players. fill crops the picture to cover the view, stretch distorts it
// to fill the view, the others fit it inside; the ratio modes force an
// aspect ratio on the picture.
enum class VideoAspect { fit, fill, stretch, ratio16x9, ratio4x3, ratio21x9 };

// The rules of the aspect modes: forced ratios, cycling, the view key and
// what a mode sets on libmpv.
struct VideoAspectFit {
    // Every mode, in order.
    static QList<VideoAspect> all();
    // 16/9, 4/3 and 64/27 (what "21:9" screens really are), none for the rest.
    static std::optional<double> forcedRatio(VideoAspect aspect);
    // The next mode the player controls step to: fill after fit, stretch
    // after fill, fit after any other; the first allowed of at most four
    // successors, or current when none is allowed.
    static VideoAspect cycledWithin(VideoAspect current, const QList<VideoAspect> &allowed);

    // Identifies a video view by its output and forced ratio: a change of
    // the forced ratio gives a new key and so a rebuilt view.
    struct VideoKey {
        const QObject *output = nullptr;
        std::optional<double> ratio;
        friend bool operator==(const VideoKey &, const VideoKey &) = default;
    };
    static VideoKey videoKey(VideoAspect aspect, const QObject *output);

    // The libmpv properties (by name) that draw the picture in this mode.
    static QList<QPair<QString, QVariant>> mpvProperties(VideoAspect aspect);
    // Sets them on the player; true when libmpv took every one.
    static QCoro::Task<bool> apply(QPointer<MpvPlayer> player, VideoAspect aspect);
};

} // namespace zelvo
