/*
 * Streams one downloaded body through a text decoder into a new file. The calls go open, then
 * write for each piece, then finish; errors are returned as exception pointers instead of being
 * thrown, so the caller has to check each result.
 */
#include "data/sources/listbodyfile.h"

#include "core/errors.h"
#include "data/sources/xtreamhttp.h"

#include <QDir>
#include <stdexcept>

namespace zelvo {

ListBodyFile::ListBodyFile(const QString &staging, const QString &action, qint64 maxBytes, L10nPtr texts)
    : _maxBytes(maxBytes)
    , _texts(std::move(texts))
    , _file(QDir(staging).filePath(action + QStringLiteral(".json")))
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
    // NewOnly makes this fail when the file already exists, so an earlier body is not overwritten.
    if (!_file.open(QIODevice::WriteOnly | QIODevice::NewOnly, QFile::ReadOwner | QFile::WriteOwner))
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
    // The limit counts bytes as received, before decoding. A body of exactly maxBytes passes, and
    // the piece that goes over is not stored.
    if (_received > _maxBytes)
        return std::make_exception_ptr(XtreamException(XtreamHttp::invalidAnswer(*_texts)));
    return store(_decoder.decode(piece));
}

std::exception_ptr ListBodyFile::finish()
{
    // Text the decoder still gives at the end has to be stored before the flush and close.
    if (std::exception_ptr error = store(_decoder.finish()))
        return error;
    // Synced to the disk by the commit, on the file worker rather than on
    // the event loop's thread.
    if (!_file.flush())
        return ioError(QStringLiteral("write"));
    _file.close();
    return {};
}

} // namespace zelvo
