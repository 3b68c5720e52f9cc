#include "ui/kit/images/mediapreview.h"

#include "player/thumbs/mediathumbs.h"

#include <QTimer>

namespace zelvo {

namespace {

constexpr int kSettleMs = 150;

} // namespace

MediaPreviewState::MediaPreviewState(QObject *parent)
    : QObject(parent)
{
    connect(this, &MediaPreviewState::inputChanged, this, &MediaPreviewState::inputsMoved);
}

MediaPreviewState::~MediaPreviewState()
{
    if (!_bytes && _shownKey && !_shownKey->isEmpty())
        MediaThumbs::instance().forget(*_shownKey);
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
    _completed = true;
    start();
}

void MediaPreviewState::release()
{
    if (!_shownKey)
        return;
    if (!_bytes && !_shownKey->isEmpty())
        MediaThumbs::instance().forget(*_shownKey);
    _shownKey.reset();
    ++_generation;
}

void MediaPreviewState::resume()
{
    if (_completed)
        start();
}

void MediaPreviewState::inputsMoved()
{
    // A reused delegate sets its inputs one by one: start once they all stand.
    if (!_completed || _restartQueued)
        return;
    _restartQueued = true;
    QMetaObject::invokeMethod(
        this,
        [this] {
            _restartQueued = false;
            start();
        },
        Qt::QueuedConnection);
}

void MediaPreviewState::start()
{
    if (_shownKey && *_shownKey == _cacheKey && _shownUrl == _url && _shownLoader == _loader)
        return;
    release();
    const bool hadPicture = _bytes || _failed;
    _bytes.reset();
    _failed = false;
    _shownKey = _cacheKey;
    _shownUrl = _url;
    _shownLoader = _loader;
    if (!_cacheKey.isEmpty()) {
        _bytes = MediaThumbs::instance().cached(_cacheKey);
        if (!_bytes && _url.isEmpty() && _loader) {
            // Asked once the preview has stayed a moment: the cards a
            // scroll carries past ask for nothing. release() and a new key
            // move the generation on.
            QTimer::singleShot(kSettleMs, this, [this, generation = _generation] {
                if (generation == _generation && _shownLoader)
                    load(_shownLoader, _generation);
            });
        }
    }
    if (_bytes || hadPicture)
        emit bytesChanged();
}

QCoro::Task<> MediaPreviewState::load(QPointer<PreviewLoader> loader, quint64 generation)
{
    QPointer<MediaPreviewState> self(this);
    const QString key = _shownKey.value_or(_cacheKey);
    std::optional<QByteArray> bytes;
    try {
        auto loading = loader->loadPreview(key);
        bytes = co_await std::move(loading);
    } catch (...) {
        bytes.reset();
    }
    if (!self || generation != _generation)
        co_return;
    _bytes = bytes;
    _failed = !bytes;
    emit bytesChanged();
}

} // namespace zelvo
