#pragma once

// A USB stick for the recorder tests: a loop disk behind the scripted UDisks2
// service, read through the storage channel's Linux side into a fresh disk
// registry; all undone when it goes.
#include "support/disks/testdisks.h"
#include "support/homenet/awaited.h"
#include "tv/storage/tvstorage.h"
#include "tv/storage/udisksstoragechannel.h"

#include <QDBusConnection>
#include <QTemporaryDir>

#include <optional>

namespace zelvo::test {

class UsbStick {
public:
    // Empty when the stick is plugged in and registered, else why not.
    QString plug(const QString &uuid, const QString &label)
    {
        QString failure = disks.start(folder.path());
        if (!failure.isEmpty())
            return failure;
        const QString device = disks.makeDisk(QStringLiteral("stick"), 64, false, &failure);
        if (device.isEmpty())
            return failure;
        bus = QDBusConnection::connectToBus(disks.address(), QStringLiteral("recorder-disks"));
        TvStorage::resetInstanceForTest();
        NativeChannel::install(QString::fromLatin1(TvStorage::kChannel), std::make_unique<UDisksStorageChannel>(*bus));
        failure = disks.plug({{"name", "stick"}, {"device", device}, {"uuid", uuid}, {"label", label},
                              {"fs", "vfat"}, {"size", 64 << 20}});
        if (!failure.isEmpty())
            return failure;
        awaited(TvStorage::instance().init());
        return TvStorage::instance().volumes().size() == 1 ? QString() : QStringLiteral("the stick is not listed");
    }
    QString unplug() { return disks.unplug(QStringLiteral("stick")); }
    ~UsbStick()
    {
        TvStorage::resetInstanceForTest();
        NativeChannel::install(QString::fromLatin1(TvStorage::kChannel), nullptr);
        if (bus)
            QDBusConnection::disconnectFromBus(bus->name());
    }

    QTemporaryDir folder;
    TestDisks disks;
    std::optional<QDBusConnection> bus;
};

} // namespace zelvo::test
