// A scripted UDisks2 service for the disk tests: it publishes the block
// devices, file systems and drives the test plugs in (real loop devices),
// mounts them for real when asked, and signals plugging and unplugging as
// udisksd does. Without udev a real udisksd sees no devices.
//
// Usage: zelvo-udisks-fake <bus address> <mount folder>
// Commands on standard input, one JSON object a line, each answered with
// "ok" or "error <why>" on standard output:
//   {"cmd":"plug","name":..,"device":..,"uuid":..,"label":..,"fs":..,"size":n,
//    "removable":b,"bus":"usb","system":b,"blockRo":b,"mountRo":b,"nofs":b,"mounted":b}
//   {"cmd":"unplug","name":..}
//   {"cmd":"quit"}
#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QDBusVirtualObject>
#include <QDir>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QSocketNotifier>
#include <QTextStream>

#include <cstdio>
#include <unistd.h>

using InterfaceMap = QMap<QString, QVariantMap>;
using ManagedObjects = QMap<QDBusObjectPath, InterfaceMap>;

namespace {

const QString kRoot = QStringLiteral("/org/freedesktop/UDisks2");
const QString kBlock = QStringLiteral("org.freedesktop.UDisks2.Block");
const QString kFilesystem = QStringLiteral("org.freedesktop.UDisks2.Filesystem");
const QString kDrive = QStringLiteral("org.freedesktop.UDisks2.Drive");
const QString kManager = QStringLiteral("org.freedesktop.DBus.ObjectManager");

// One plugged disk. The spec is kept whole and read again whenever properties are asked for; an
// empty mountPoint means not mounted.
struct Disk {
    QString name;
    QString device;
    QJsonObject spec;
    QString mountPoint;

    // The name becomes part of a D-Bus path, which allows only letters, digits and underscores
    // between slashes. A disk "usb1" is published as block_devices/usb1 and drives/usb1 under
    // kRoot.
    QString blockPath() const { return kRoot + QStringLiteral("/block_devices/") + name; }
    QString drivePath() const { return kRoot + QStringLiteral("/drives/") + name; }
};

// Like a shell step: true only for a normal exit with code 0 within 20 seconds. *error is written
// on failure only and holds the command line and its output.
bool run(const QString &program, const QStringList &args, QString *error)
{
    QProcess process;
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(program, args);
    if (!process.waitForFinished(20000) || process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0) {
        *error = program + u' ' + args.join(u' ') + QStringLiteral(": ") + QString::fromLocal8Bit(process.readAll()).trimmed();
        return false;
    }
    return true;
}

// Holds the plugged disks and serves them from two sides: command() changes the list for the test,
// and handleMessage() answers D-Bus clients from that same list. Replies and signals both take
// their properties from interfacesOf(), so a client sees the same values whichever way it learns
// of a disk.
class Service : public QDBusVirtualObject {
public:
    Service(QDBusConnection bus, QString mounts)
        : _bus(std::move(bus))
        , _mounts(std::move(mounts))
    {
    }

    QString introspect(const QString &) const override { return {}; }

    // Returning true tells QtDBus that the message has been answered; false leaves it to send the
    // error reply for an unknown call.
    bool handleMessage(const QDBusMessage &message, const QDBusConnection &connection) override
    {
        const QString path = message.path();
        const QString iface = message.interface();
        const QString member = message.member();
        if (path == kRoot && iface == kManager && member == u"GetManagedObjects") {
            connection.send(message.createReply(QVariant::fromValue(managed())));
            return true;
        }
        // Null for the root, for drive paths and for unknown paths; these can still reach the
        // GetAll branch below.
        Disk *disk = byBlock(path);
        if (disk && iface == kFilesystem && (member == u"Mount" || member == u"Unmount")) {
            QString error;
            // Both calls announce the new mount points by default, so the PropertiesChanged signal
            // is sent before the reply.
            const bool ok = member == u"Mount" ? mount(*disk, &error) : unmount(*disk, &error);
            if (!ok) {
                connection.send(message.createErrorReply(QStringLiteral("org.freedesktop.UDisks2.Error.Failed"), error));
                return true;
            }
            // Mount answers with the mount point as a string, Unmount with no value.
            connection.send(member == u"Mount" ? message.createReply(disk->mountPoint) : message.createReply());
            return true;
        }
        if (iface == u"org.freedesktop.DBus.Properties" && member == u"GetAll") {
            // An unknown path or interface finds no entry and is answered with an empty map, not
            // with an error.
            const ManagedObjects all = managed();
            connection.send(message.createReply(
                QVariant::fromValue(all.value(QDBusObjectPath(path)).value(message.arguments().value(0).toString()))));
            return true;
        }
        return false;
    }

