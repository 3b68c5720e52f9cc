#pragma once

#include "state/nativechannel.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QList>
#include <QObject>
#include <QPromise>

#include <memory>

namespace zelvo {

// The Linux side of "zelvoiptv/storage": removable disks from UDisks2 on
// the system bus. A plugged file system that is not mounted yet is mounted
// through UDisks2, as a television mounts a stick; UDisks2's own signals
// become "volumesChanged". Linux has no document trees and no storage
// settings of the television's own, so those calls answer as a platform
// without them.
class UDisksStorageChannel : public QObject, public NativeChannel {
    Q_OBJECT
public:
    static constexpr const char *kService = "org.freedesktop.UDisks2";
    static constexpr const char *kAppFolder = "ZelvoIPTV";

    explicit UDisksStorageChannel(QDBusConnection bus = QDBusConnection::systemBus());
    ~UDisksStorageChannel() override;

    QCoro::Task<QVariant> invoke(QString method, QVariant argument) override;

    // One map per removable, non-system block device (see the channel's table).
    QCoro::Task<QVariantList> volumes();

private Q_SLOTS:
    void interfacesChanged(const QDBusMessage &message);
    void propertiesChanged(const QDBusMessage &message);

private:
    void _announce();

    QCoro::Task<QVariantList> _volumes();

    QDBusConnection _bus;
    bool _listing = false;
    // Listings waiting for the running one, each released once when it ends.
    QList<std::shared_ptr<QPromise<void>>> _waiting;
};

} // namespace zelvo
