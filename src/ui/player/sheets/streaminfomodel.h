#pragma once

#include "player/mpv/mpvplayer.h"
#include "player/streaminfo.h"

#include <QCoroTask>
#include <QObject>
#include <QPointer>
#include <QTimer>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <optional>

namespace zelvo {

// The stream information sheet's state: a load at once and then every
// second while it runs. Loads overlap when the player is slow to answer;
// a load that finishes after a later one is dropped, so an old result
// never replaces a newer one.
class StreamInfoModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    // Read from when no loader is set.
    Q_PROPERTY(QObject *player READ playerObject WRITE setPlayerObject NOTIFY changed)
    Q_PROPERTY(bool loaded READ loaded NOTIFY changed)
    // {label, value} per row.
    Q_PROPERTY(QVariantList rows READ rows NOTIFY changed)
    Q_PROPERTY(bool running READ running WRITE setRunning NOTIFY runningChanged)
public:
    using Loader = std::function<QCoro::Task<StreamInfo>()>;

    explicit StreamInfoModel(QObject *parent = nullptr);

    QObject *playerObject() const { return _player; }
    void setPlayerObject(QObject *player);
    // Replaces reading the player (a caller with its own source, tests).
    void setLoader(Loader loader) { _loader = std::move(loader); }

    bool loaded() const { return _info.has_value(); }
    QVariantList rows() const;
    const std::optional<StreamInfo> &info() const { return _info; }
    bool running() const { return _timer.isActive(); }
    void setRunning(bool on);

    // One load; what it gives replaces the rows unless a later load
    // finished first. A failing load leaves the rows as they are.
    void load();

signals:
    void changed();
    void runningChanged();

private:
    QCoro::Task<StreamInfo> _read() const;

    QPointer<MpvPlayer> _player;
    Loader _loader;
    std::optional<StreamInfo> _info;
    QTimer _timer;
    quint64 _issued = 0;
    quint64 _shown = 0;
};

} // namespace zelvo