    // Carries out one command and returns its answer line without the newline. A failed command
    // leaves the list of disks as it was.
    QString command(const QJsonObject &line)
    {
        const QString cmd = line.value(u"cmd").toString();
        QString error;
        if (cmd == u"plug") {
            Disk disk {line.value(u"name").toString(), line.value(u"device").toString(), line, {}};
            // The name is the key for both object paths and for unplugging, so it must be present
            // and not in use.
            if (disk.name.isEmpty() || byName(disk.name))
                return QStringLiteral("error bad name");
            // A disk that arrives mounted is mounted before it is listed, and without a signal:
            // clients do not know the object yet, and InterfacesAdded below already carries its
            // mount point.
            if (line.value(u"mounted").toBool() && !mount(disk, &error, false))
                return QStringLiteral("error ") + error;
            // Listed before the signals go out, so a client that reacts with GetManagedObjects
            // finds the disk.
            _disks.append(disk);
            // The drive is announced first because the block device refers to it by path.
            signal(kRoot, kManager, QStringLiteral("InterfacesAdded"),
                   {QVariant::fromValue(QDBusObjectPath(disk.drivePath())),
                    QVariant::fromValue(interfacesOf(disk, true))});
            signal(kRoot, kManager, QStringLiteral("InterfacesAdded"),
                   {QVariant::fromValue(QDBusObjectPath(disk.blockPath())),
                    QVariant::fromValue(interfacesOf(disk, false))});
            return QStringLiteral("ok");
        }
        if (cmd == u"unplug") {
            Disk *disk = byName(line.value(u"name").toString());
            if (!disk)
                return QStringLiteral("error no such disk");
            // A pulled disk does not wait for files still open on it.
            if (!disk->mountPoint.isEmpty() && !unmount(*disk, &error, false, true))
                return QStringLiteral("error ") + error;
            // Copied, because the pointer leads into the list the disk is about to leave, and the
            // signals still need its paths and interfaces.
            const Disk gone = *disk;
            _disks.removeIf([&gone](const Disk &d) { return d.name == gone.name; });
            // The reverse of plugging: the block device goes before its drive. The signal carries
            // interface names only, and a "nofs" disk lists just the Block interface.
            signal(kRoot, kManager, QStringLiteral("InterfacesRemoved"),
                   {QVariant::fromValue(QDBusObjectPath(gone.blockPath())),
                    QStringList(interfacesOf(gone, false).keys())});
            signal(kRoot, kManager, QStringLiteral("InterfacesRemoved"),
                   {QVariant::fromValue(QDBusObjectPath(gone.drivePath())), QStringList {kDrive}});
            return QStringLiteral("ok");
        }
        // Failed unmounts are passed over and the answer is still "ok"; TestDisks runs umount on
        // the remaining folders itself.
        if (cmd == u"quit") {
            for (Disk &disk : _disks) {
                if (!disk.mountPoint.isEmpty())
                    unmount(disk, &error, false);
            }
            return QStringLiteral("ok");
        }
        return QStringLiteral("error unknown command");
    }

private:
    // The pointer leads into _disks and holds only until the list next changes.
    Disk *byName(const QString &name)
    {
        for (Disk &disk : _disks) {
            if (disk.name == name)
                return &disk;
        }
        return nullptr;
    }
    Disk *byBlock(const QString &path)
    {
        for (Disk &disk : _disks) {
            if (disk.blockPath() == path)
                return &disk;
        }
        return nullptr;
    }

