#pragma once

// The desktop's screen saver as the player asks it: the test's own
// org.freedesktop.ScreenSaver on the test session's bus, recording every
// Inhibit and UnInhibit with the cookie it gave or got back. The name is
// the bus's only one of its kind: tests that start it hold the display lock.
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVirtualObject>
#include <QStringList>

namespace zelvo::test {

class ScreenSaverStandIn : public QDBusVirtualObject {
public:
    static inline const QString service = QStringLiteral("org.freedesktop.ScreenSaver");
    static inline const QString path = QStringLiteral("/org/freedesktop/ScreenSaver");

    QStringList calls;
    uint next = 7;

    ~ScreenSaverStandIn() override
    {
        QDBusConnection bus = QDBusConnection::sessionBus();
        bus.unregisterService(service);
        bus.unregisterObject(path);
    }

    // False when the session bus or the name is not to be had.
    bool start()
    {
        QDBusConnection bus = QDBusConnection::sessionBus();
        return bus.registerVirtualObject(path, this) && bus.registerService(service);
    }

    bool handleMessage(const QDBusMessage &message, const QDBusConnection &connection) override
    {
        if (message.interface() != service)
            return false;
        if (message.member() == QLatin1String("Inhibit")) {
            calls << QStringLiteral("Inhibit %1").arg(next);
            return connection.send(message.createReply(QVariant::fromValue(next++)));
        }
        if (message.member() == QLatin1String("UnInhibit")) {
            calls << QStringLiteral("UnInhibit %1").arg(message.arguments().value(0).toUInt());
            return connection.send(message.createReply());
        }
        return false;
    }
    QString introspect(const QString &) const override { return {}; }
};

} // namespace zelvo::test
