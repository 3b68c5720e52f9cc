#pragma once

// Secret services for the built programs under test, each on a private
// D-Bus bus of its own: gnome-keyring (unlocked, or locked with no prompter
// to unlock it), or a service that takes every call and never answers. And
// the hashes of a support folder's files, to show that nothing was written.
#include <QCryptographicHash>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusVirtualObject>
#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QMap>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

namespace zelvo::test {

inline const QString kSecretsName = QStringLiteral("org.freedesktop.secrets");

// A session bus of the test's own; it knows no services to start, so
// only what the test runs on it answers.
class PrivateBus {
public:
    PrivateBus()
    {
        const QString config = _dir.filePath(QStringLiteral("bus.conf"));
        QFile file(config);
        if (!file.open(QIODevice::WriteOnly))
            return;
        file.write(QStringLiteral("<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\"\n"
                                  " \"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
                                  "<busconfig><type>session</type><listen>unix:path=%1/bus</listen>"
                                  "<auth>EXTERNAL</auth><policy context=\"default\"><allow user=\"*\"/>"
                                  "<allow own=\"*\"/><allow send_destination=\"*\" eavesdrop=\"true\"/>"
                                  "<allow eavesdrop=\"true\"/></policy></busconfig>\n")
                       .arg(_dir.path())
                       .toUtf8());
        file.close();
        _daemon.start(QStringLiteral("dbus-daemon"), {QStringLiteral("--config-file=") + config,
                                                       QStringLiteral("--nofork"), QStringLiteral("--print-address=1")});
        if (!_daemon.waitForStarted(5000))
            return;
        QElapsedTimer waited;
        waited.start();
        while (!_daemon.canReadLine() && waited.elapsed() < 10000)
            _daemon.waitForReadyRead(200);
        _address = QString::fromUtf8(_daemon.readLine()).trimmed();
    }
    ~PrivateBus()
    {
        QDBusConnection::disconnectFromBus(connectionName());
        _daemon.terminate();
        if (!_daemon.waitForFinished(3000))
            _daemon.kill();
        _daemon.waitForFinished(2000);
    }
    PrivateBus(const PrivateBus &) = delete;
    PrivateBus &operator=(const PrivateBus &) = delete;

    // Empty when the bus did not start.
    QString address() const { return _address; }
    QString dir() const { return _dir.path(); }
    // The test's own connection to the bus.
    QString connectionName() const { return QStringLiteral("zelvo-test-") + _dir.path(); }
    QDBusConnection connection() const { return QDBusConnection::connectToBus(_address, connectionName()); }

    // Whether a name gets an owner on the bus within the time.
    bool waitForOwner(const QString &name, int ms = 10000) const
    {
        const QDBusConnection bus = connection();
        QElapsedTimer waited;
        waited.start();
        while (waited.elapsed() < ms) {
            if (bus.isConnected() && bus.interface()->isServiceRegistered(name))
                return true;
            QTest::qWait(50);
        }
        return false;
    }

private:
    QTemporaryDir _dir;
    QProcess _daemon;
    QString _address;
};

// gnome-keyring's secret service on the bus, its keyring in the bus's
// folder. unlocked: the keyring is made (on first use) and unlocked with
// the password; otherwise it stays locked, and with no prompter on the bus
// it cannot be unlocked.
class Keyring {
public:
    Keyring(const PrivateBus &bus, bool unlocked)
        : _bus(bus)
    {
        const QString root = bus.dir();
        for (const char *sub : {"home", "data", "run"})
            QDir().mkpath(root + QLatin1Char('/') + QLatin1String(sub));
        QFile::setPermissions(root + QStringLiteral("/run"), QFileDevice::ReadOwner | QFileDevice::WriteOwner
                                                                  | QFileDevice::ExeOwner);
        _daemon.setProcessEnvironment(environment(bus));
        QStringList args{QStringLiteral("--foreground"), QStringLiteral("--components=secrets")};
        if (unlocked)
            args.append(QStringLiteral("--unlock"));
        _daemon.start(QStringLiteral("gnome-keyring-daemon"), args);
        if (!_daemon.waitForStarted(5000))
            return;
        if (unlocked)
            _daemon.write("zelvo-test");
        _daemon.closeWriteChannel();
        _running = bus.waitForOwner(kSecretsName);
    }
    ~Keyring()
    {
        _daemon.terminate();
        if (!_daemon.waitForFinished(3000))
            _daemon.kill();
        _daemon.waitForFinished(2000);
        // The next keyring on this bus takes the name at once.
        QElapsedTimer waited;
        waited.start();
        while (waited.elapsed() < 5000 && _bus.connection().interface()->isServiceRegistered(kSecretsName))
            QTest::qWait(20);
    }
    Keyring(const Keyring &) = delete;
    Keyring &operator=(const Keyring &) = delete;