    // Builds the properties of one of a disk's two objects: its drive if `drive` is set, else its
    // block device.
    InterfaceMap interfacesOf(const Disk &disk, bool drive) const
    {
        const QJsonObject &s = disk.spec;
        if (drive) {
            // Without these keys in the spec a disk counts as a removable USB one.
            return {{kDrive,
                     {{QStringLiteral("Removable"), s.value(u"removable").toBool(true)},
                      {QStringLiteral("ConnectionBus"), s.value(u"bus").toString(QStringLiteral("usb"))}}}};
        }
        // UDisks2 gives paths as byte arrays with a closing zero byte, so "/dev/loop0" is sent as
        // 11 bytes. The size passes through a JSON number, a double, which is exact for whole
        // numbers up to 2^53.
        InterfaceMap map {{kBlock,
                           {{QStringLiteral("Device"), QVariant::fromValue(disk.device.toLocal8Bit() + '\0')},
                            {QStringLiteral("Drive"), QVariant::fromValue(QDBusObjectPath(disk.drivePath()))},
                            {QStringLiteral("IdUUID"), s.value(u"uuid").toString()},
                            {QStringLiteral("IdLabel"), s.value(u"label").toString()},
                            {QStringLiteral("IdType"), s.value(u"nofs").toBool() ? QString() : s.value(u"fs").toString()},
                            {QStringLiteral("Size"), QVariant::fromValue(quint64(s.value(u"size").toDouble()))},
                            {QStringLiteral("ReadOnly"), s.value(u"blockRo").toBool()},
                            {QStringLiteral("HintSystem"), s.value(u"system").toBool()}}}};
        // A "nofs" disk has an empty IdType and no Filesystem interface, as a device without a
        // known file system would.
        if (!s.value(u"nofs").toBool())
            map.insert(kFilesystem, {{QStringLiteral("MountPoints"), QVariant::fromValue(mountPoints(disk))}});
        return map;
    }
    // Holds one entry at most; a disk that is not mounted gives an empty list, not an empty path.
    static QByteArrayList mountPoints(const Disk &disk)
    {
        return disk.mountPoint.isEmpty() ? QByteArrayList() : QByteArrayList {disk.mountPoint.toLocal8Bit() + '\0'};
    }
    ManagedObjects managed() const
    {
        ManagedObjects all;
        for (const Disk &disk : _disks) {
            all.insert(QDBusObjectPath(disk.drivePath()), interfacesOf(disk, true));
            all.insert(QDBusObjectPath(disk.blockPath()), interfacesOf(disk, false));
        }
        return all;
    }

    // Mounts the disk in a folder of its own name, the place TestDisks::mountPointOf() works out
    // on the test's side. With `announce` false no signal is sent.
    bool mount(Disk &disk, QString *error, bool announce = true)
    {
        if (!disk.mountPoint.isEmpty()) {
            *error = QStringLiteral("already mounted");
            return false;
        }
        // A scripted failure: the test sets this key to see a mount refused without touching the
        // device.
        if (disk.spec.value(u"mountFails").toBool()) {
            *error = QStringLiteral("cannot mount");
            return false;
        }
        const QString point = _mounts + u'/' + disk.name;
        QDir().mkpath(point);
        QStringList args;
        // Apart from "blockRo", which only sets the ReadOnly property: with "mountRo" alone a disk
        // is published as writable and still mounts read-only.
        if (disk.spec.value(u"mountRo").toBool())
            args << QStringLiteral("-o") << QStringLiteral("ro");
        args << disk.device << point;
        if (!run(QStringLiteral("mount"), args, error))
            return false;
        // Set only after mount has succeeded, and before the signal, which reads it.
        disk.mountPoint = point;
        if (announce)
            mountsChanged(disk);
        return true;
    }
    // With `lazy` the mount leaves the folder tree at once, even while files on it are open, and
    // the kernel finishes the job when the last one is closed. If umount fails, mountPoint stays
    // set and the disk still counts as mounted.
    bool unmount(Disk &disk, QString *error, bool announce = true, bool lazy = false)
    {
        const QStringList arguments = lazy ? QStringList {QStringLiteral("-l"), disk.mountPoint} : QStringList {disk.mountPoint};
        if (!run(QStringLiteral("umount"), arguments, error))
            return false;
        disk.mountPoint.clear();
        if (announce)
            mountsChanged(disk);
        return true;
    }
    // Sent from the block device's path with the new list as value; the empty last argument means
    // that no property was merely marked as outdated.
    void mountsChanged(const Disk &disk)
    {
        signal(disk.blockPath(), QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("PropertiesChanged"),
               {kFilesystem, QVariantMap {{QStringLiteral("MountPoints"), QVariant::fromValue(mountPoints(disk))}},
                QStringList()});
    }
    void signal(const QString &path, const QString &iface, const QString &name, const QList<QVariant> &args)
    {
        QDBusMessage message = QDBusMessage::createSignal(path, iface, name);
        message.setArguments(args);
        _bus.send(message);
    }

