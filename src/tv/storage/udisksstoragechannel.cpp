#include "tv/storage/udisksstoragechannel.h"

#include <QCoroFuture>

#include <QDBusArgument>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QDBusPendingCall>
#include <QDBusPendingReply>
#include <QFile>
#include <QPointer>
#include <QTimer>

#include <qcorodbuspendingcall.h>
#include <qcorosignal.h>

#include <sys/statvfs.h>

namespace zelvo {

namespace {

using InterfaceMap = QMap<QString, QVariantMap>;
using ManagedObjects = QMap<QDBusObjectPath, InterfaceMap>;

const QString kBlock = QStringLiteral("org.freedesktop.UDisks2.Block");
const QString kFilesystem = QStringLiteral("org.freedesktop.UDisks2.Filesystem");
const QString kDrive = QStringLiteral("org.freedesktop.UDisks2.Drive");
const QString kRoot = QStringLiteral("/org/freedesktop/UDisks2");

void registerTypes()
{
    static const bool done = [] {
        qDBusRegisterMetaType<InterfaceMap>();
        qDBusRegisterMetaType<ManagedObjects>();
        qDBusRegisterMetaType<QByteArrayList>();
        return true;
    }();
    Q_UNUSED(done);
}

// MountPoints is "aay": each a NUL-terminated path.
QStringList mountPointsOf(const QVariant &value)
{
    QByteArrayList raw;
    if (value.canConvert<QDBusArgument>())
        raw = qdbus_cast<QByteArrayList>(value.value<QDBusArgument>());
    else
        raw = value.value<QByteArrayList>();
    QStringList points;
    for (QByteArray point : raw) {
        while (point.endsWith('\0'))
            point.chop(1);
        if (!point.isEmpty())
            points.append(QString::fromLocal8Bit(point));
    }
    return points;
}

QString pathOf(const QVariant &value)
{
    if (value.canConvert<QDBusObjectPath>())
        return value.value<QDBusObjectPath>().path();
    if (value.canConvert<QDBusArgument>())
        return qdbus_cast<QDBusObjectPath>(value.value<QDBusArgument>()).path();
    return value.toString();
}

bool mountedReadOnly(const QString &root)
{
    struct statvfs info {};
    return ::statvfs(QFile::encodeName(root).constData(), &info) == 0 && (info.f_flag & ST_RDONLY);
}

} // namespace

UDisksStorageChannel::UDisksStorageChannel(QDBusConnection bus)
    : _bus(std::move(bus))
{
    registerTypes();
    const QString service = QString::fromLatin1(kService);
    const QString manager = QStringLiteral("org.freedesktop.DBus.ObjectManager");
    _bus.connect(service, kRoot, manager, QStringLiteral("InterfacesAdded"), this,
                 SLOT(interfacesChanged(QDBusMessage)));
    _bus.connect(service, kRoot, manager, QStringLiteral("InterfacesRemoved"), this,
                 SLOT(interfacesChanged(QDBusMessage)));
    _bus.connect(service, QString(), QStringLiteral("org.freedesktop.DBus.Properties"),
                 QStringLiteral("PropertiesChanged"), this, SLOT(propertiesChanged(QDBusMessage)));
}

UDisksStorageChannel::~UDisksStorageChannel() = default;

void UDisksStorageChannel::interfacesChanged(const QDBusMessage &)
{
    _announce();
}

void UDisksStorageChannel::propertiesChanged(const QDBusMessage &message)
{
    const QList<QVariant> args = message.arguments();
    if (args.size() < 2)
        return;
    const QString iface = args.at(0).toString();
    if (iface != kBlock && iface != kFilesystem)
        return;
    const QVariantMap changed = qdbus_cast<QVariantMap>(args.at(1));
    const QStringList invalidated = args.size() > 2 ? args.at(2).toStringList() : QStringList();
    const auto touches = [&](const QString &name) { return changed.contains(name) || invalidated.contains(name); };
    if (touches(QStringLiteral("MountPoints")) || touches(QStringLiteral("ReadOnly")))
        _announce();
}

void UDisksStorageChannel::_announce()
{
    // Out of the D-Bus dispatch: the refresh calls back over the same bus.
    QTimer::singleShot(0, this, [] {
        [[maybe_unused]] QCoro::Task<QVariant> call =
            NativeChannel::deliver(QStringLiteral("zelvoiptv/storage"), QStringLiteral("volumesChanged"));
    });
}

QCoro::Task<QVariant> UDisksStorageChannel::invoke(QString method, QVariant)
{
    if (method == u"volumes") {
        QCoro::Task<QVariantList> listing = volumes();
        const QVariantList list = co_await listing;
        co_return list;
    }
    if (method == u"formatCaps") {
        QFile filesystems(QStringLiteral("/proc/filesystems"));
        bool exfat = false;
        if (filesystems.open(QIODevice::ReadOnly)) {
            const QList<QByteArray> lines = filesystems.readAll().split('\n');
            for (const QByteArray &line : lines)
                exfat = exfat || line.trimmed().split('\t').last().trimmed() == "exfat";
        }
        co_return QVariantMap {{QStringLiteral("exfatMount"), exfat},
                               {QStringLiteral("exfatFormat"), false},
                               {QStringLiteral("adoptable"), false}};
    }
    if (method == u"openStorageSettings" || method == u"adoptedDisk")
        co_return false;
    if (method == u"readMode")
        co_return QStringLiteral("permission");
    if (method == u"hasReadAccess" || method == u"requestReadAccess")
        co_return true;
    if (method == u"pickDiskTree")
        co_return QVariantMap {{QStringLiteral("error"), QStringLiteral("noPicker")}};
    if (method == u"listDocuments")
        throw std::runtime_error("no document trees on Linux");
    co_return QVariant();
}

QCoro::Task<QVariantList> UDisksStorageChannel::volumes()
{
    // One listing at a time: a second one would see a disk that the first
    // is still mounting as unmounted and fail to mount it again.
    QPointer<UDisksStorageChannel> self(this);
    while (_listing) {
        // A promise per waiter, not a signal: a signal's queued deliveries
        // could reach a waiter that had already gone on.
        auto turn = std::make_shared<QPromise<void>>();
        turn->start();
        _waiting.append(turn);
        QFuture<void> released = turn->future();
        co_await released;
        if (!self)
            co_return QVariantList();
    }
    _listing = true;
    QVariantList list;
    try {
        QCoro::Task<QVariantList> listing = _volumes();
        list = co_await listing;
    } catch (...) {
    }
    if (!self)
        co_return QVariantList();
    _listing = false;
    for (const std::shared_ptr<QPromise<void>> &turn : std::exchange(_waiting, {}))
        turn->finish();
    co_return list;
}

QCoro::Task<QVariantList> UDisksStorageChannel::_volumes()
{
    QPointer<UDisksStorageChannel> self(this);
    QDBusMessage ask = QDBusMessage::createMethodCall(QString::fromLatin1(kService), kRoot,
                                                      QStringLiteral("org.freedesktop.DBus.ObjectManager"),
                                                      QStringLiteral("GetManagedObjects"));
    QDBusPendingCall pending = _bus.asyncCall(ask, 10000);
    co_await pending;
    QDBusPendingReply<ManagedObjects> reply = pending;
    if (!self || reply.isError())
        co_return QVariantList();
    const ManagedObjects objects = reply.value();
    QVariantList list;
    for (auto it = objects.begin(); it != objects.end(); ++it) {
        const InterfaceMap &ifaces = it.value();
        // A partitioned disk shows its file systems on its partitions.
        if (!ifaces.contains(kBlock) || ifaces.contains(QStringLiteral("org.freedesktop.UDisks2.PartitionTable")))
            continue;
        const QVariantMap block = ifaces.value(kBlock);
        if (block.value(QStringLiteral("HintSystem")).toBool() || block.value(QStringLiteral("HintIgnore")).toBool())
            continue;
        const QVariantMap drive = objects.value(QDBusObjectPath(pathOf(block.value(QStringLiteral("Drive"))))).value(kDrive);
        const bool removable = drive.value(QStringLiteral("Removable")).toBool()
            || drive.value(QStringLiteral("ConnectionBus")).toString() == u"usb";
        if (!removable)
            continue;
        QVariantMap entry {
            {QStringLiteral("uuid"), block.value(QStringLiteral("IdUUID")).toString()},
            {QStringLiteral("label"), block.value(QStringLiteral("IdLabel")).toString()},
            {QStringLiteral("fs"), block.value(QStringLiteral("IdType")).toString()},
            {QStringLiteral("total"), qint64(block.value(QStringLiteral("Size")).toULongLong())},
            {QStringLiteral("removable"), true},
            {QStringLiteral("primary"), false},
        };
        if (!ifaces.contains(kFilesystem)) {
            entry.insert(QStringLiteral("state"), QStringLiteral("nofs"));
            list.append(entry);
            continue;
        }
        QStringList points = mountPointsOf(ifaces.value(kFilesystem).value(QStringLiteral("MountPoints")));
        if (points.isEmpty()) {
            QDBusMessage mount = QDBusMessage::createMethodCall(QString::fromLatin1(kService), it.key().path(),
                                                                kFilesystem, QStringLiteral("Mount"));
            mount.setArguments({QVariant::fromValue(QVariantMap())});
            QDBusPendingCall mounting = _bus.asyncCall(mount, 30000);
            co_await mounting;
            QDBusPendingReply<QString> mounted = mounting;
            if (!self)
                co_return QVariantList();
            if (!mounted.isError() && !mounted.value().isEmpty())
                points.append(mounted.value());
        }
        if (points.isEmpty()) {
            entry.insert(QStringLiteral("state"), QStringLiteral("unmountable"));
            list.append(entry);
            continue;
        }
        const QString root = points.first();
        const bool readOnly = block.value(QStringLiteral("ReadOnly")).toBool() || mountedReadOnly(root);
        entry.insert(QStringLiteral("root"), root);
        entry.insert(QStringLiteral("dir"), root + u'/' + QLatin1String(kAppFolder));
        entry.insert(QStringLiteral("state"), readOnly ? QStringLiteral("mounted_ro") : QStringLiteral("mounted"));
        list.append(entry);
    }
    co_return list;
}

} // namespace zelvo

