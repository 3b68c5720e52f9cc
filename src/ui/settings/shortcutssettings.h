#pragma once

#include "data/settings/playershortcuts.h"

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

namespace zelvo {

// The player shortcut page's state: the stored "playerShortcuts" object as
// read when the page was built, and after each of its own writes (the page
// does not follow changes made elsewhere). Every write stores a copy of it
// with one field changed; the object's copy keeps each field in its range.
class ShortcutsSettings : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(bool skipEnabled READ skipEnabled NOTIFY changed)
    Q_PROPERTY(bool tapSideSeekEnabled READ tapSideSeekEnabled NOTIFY changed)
    Q_PROPERTY(int singleSkipSeconds READ singleSkipSeconds NOTIFY changed)
    Q_PROPERTY(bool doubleSkipEnabled READ doubleSkipEnabled NOTIFY changed)
    Q_PROPERTY(int doubleSkipSeconds READ doubleSkipSeconds NOTIFY changed)
    Q_PROPERTY(bool holdToSeekEnabled READ holdToSeekEnabled NOTIFY changed)
    Q_PROPERTY(double holdSpeed READ holdSpeed NOTIFY changed)
    Q_PROPERTY(QString holdSpeedText READ holdSpeedText NOTIFY changed)
    Q_PROPERTY(bool brightnessDragEnabled READ brightnessDragEnabled NOTIFY changed)
    Q_PROPERTY(bool volumeDragEnabled READ volumeDragEnabled NOTIFY changed)
    Q_PROPERTY(bool swipeVolumeEnabled READ swipeVolumeEnabled NOTIFY changed)
    Q_PROPERTY(bool subtitleDelayGestureEnabled READ subtitleDelayGestureEnabled NOTIFY changed)
    Q_PROPERTY(bool seekPreviewEnabled READ seekPreviewEnabled NOTIFY changed)
    // 0 small, 1 medium, 2 large.
    Q_PROPERTY(int previewSize READ previewSize NOTIFY changed)
public:
    explicit ShortcutsSettings(QObject *parent = nullptr);

    bool skipEnabled() const { return _s.skipEnabled(); }
    bool tapSideSeekEnabled() const { return _s.tapSideSeekEnabled(); }
    int singleSkipSeconds() const { return _s.singleSkipSeconds(); }
    bool doubleSkipEnabled() const { return _s.doubleSkipEnabled(); }
    int doubleSkipSeconds() const { return _s.doubleSkipSeconds(); }
    bool holdToSeekEnabled() const { return _s.holdToSeekEnabled(); }
    double holdSpeed() const { return _s.holdSpeed(); }
    QString holdSpeedText() const;
    bool brightnessDragEnabled() const { return _s.brightnessDragEnabled(); }
    bool volumeDragEnabled() const { return _s.volumeDragEnabled(); }
    bool swipeVolumeEnabled() const { return _s.swipeVolumeEnabled(); }
    bool subtitleDelayGestureEnabled() const { return _s.subtitleDelayGestureEnabled(); }
    bool seekPreviewEnabled() const { return _s.seekPreviewEnabled(); }
    int previewSize() const { return int(_s.previewSize()); }

    // field: the field's name ("skipEnabled", "holdSpeed", ...); value a
    // bool, a number, or for "previewSize" 0 to 2.
    Q_INVOKABLE void set(const QString &field, const QVariant &value);
    // A typed number of seconds, stored in a copy of the object stored now
    // (not the one shown).
    Q_INVOKABLE void storeTypedSeconds(const QString &field, int seconds);

Q_SIGNALS:
    void changed();

private:
    static PlayerShortcuts _stored();
    void _update(const PlayerShortcuts &shortcuts);

    PlayerShortcuts _s;
};

} // namespace zelvo