    // A handle to the connection main() opened; copies share the same connection.
    QDBusConnection _bus;
    QString _mounts;
    QList<Disk> _disks;
};

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    if (argc < 3) {
        std::fprintf(stderr, "usage: zelvo-udisks-fake <bus address> <mount folder>\n");
        return 2;
    }
    // QtDBus can only send these nested types inside a QVariant once they are registered, so this
    // comes before the first message.
    qDBusRegisterMetaType<InterfaceMap>();
    qDBusRegisterMetaType<ManagedObjects>();
    qDBusRegisterMetaType<QByteArrayList>();
    QDBusConnection bus = QDBusConnection::connectToBus(QString::fromLocal8Bit(argv[1]), QStringLiteral("fake"));
    if (!bus.isConnected()) {
        std::fprintf(stderr, "no bus: %s\n", qPrintable(bus.lastError().message()));
        return 1;
    }
    Service service(bus, QString::fromLocal8Bit(argv[2]));
    // The objects are registered before the name, so a client that sees the name appear gets
    // answers at once. SubPath sends calls for all paths below kRoot to the one service object,
    // which is why plugging a disk registers nothing new.
    if (!bus.registerVirtualObject(kRoot, &service, QDBusConnection::SubPath)
        || !bus.registerService(QStringLiteral("org.freedesktop.UDisks2"))) {
        std::fprintf(stderr, "cannot register: %s\n", qPrintable(bus.lastError().message()));
        return 1;
    }
    // TestDisks::start() waits for this line. Standard output is a pipe there and therefore
    // buffered, so without the flush the line would stay in this process.
    std::printf("ready\n");
    std::fflush(stdout);
    QSocketNotifier input(STDIN_FILENO, QSocketNotifier::Read);
    QByteArray pending;
    QObject::connect(&input, &QSocketNotifier::activated, &app, [&] {
        char buffer[4096];
        // One read may bring part of a line or several lines; `pending` keeps what is not yet
        // complete.
        const ssize_t n = ::read(STDIN_FILENO, buffer, sizeof buffer);
        // The end of input means the test has closed the pipe or died; quitting through the
        // command still unmounts the disks.
        if (n <= 0) {
            service.command(QJsonObject {{QStringLiteral("cmd"), QStringLiteral("quit")}});
            app.quit();
            return;
        }
        pending.append(buffer, n);
        qsizetype end;
        // If one whole line and the first half of another have arrived, the first is run now and
        // the half stays in `pending` until its newline comes.
        while ((end = pending.indexOf('\n')) >= 0) {
            const QByteArray line = pending.left(end);
            pending.remove(0, end + 1);
            // A line that is no JSON object gives an empty one, which is answered with "error
            // unknown command"; the caller gets its one answer in any case.
            const QJsonObject command = QJsonDocument::fromJson(line).object();
            const QString answer = service.command(command);
            std::printf("%s\n", qPrintable(answer));
            std::fflush(stdout);
            // Checked after the answer has been flushed, so the test reads its "ok" before the
            // process ends.
            if (command.value(u"cmd").toString() == u"quit")
                app.quit();
        }
    });
    return app.exec();
}
