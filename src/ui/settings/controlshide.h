#pragma once

#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QtQml/qqmlregistration.h>

namespace zelvo {

class AppState;

// The controls-hide row's value: PlayerShortcuts.controlsHideSeconds of
// the stored "playerShortcuts", read whenever asked (reading snaps a
// stored value to one of the choices), and written back as a copy of the
// stored object with only that value changed.
class ControlsHide : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(int seconds READ seconds NOTIFY changed)
    Q_PROPERTY(QList<int> choices READ choices CONSTANT)
public:
    explicit ControlsHide(QObject *parent = nullptr);

    int seconds() const;
    static QList<int> choices() { return {3, 4, 5, 8, 15}; }
    // "<n> s" / "<n> sn".
    Q_INVOKABLE static QString label(int seconds);
    Q_INVOKABLE void choose(int seconds);

Q_SIGNALS:
    void changed();

private:
    QPointer<AppState> _state;
};

} // namespace zelvo
