#pragma once

#include "tv/storage/tvvolume.h"

#include <QCoroTask>
#include <QList>
#include <QObject>
#include <QVariantMap>

#include <functional>
#include <memory>
#include <stdexcept>

namespace zelvo {

class NativeChannel;

// A document tree that the platform could not list.
class TvFileSystemError : public std::runtime_error {
public:
    TvFileSystemError(QString message, QString path)
        : std::runtime_error(message.toStdString())
        , _message(std::move(message))
        , _path(std::move(path))
    {
    }
    const QString &message() const { return _message; }
    const QString &path() const { return _path; }

private:
    QString _message;
    QString _path;
};

// The television's registry of removable disks, asked of the host over the
// channel "zelvoiptv/storage": the mounted disks (each proven writable or
// not by a real write), the disks that cannot be mounted, and what the
// platform can do with them. Lists are replaced whole on every change, so a
// held list stays a consistent snapshot.
class TvStorage : public QObject {
    Q_OBJECT
public:
    static constexpr const char *kChannel = "zelvoiptv/storage";
    static constexpr const char *kWriteTestFile = ".zelvo-write-test";
    static constexpr qint64 kExfatAbove = 34493956096LL; // 32 GiB + 128 MiB

    static TvStorage &instance();
    static void resetInstanceForTest();

    TvStorage();
    ~TvStorage() override;

    QCoro::Task<> init();
    QCoro::Task<> refresh();

    const QList<TvVolume> &volumes() const { return _volumes; }
    const QList<TvUnreadableDisk> &unreadable() const { return _unreadable; }
    TvFormatCaps caps() const { return _caps.value_or(TvFormatCaps {}); }

    std::optional<TvVolume> byId(const QString &id) const;
    QList<TvVolume> writableDisks() const;
    std::optional<TvVolume> workDisk() const;

    TvDiskIssue issueOf(const TvVolume &volume) const;
    bool tvCanFormat() const;
    bool tvFormatsExfat(std::optional<qint64> total) const;

    QCoro::Task<bool> openStorageSettings();
    QCoro::Task<bool> adoptedDisk();
    QCoro::Task<bool> hasReadAccess();
    QCoro::Task<bool> requestReadAccess();
    QCoro::Task<TvReadMode> readMode();
    QCoro::Task<TvPickResult> pickDiskTree(TvVolume volume);
    QCoro::Task<std::optional<QString>> diskTree(TvVolume volume);
    // Throws TvFileSystemError("unreadable", uri) when no list comes back.
    QCoro::Task<QList<TvDocument>> listDocuments(QString uri);
    QCoro::Task<std::optional<QByteArray>> readDocument(QString uri);

    // One "volumes" entry: none unless removable, not primary, with a dir
    // and mounted; the write test decides readOnly for a "mounted" one.
    QCoro::Task<std::optional<TvVolume>> parse(QVariantMap entry);
    static std::optional<TvUnreadableDisk> parseUnreadable(const QVariantMap &entry);

    // The write test's attempts and the wait between them.
    int writeAttempts = 5;
    int writeGapMs = 750;

Q_SIGNALS:
    void changed();
    // One per disk plugged in (added) or removed, after the lists changed.
    void changes(bool added, const zelvo::TvVolume &volume);

private:
    NativeChannel &_channel() const;
    QCoro::Task<QVariant> _call(QString method, QVariant argument = {}, bool *failed = nullptr);
    QCoro::Task<bool> _flag(QString method);
    static bool _writeOnce(const QString &dir);

    QList<TvVolume> _volumes;
    QList<TvUnreadableDisk> _unreadable;
    std::optional<TvFormatCaps> _caps;
    std::optional<TvReadMode> _readMode;
    bool _started = false;
};

} // namespace zelvo