    bool running() const { return _running; }

    // What a program on this bus runs with: the bus and the keyring's folders.
    static QProcessEnvironment environment(const PrivateBus &bus)
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), bus.address());
        env.insert(QStringLiteral("HOME"), bus.dir() + QStringLiteral("/home"));
        env.insert(QStringLiteral("XDG_DATA_HOME"), bus.dir() + QStringLiteral("/data"));
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), bus.dir() + QStringLiteral("/run"));
        return env;
    }

private:
    const PrivateBus &_bus;
    QProcess _daemon;
    bool _running = false;
};

// Owns the secret service's name on the bus and takes every call without
// ever answering it.
class SilentSecrets : public QDBusVirtualObject {
public:
    explicit SilentSecrets(const PrivateBus &bus)
        : _bus(bus.connection())
    {
        _registered = _bus.isConnected() && _bus.registerService(kSecretsName)
            && _bus.registerVirtualObject(QStringLiteral("/"), this, QDBusConnection::SubPath);
    }
    ~SilentSecrets() override
    {
        _bus.unregisterObject(QStringLiteral("/"), QDBusConnection::UnregisterTree);
        _bus.unregisterService(kSecretsName);
    }
    bool registered() const { return _registered; }
    QString introspect(const QString &) const override { return {}; }
    bool handleMessage(const QDBusMessage &, const QDBusConnection &) override { return true; }

private:
    QDBusConnection _bus;
    bool _registered = false;
};

// The program's accounts in the keyring of the bus, through keychain_tool:
// its one line of output ("saved", "ids: a,b" or "error: …").
inline QString keychainTool(const PrivateBus &bus, const QStringList &args)
{
    QProcess tool;
    tool.setProcessEnvironment(Keyring::environment(bus));
    tool.setProcessChannelMode(QProcess::MergedChannels);
    tool.start(QStringLiteral(ZELVO_KEYCHAIN_TOOL), args);
    if (!tool.waitForFinished(15000)) {
        tool.kill();
        tool.waitForFinished(2000);
        return QStringLiteral("error: keychain_tool did not end");
    }
    const QStringList lines = QString::fromUtf8(tool.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    return lines.isEmpty() ? QStringLiteral("error: no output") : lines.last();
}

// Every file under the folder by its path inside it, with its content's
// hash; none under the sub-folder skipped.
inline QMap<QString, QByteArray> fileHashes(const QString &folder, const QString &skipped = {})
{
    QMap<QString, QByteArray> hashes;
    const QDir root(folder);
    QDirIterator files(folder, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
    while (files.hasNext()) {
        const QString path = files.next();
        if (!skipped.isEmpty() && root.relativeFilePath(path).startsWith(skipped + QLatin1Char('/')))
            continue;
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly)) {
            hashes.insert(root.relativeFilePath(path), "unreadable");
            continue;
        }
        hashes.insert(root.relativeFilePath(path), QCryptographicHash::hash(file.readAll(), QCryptographicHash::Sha256));
    }
    return hashes;
}

} // namespace zelvo::test
