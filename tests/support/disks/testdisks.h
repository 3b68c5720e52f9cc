#pragma once

#include <QJsonObject>
#include <QProcess>
#include <QString>
#include <QStringList>

#include <memory>

namespace zelvo::test {

// Real disks for the television's disk tests (run as root): ext4 images on
// loop devices, and a scripted UDisks2 service (zelvo-udisks-fake) on a
// private D-Bus bus that plugs, mounts and unplugs them. Everything is torn
// down when the object goes: mounts, loop devices, the service, the bus.
class TestDisks {
public:
    TestDisks() = default;
    ~TestDisks();
    TestDisks(const TestDisks &) = delete;
    TestDisks &operator=(const TestDisks &) = delete;

    // Starts the bus and the service with their files under `dir`; empty
    // when both run, else why not.
    QString start(const QString &dir);
    QString address() const { return _address; }

    // A fresh ext4 image of `mb` MiB on a loop device; its device path, or
    // empty with *error set. A `locked` disk's top folder is immutable: the
    // disk mounts writable but nothing can be created on it.
    QString makeDisk(const QString &name, int mb, bool locked, QString *error);

    // The service's commands (see udisksfake.cpp); empty when answered "ok".
    QString plug(QJsonObject spec);
    QString unplug(const QString &name);
    // Where the service mounts a disk of that name.
    QString mountPointOf(const QString &name) const { return _dir + QStringLiteral("/mnt/") + name; }

private:
    QString _command(const QJsonObject &command);

    QString _dir;
    QString _address;
    std::unique_ptr<QProcess> _bus;
    std::unique_ptr<QProcess> _fake;
    QStringList _devices;
};

} // namespace zelvo::test
