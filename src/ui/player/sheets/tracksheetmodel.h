#pragma once

#include "player/mpv/mpvplayer.h"
#include "player/screens/sheettracks.h"

#include <QObject>
#include <QPointer>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

namespace zelvo {

// What the audio and subtitle sheets share: the player they list and the
// "aid"/"sid" value read when the sheet opens, which names the current
// track while libmpv's list marks none.
class TrackSheetModel : public QObject {
    Q_OBJECT
    QML_ANONYMOUS
    Q_PROPERTY(QObject *player READ playerObject WRITE setPlayerObject NOTIFY changed)
    Q_PROPERTY(QString title READ title NOTIFY changed)
    // {id, name, marked} per row.
    Q_PROPERTY(QVariantList rows READ rows NOTIFY changed)
    // The three delay steps' labels and tooltips: {step, label, tooltip, key}.
    Q_PROPERTY(QVariantList delaySteps READ delaySteps CONSTANT)
    Q_PROPERTY(QString delayText READ delayText NOTIFY changed)
public:
    MpvPlayer *player() const { return _player; }
    QObject *playerObject() const { return _player; }
    void setPlayerObject(QObject *player);

    virtual QString title() const = 0;
    virtual QVariantList rows() const = 0;
    virtual QVariantList delaySteps() const = 0;
    virtual QString delayText() const = 0;

    // Reads the fallback; call when the sheet opens.
    Q_INVOKABLE void open();
    // The current track: the one libmpv marks, else the fallback, else "auto".
    QString currentId() const;

signals:
    void changed();

protected:
    TrackSheetModel(QString property, QString type, QObject *parent);
    QList<SheetTrack> tracks() const;
    QVariantList stepsWith(const QString &english, const QString &turkish, const QString &keyPrefix) const;
    QString secondsText(double seconds) const;

    QString _property;
    QString _type;
    QPointer<MpvPlayer> _player;
    std::optional<QString> _fallback;
    QMetaObject::Connection _watch;
};

} // namespace zelvo
