#pragma once

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

namespace zelvo {

// The texts the player's overlays format: clock times and speeds.
class PlayerText : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
public:
    explicit PlayerText(QObject *parent = nullptr) : QObject(parent) {}
    // MM:SS, or H:MM:SS from one hour on.
    Q_INVOKABLE static QString clock(double ms);
    // "2×", "0.75×".
    Q_INVOKABLE static QString speed(double rate);
};

} // namespace zelvo
