#pragma once

#include <QObject>
#include <QString>
#include <QVariant>

namespace zelvo {

// The picture-in-picture bridge. Its flag follows the "changed" events of
// the native picture-in-picture channel; on the desktop that channel never
// reports, so the flag stays false.
class PlayerPip : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool active READ active NOTIFY activeChanged)
public:
    static PlayerPip &instance();
    static void resetInstanceForTest(); // the next instance() makes a fresh one

    bool active() const { return _active; }
    // An event of the native channel: "changed" with true or false.
    void channelEvent(const QString &method, const QVariant &argument);

Q_SIGNALS:
    void activeChanged();

private:
    bool _active = false;
};

} // namespace zelvo
