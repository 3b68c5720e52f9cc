#include "core/privatefile.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <atomic>
#include <filesystem>
#include <stdexcept>
#include <system_error>

namespace zelvo {

namespace {

constexpr QFileDevice::Permissions kOwnerFile = QFileDevice::ReadOwner | QFileDevice::WriteOwner;
constexpr QFileDevice::Permissions kOwnerDir
    = QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner;

std::runtime_error fileError(const char *step, const QString &path, const QString &reason)
{
    return std::runtime_error(
        QStringLiteral("cannot %1 %2: %3").arg(QLatin1String(step), path, reason).toStdString());
}

// Names never repeat within the process; NewOnly guards against another
// process that picked the same one.
QString temporaryName(const QString &name)
{
    static std::atomic<quint64> counter{0};
    return QStringLiteral(".%1.%2.%3.tmp")
        .arg(name)
        .arg(QCoreApplication::applicationPid())
        .arg(counter.fetch_add(1));
}

} // namespace

void makePrivateDir(const QString &path)
{
    if (!QDir().mkpath(path))
        throw fileError("create", path, QStringLiteral("mkpath failed"));
    if (!QFile::setPermissions(path, kOwnerDir))
        throw fileError("protect", path, QStringLiteral("setPermissions failed"));
}

PrivateFile::PrivateFile(const QString &dir, const QString &name)
    : _target(QDir(dir).filePath(name))
{
    for (int attempt = 0; attempt < 8; ++attempt) {
        _file.setFileName(QDir(dir).filePath(temporaryName(name)));
        if (_file.open(QIODevice::WriteOnly | QIODevice::NewOnly, kOwnerFile))
            return;
        if (_file.error() != QFileDevice::OpenError || !QFileInfo::exists(_file.fileName()))
            break;
    }
    throw fileError("create", _file.fileName(), _file.errorString());
}

PrivateFile::~PrivateFile()
{
    if (!_committed) {
        _file.close();
        _file.remove();
    }
}

void PrivateFile::commit()
{
    if (!_file.flush())
        throw fileError("write", _file.fileName(), _file.errorString());
    _file.close();
    if (_file.error() != QFileDevice::NoError)
        throw fileError("write", _file.fileName(), _file.errorString());
    // std::filesystem::rename replaces an existing target (QFile::rename
    // does not), on Windows too.
    std::error_code error;
    std::filesystem::rename(std::filesystem::path(_file.fileName().toStdU16String()),
                            std::filesystem::path(_target.toStdU16String()), error);
    if (error)
        throw fileError("rename", _target, QString::fromStdString(error.message()));
    _committed = true;
}

} // namespace zelvo
