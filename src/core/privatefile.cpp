/*
 * Replaces files so that readers see the old content or the new, and makes the result durable. A
 * PrivateFile opens a temporary file beside its target, the caller writes through device(), and
 * commit() syncs the data, closes the file and hands it to replaceFile, which renames it and syncs
 * the folder. Failures surface as std::runtime_error built by fileError, except in syncFolder. The
 * state shared between threads is the name counter and the test hook, which has its own lock.
 */
#include "core/privatefile.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QMutex>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <stdexcept>

#ifdef Q_OS_WIN
#include <io.h>
#include <windows.h>
#else
#include <cstdio>
#include <fcntl.h>
#include <unistd.h>
#endif

namespace zelvo {

namespace {

// Passed to open() itself, so that the file is not readable by others for a moment before a later
// change of permissions.
constexpr QFileDevice::Permissions kOwnerFile = QFileDevice::ReadOwner | QFileDevice::WriteOwner;
// A folder needs the execute bit for its owner to reach the files in it.
constexpr QFileDevice::Permissions kOwnerDir
    = QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner;

std::runtime_error fileError(const char *step, const QString &path, const QString &reason)
{
    // All three texts go into one arg() call, so a "%1" inside a path is not taken for a
    // placeholder.
    return std::runtime_error(
        QStringLiteral("cannot %1 %2: %3").arg(QLatin1String(step), path, reason).toStdString());
}

// Names never repeat within the process; NewOnly guards against another
// process that picked the same one.
QString uniqueTemporaryName(const QString &name)
{
    static std::atomic<quint64> counter{0};
    return QStringLiteral(".%1.%2.%3.tmp")
        .arg(name)
        .arg(QCoreApplication::applicationPid())
        .arg(counter.fetch_add(1));
}

// Guards replaceFailure and stays held while the hook runs. The mutex is not recursive, so a hook
// that calls replaceFile or setReplaceFailureForTest would deadlock.
QMutex hookLock;
std::function<bool(const QString &)> replaceFailure;

bool failsForTest(const QString &target)
{
    const QMutexLocker lock(&hookLock);
    return replaceFailure && replaceFailure(target);
}

// Must be called right after the failing call, before another one overwrites errno.
QString errnoText()
{
    return QString::fromLocal8Bit(std::strerror(errno));
}

// fsync of an open descriptor; false with errno set.
bool syncDescriptor(int fd)
{
#ifdef Q_OS_WIN
    return ::_commit(fd) == 0;
#else
    return ::fsync(fd) == 0;
#endif
}

} // namespace

// An existing folder is narrowed too. Only the last folder of the path gets the owner's
// permissions; parents created on the way keep their defaults.
void makePrivateDir(const QString &path)
{
    if (!QDir().mkpath(path))
        throw fileError("create", path, QStringLiteral("mkpath failed"));
    if (!QFile::setPermissions(path, kOwnerDir))
        throw fileError("protect", path, QStringLiteral("setPermissions failed"));
}

void replaceFile(const QString &from, const QString &to)
{
    if (failsForTest(to))
        throw fileError("replace", to, QStringLiteral("refused (test)"));
#ifdef Q_OS_WIN
    // A plain rename (std::rename, QFile::rename) does not replace an
    // existing file here.
    if (!MoveFileExW(reinterpret_cast<const wchar_t *>(QDir::toNativeSeparators(from).utf16()),
                     reinterpret_cast<const wchar_t *>(QDir::toNativeSeparators(to).utf16()),
                     MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
        throw fileError("replace", to, QStringLiteral("error %1").arg(GetLastError()));
#else
    if (::rename(QFile::encodeName(from).constData(), QFile::encodeName(to).constData()) != 0)
        throw fileError("replace", to, errnoText());
#endif
    // The rename has already happened here, and syncFolder reports nothing, so an exception from
    // this function means the target was not replaced.
    syncFolder(QFileInfo(to).absolutePath());
}

void syncFile(const QString &path)
{
    QFile file(path);
    // Windows flushes only what it may write.
#ifdef Q_OS_WIN
    const QIODevice::OpenMode mode = QIODevice::ReadWrite | QIODevice::ExistingOnly;
#else
    // POSIX systems can fsync a descriptor opened for reading only.
    const QIODevice::OpenMode mode = QIODevice::ReadOnly;
#endif
    if (!file.open(mode))
        throw fileError("open", path, file.errorString());
    if (!syncDescriptor(file.handle()))
        throw fileError("sync", path, errnoText());
}

void syncFolder(const QString &path)
{
#ifdef Q_OS_WIN
    Q_UNUSED(path); // MOVEFILE_WRITE_THROUGH made the rename durable
#else
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
#endif
}

PrivateFile::PrivateFile(const QString &dir, const QString &name, Temp temp)
    : _target(QDir(dir).filePath(name))
{
    if (temp == Temp::named) {
        _file.setFileName(_target + QStringLiteral(".tmp"));
        // A leftover would keep its own permissions.
        QFile::remove(_file.fileName());
        if (_file.open(QIODevice::WriteOnly | QIODevice::NewOnly, kOwnerFile))
            return;
        throw fileError("create", _file.fileName(), _file.errorString());
    }
    // Tries again with a fresh counter value only when the name was already taken. Any other
    // failure, such as a missing folder, would repeat and ends the loop at once.
    for (int attempt = 0; attempt < 8; ++attempt) {
        _file.setFileName(QDir(dir).filePath(uniqueTemporaryName(name)));
        if (_file.open(QIODevice::WriteOnly | QIODevice::NewOnly, kOwnerFile))
            return;
        if (_file.error() != QFileDevice::OpenError || !QFileInfo::exists(_file.fileName()))
            break;
    }
    throw fileError("create", _file.fileName(), _file.errorString());
}

// Also cleans up after a commit() that threw, since _committed is set only once the rename has
// succeeded.
PrivateFile::~PrivateFile()
{
    if (!_committed) {
        _file.close();
        _file.remove();
    }
}

void PrivateFile::commit()
{
    // Moves QFile's own buffer to the system first; syncing the descriptor alone would miss bytes
    // still held there.
    if (!_file.flush())
        throw fileError("write", _file.fileName(), _file.errorString());
    // The data must be on the disk before the rename makes it the file.
    if (!syncDescriptor(_file.handle()))
        throw fileError("sync", _file.fileName(), errnoText());
    // Closed before the rename, because Windows does not normally rename a file that is still
    // open.
    _file.close();
    if (_file.error() != QFileDevice::NoError)
        throw fileError("write", _file.fileName(), _file.errorString());
    replaceFile(_file.fileName(), _target);
    _committed = true;
}

void writePrivateFile(const QString &dir, const QString &name, const QByteArray &bytes, PrivateFile::Temp temp)
{
    PrivateFile file(dir, name, temp);
    // A short write throws before commit(), so the target stays untouched and the destructor
    // removes the partial file.
    if (file.device()->write(bytes) != bytes.size())
        throw fileError("write", file.targetPath(), file.device()->errorString());
    file.commit();
}

void setReplaceFailureForTest(std::function<bool(const QString &target)> fails)
{
    const QMutexLocker lock(&hookLock);
    replaceFailure = std::move(fails);
}

} // namespace zelvo
