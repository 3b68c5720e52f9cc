/*
 * Runs a private D-Bus daemon and a UDisks2 service as child processes, and makes ext4 images on
 * loop devices for that service to publish. start() must succeed before plug() or unplug(), since
 * the service gets its commands through its standard input and answers each with one line.
 * makeDisk() only prepares a device; a test then names that device in the spec it plugs in.
 * Failures come back as text, and an empty string means success. The destructor takes things down
 * from the user to the used: service, mounts, loop devices, bus.
 */
#include "support/disks/testdisks.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>

namespace zelvo::test {

namespace {

QString runTool(const QString &program, const QStringList &args)
{
    QProcess process;
    // Merged, so that the tool's own error text ends up in the returned message.
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(program, args);
    // waitForFinished() is also false when the program could not be started, so a missing tool
    // counts as a failure here.
    if (!process.waitForFinished(30000) || process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0)
        return program + u' ' + args.join(u' ') + QStringLiteral(": ") + QString::fromLocal8Bit(process.readAll()).trimmed();
    return {};
}

// Waits for one whole line and returns it trimmed. The limit `ms` applies to each wait for more
// data, not to the whole call; a timeout or an ended process gives an empty string.
QString readReplyLine(QProcess &process, int ms)
{
    while (!process.canReadLine()) {
        if (!process.waitForReadyRead(ms))
            return {};
    }
    return QString::fromUtf8(process.readLine()).trimmed();
}

} // namespace

TestDisks::~TestDisks()
{
    if (_fake) {
        _command(QJsonObject {{QStringLiteral("cmd"), QStringLiteral("quit")}});
        // The end of input is a second way to tell the service to quit, should the command go
        // unanswered.
        _fake->closeWriteChannel();
        if (!_fake->waitForFinished(5000))
            _fake->kill();
        _fake->waitForFinished(2000);
    }
    // Anything the service could not unmount goes here.
    const QDir mounts(_dir + QStringLiteral("/mnt"));
    for (const QString &name : mounts.entryList(QDir::Dirs | QDir::NoDotAndDotDot))
        runTool(QStringLiteral("umount"), {mounts.filePath(name)});
    // The loop devices come after the mounts that use them.
    for (const QString &device : std::as_const(_devices))
        runTool(QStringLiteral("losetup"), {QStringLiteral("-d"), device});
    // The bus goes last, as the service is connected to it until it ends.
    if (_bus) {
        _bus->terminate();
        if (!_bus->waitForFinished(3000))
            _bus->kill();
        _bus->waitForFinished(2000);
    }
}

QString TestDisks::start(const QString &dir)
{
    _dir = dir;
    QDir().mkpath(dir + QStringLiteral("/mnt"));
    const QString config = dir + QStringLiteral("/bus.conf");
    QFile file(config);
    if (!file.open(QIODevice::WriteOnly))
        return QStringLiteral("cannot write ") + config;
    file.write(QStringLiteral(R"(<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>session</type>
  <listen>unix:path=%1/bus</listen>
  <auth>EXTERNAL</auth>
  <policy context="default">
    <allow user="*"/>
    <allow own="*"/>
    <allow send_destination="*" eavesdrop="true"/>
    <allow eavesdrop="true"/>
  </policy>
</busconfig>
)").arg(dir).toUtf8());
    file.close();
    _bus = std::make_unique<QProcess>();
    // With --nofork the daemon stays our child, so terminate() reaches it; --print-address=1
    // writes the address to standard output, where the next step reads it.
    _bus->start(QStringLiteral("dbus-daemon"),
                {QStringLiteral("--config-file=") + config, QStringLiteral("--nofork"), QStringLiteral("--print-address=1")});
    if (!_bus->waitForStarted(5000))
        return QStringLiteral("dbus-daemon did not start: ") + _bus->errorString();
    _address = readReplyLine(*_bus, 10000);
    if (_address.isEmpty())
        return QStringLiteral("dbus-daemon gave no address: ") + QString::fromLocal8Bit(_bus->readAllStandardError());
    _fake = std::make_unique<QProcess>();
    // Error output goes to the test's own, which leaves standard output to the replies alone.
    _fake->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    _fake->start(QStringLiteral(ZELVO_UDISKS_FAKE), {_address, dir + QStringLiteral("/mnt")});
    if (!_fake->waitForStarted(5000))
        return QStringLiteral("the UDisks2 service did not start: ") + _fake->errorString();
    // The service prints this line only once its objects and its name are on the bus, so clients
    // may connect after start().
    const QString ready = readReplyLine(*_fake, 10000);
    if (ready != u"ready")
        return QStringLiteral("the UDisks2 service is not ready: ") + ready;
    return {};
}

QString TestDisks::makeDisk(const QString &name, int mb, bool locked, QString *error)
{
    const QString image = _dir + u'/' + name + QStringLiteral(".img");
    QFile file(image);
    // One MiB is 1 << 20 bytes, so 64 gives 67108864. The cast comes first because 2048 << 20 no
    // longer fits an int.
    if (!file.open(QIODevice::WriteOnly) || !file.resize(qint64(mb) << 20)) {
        *error = QStringLiteral("cannot make ") + image;
        return {};
    }
    file.close();
    // No blocks reserved for root: the tests write as root and fill disks.
    *error = runTool(QStringLiteral("mkfs.ext4"), {QStringLiteral("-q"), QStringLiteral("-F"), QStringLiteral("-m"),
                                               QStringLiteral("0"), image});
    if (!error->isEmpty())
        return {};
    QProcess losetup;
    losetup.start(QStringLiteral("losetup"), {QStringLiteral("-f"), QStringLiteral("--show"), image});
    losetup.waitForFinished(20000);
    const QString device = QString::fromLocal8Bit(losetup.readAllStandardOutput()).trimmed();
    // The check for an empty path also catches a losetup that never started.
    if (losetup.exitCode() != 0 || device.isEmpty()) {
        *error = QStringLiteral("losetup: ") + QString::fromLocal8Bit(losetup.readAllStandardError());
        return {};
    }
    // Noted before the locking steps, so the destructor detaches the device even if one of them
    // fails.
    _devices.append(device);
    if (locked) {
        const QString point = _dir + QStringLiteral("/lock-") + name;
        QDir().mkpath(point);
        // The immutable flag is stored in the file system's own top folder, so it outlasts this
        // short mount and is still there when the service mounts the disk.
        for (const QStringList &step : {QStringList {QStringLiteral("mount"), device, point},
                                        QStringList {QStringLiteral("chattr"), QStringLiteral("+i"), point},
                                        QStringList {QStringLiteral("umount"), point}}) {
            *error = runTool(step.first(), step.mid(1));
            if (!error->isEmpty())
                return {};
        }
    }
    return device;
}

QString TestDisks::_command(const QJsonObject &command)
{
    if (!_fake || _fake->state() != QProcess::Running)
        return QStringLiteral("the UDisks2 service is not running");
    // Compact JSON has no line breaks, so the newline added here is the only one and marks the end
    // of the command.
    _fake->write(QJsonDocument(command).toJson(QJsonDocument::Compact) + '\n');
    _fake->waitForBytesWritten(5000);
    const QString answer = readReplyLine(*_fake, 30000);
    // "ok" becomes an empty string, silence becomes "no answer", and an error line is passed on as
    // it is.
    return answer == u"ok" ? QString() : (answer.isEmpty() ? QStringLiteral("no answer") : answer);
}

// Takes the spec by value because it adds the command key; the other keys reach the service
// unchanged.
QString TestDisks::plug(QJsonObject spec)
{
    spec.insert(QStringLiteral("cmd"), QStringLiteral("plug"));
    return _command(spec);
}

QString TestDisks::unplug(const QString &name)
{
    return _command(QJsonObject {{QStringLiteral("cmd"), QStringLiteral("unplug")}, {QStringLiteral("name"), name}});
}

} // namespace zelvo::test
