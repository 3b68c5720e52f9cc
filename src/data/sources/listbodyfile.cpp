#include "data/sources/listbodyfile.h"

#include "core/errors.h"

#include <QDir>
#include <QFile>
#include <stdexcept>

#ifdef Q_OS_WIN
#include <windows.h>
#else
#include <cerrno>
#include <cstdio>
#include <cstring>
#endif

namespace zelvo {

namespace {

// Replaces the target in one step, so that a reader finds the old file or
// the new one, never none (QFile::rename does not overwrite).
bool replaceFile(const QString &from, const QString &to, QString *error)
{
#ifdef Q_OS_WIN
    if (MoveFileExW(reinterpret_cast<const wchar_t *>(QDir::toNativeSeparators(from).utf16()),
                    reinterpret_cast<const wchar_t *>(QDir::toNativeSeparators(to).utf16()),
                    MOVEFILE_REPLACE_EXISTING))
        return true;
    *error = QStringLiteral("error %1").arg(GetLastError());
    return false;
#else
    if (std::rename(QFile::encodeName(from).constData(), QFile::encodeName(to).constData()) == 0)
        return true;
    *error = QString::fromLocal8Bit(std::strerror(errno));
    return false;
#endif
}

} // namespace

ListBodyFile::ListBodyFile(const QString &dir, const QString &action, qint64 maxBytes, L10nPtr texts)
    : _target(QDir(dir).filePath(action + QStringLiteral(".json")))
    , _maxBytes(maxBytes)
    , _texts(std::move(texts))
    , _file(QDir(dir).filePath(action + QStringLiteral(".json.XXXXXX.tmp")))
{
}

std::exception_ptr ListBodyFile::ioError(const QString &step) const
{
    return std::make_exception_ptr(
        std::runtime_error(QStringLiteral("Cannot %1 %2: %3").arg(step, _file.fileName(), _file.errorString())
                               .toStdString()));
}

std::exception_ptr ListBodyFile::open()
{
    if (!_file.open())
        return ioError(QStringLiteral("create"));
    return {};
}

std::exception_ptr ListBodyFile::store(const QString &text)
{
    _length += text.size();
    const QByteArray bytes = text.toUtf8();
    if (_file.write(bytes) != bytes.size())
        return ioError(QStringLiteral("write"));
    return {};
}

std::exception_ptr ListBodyFile::write(const QByteArray &piece)
{
    _received += piece.size();
    if (_received > _maxBytes)
        return std::make_exception_ptr(
            XtreamException(_texts->pick(QStringLiteral("The server didn't return a valid Xtream response."),
                                         QStringLiteral("Sunucu geçerli bir Xtream yanıtı vermedi."))));
    return store(_decoder.decode(piece));
}

std::exception_ptr ListBodyFile::finish()
{
    if (std::exception_ptr error = store(_decoder.finish()))
        return error;
    // The file is a cache that the next refresh fetches again, so it is
    // not synced to disk here, on the event loop's thread.
    if (!_file.flush())
        return ioError(QStringLiteral("write"));
    _file.close();
    return {};
}

void ListBodyFile::commit()
{
    QString error;
    if (!replaceFile(_file.fileName(), _target, &error))
        throw std::runtime_error(
            QStringLiteral("Cannot replace %1: %2").arg(_target, error).toStdString());
    _file.setAutoRemove(false);
}

} // namespace zelvo
