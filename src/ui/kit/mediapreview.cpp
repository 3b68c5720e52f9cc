/*
 * Supplies a preview image as an inline address, taking its bytes from the thumbnail cache or else
 * from an asynchronous loader. componentComplete starts this once the properties are set, and load
 * stores the outcome and signals it.
 */
#include "ui/kit/mediapreview.h"

#include "player/mediathumbs.h"

namespace zelvo {

MediaPreviewState::MediaPreviewState(QObject *parent)
    : QObject(parent)
{
}

// A preview that goes away without bytes drops its key from the shared thumbnails.
MediaPreviewState::~MediaPreviewState()
{
    if (!_bytes && !_cacheKey.isEmpty())
        MediaThumbs::instance().forget(_cacheKey);
}

QString MediaPreviewState::source() const
{
    if (!_bytes || _bytes->isEmpty())
        return {};
    // The thumbnails are small (480 pixels wide), so an inline address
    // costs little and needs no image provider.
    return QStringLiteral("data:image;base64,") + QString::fromLatin1(_bytes->toBase64());
}

void MediaPreviewState::componentComplete()
{
    if (_cacheKey.isEmpty())
        return;
    _bytes = MediaThumbs::instance().cached(_cacheKey);
    if (_bytes) {
        emit bytesChanged();
        return;
    }
    // The loader is used only when there is no url to show instead.
    if (_url.isEmpty() && _loader)
        load(_loader);
}

QCoro::Task<> MediaPreviewState::load(QPointer<PreviewLoader> loader)
{
    // The object may be destroyed while the coroutine is suspended, so self is checked before any
    // member is touched again.
    QPointer<MediaPreviewState> self(this);
    const QString key = _cacheKey;
    std::optional<QByteArray> bytes;
    try {
        auto loading = loader->loadPreview(key);
        bytes = co_await std::move(loading);
    } catch (...) {
        // A throwing loader ends as a failed preview instead of an exception leaving the
        // coroutine.
        bytes.reset();
    }
    if (!self)
        co_return;
    _bytes = bytes;
    _failed = !bytes;
    emit bytesChanged();
}

} // namespace zelvo
