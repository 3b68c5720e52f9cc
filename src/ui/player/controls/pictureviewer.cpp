/*
 * Loads, decodes and paints the pictures of a paged viewer. loadPage creates a page entry and
 * starts a coroutine that obtains the bytes by network or load function, decodes them on a worker
 * thread and announces the result with pageChanged, on which the matching PictureItem repaints.
 * Every load carries a number from a shared counter, and a result is stored only while its page
 * entry still has that number. Entries stay until dropPage or a new picture list removes them.
 */
#include "ui/player/controls/pictureviewer.h"

#include <QBuffer>
#include <QCoroFuture>
#include <QCoroNetworkReply>
#include <QFile>
#include <QGuiApplication>
#include <QImageReader>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPainter>
#include <QScreen>
#include <QUrl>
#include <QtConcurrent>

#include <algorithm>

namespace zelvo {

// QScreen reports logical size, so it is multiplied by the pixel ratio: 1920x1080 at ratio 2 gives
// 3840x2160. Without a screen a fixed size is used.
std::function<QSize()> PictureViewer::screenPixels = [] {
    const QScreen *screen = QGuiApplication::primaryScreen();
    return screen ? screen->size() * screen->devicePixelRatio() : QSize(1920, 1080);
};

namespace {

QCoro::Task<std::optional<QByteArray>> readFile(QString path)
{
    QFile file(path);
    // The size is checked before opening, so a file above the limit is refused unread; a missing
    // file has size 0 and fails at open.
    if (file.size() > PictureViewer::kMaxBytes || !file.open(QIODevice::ReadOnly))
        co_return std::nullopt;
    co_return file.readAll();
}

} // namespace

PictureViewer::PictureViewer(QObject *parent) : QObject(parent) {}

PictureViewer::~PictureViewer() = default;

void PictureViewer::setImages(QList<ViewerImage> images, int initial)
{
    _images = std::move(images);
    // Loads still running for the old list find their entry gone, or one with a newer number, and
    // discard their result.
    _pages.clear();
    ++_generation;
    // The inner max keeps the upper bound at 0 for an empty list, since clamp needs low <= high.
    // With 3 pictures an initial index of 5 becomes 2.
    _index = std::clamp(initial, 0, std::max(0, int(_images.size()) - 1));
    emit imagesChanged();
    emit indexChanged();
}

void PictureViewer::setImageList(const QVariantList &images)
{
    _list = images;
    QList<ViewerImage> list;
    for (const QVariant &entry : images) {
        const QVariantMap map = entry.toMap();
        ViewerImage image;
        image.name = map.value(QStringLiteral("name")).toString();
        const QString url = map.value(QStringLiteral("url")).toString();
        // A mere prefix test; _fetch checks the exact scheme. When an entry has both url and file,
        // _load uses the url.
        if (url.startsWith(QLatin1String("http")))
            image.url = url;
        const QString file = map.value(QStringLiteral("file")).toString();
        if (!file.isEmpty())
            image.load = [file] { return readFile(file); };
        list << image;
    }
    // Passing the current index keeps a page chosen before the list arrived, clamped to the new
    // count.
    setImages(std::move(list), _index);
}

void PictureViewer::setIndex(int index)
{
    // Before the pictures arrive the wanted page is kept for them.
    index = count() == 0 ? std::max(0, index) : std::clamp(index, 0, count() - 1);
    if (index == _index)
        return;
    _index = index;
    emit indexChanged();
}

QString PictureViewer::counter() const
{
    return QStringLiteral("%1 / %2").arg(_index + 1).arg(count());
}

QString PictureViewer::name() const
{
    // The index may lie past the end while the list is empty, so at() needs this check.
    return _index < count() ? _images.at(_index).name : QString();
}

void PictureViewer::loadPage(int index)
{
    // An existing entry blocks a second load whether it is loading, ready or failed; dropPage has
    // to come first to try again.
    if (index < 0 || index >= count() || _pages.contains(index))
        return;
    Page &page = _pages[index];
    page.generation = ++_generation;
    _load(index, page.generation);
}

void PictureViewer::dropPage(int index)
{
    // A page built again loads again.
    _pages.remove(index);
}

QString PictureViewer::pageState(int index) const
{
    return _pages.contains(index) ? _pages.value(index).state : QStringLiteral("loading");
}

QImage PictureViewer::image(int index) const
{
    return _pages.value(index).image;
}

QCoro::Task<> PictureViewer::_load(int index, int generation)
{
    QPointer<PictureViewer> self(this);
    // Copied, because setImages can replace the list while this coroutine is suspended.
    const ViewerImage picture = _images.at(index);
    std::optional<QByteArray> bytes;
    if (picture.url)
        bytes = co_await _fetch(*picture.url);
    else if (picture.load)
        bytes = co_await picture.load();
    // During a wait the viewer may be destroyed, or the page dropped and requested again. If load
    // 5 is suspended and the page restarts as load 6, load 5 sees the other number and stops. The
    // viewer is tested first because the rest reads its members.
    if (!self || !_pages.contains(index) || _pages.value(index).generation != generation)
        co_return;
    QImage image;
    if (bytes && !bytes->isEmpty()) {
        // Read before the decoding starts, as decode runs on a worker thread and gets the size as
        // a plain value.
        const QSize screen = screenPixels();
        // Built in its own statement: a capturing lambda inside co_await is
        // destroyed twice by this compiler.
        QFuture<QImage> decoded = QtConcurrent::run(&PictureViewer::decode, *bytes, screen);
        image = co_await decoded;
    }
    if (!self || !_pages.contains(index) || _pages.value(index).generation != generation)
        co_return;
    Page &page = _pages[index];
    page.image = image;
    // Missing bytes, an empty body and undecodable data all leave a null image and end as failed.
    page.state = image.isNull() ? QStringLiteral("failed") : QStringLiteral("ready");
    emit pageChanged(index);
}

QCoro::Task<std::optional<QByteArray>> PictureViewer::_fetch(QString url)
{
    const QUrl address(url);
    if (address.scheme() != QLatin1String("http") && address.scheme() != QLatin1String("https"))
        co_return std::nullopt;
    if (!_net)
        _net = new QNetworkAccessManager(this);
    QNetworkRequest request(address);
    request.setTransferTimeout(30000);
    // No disk cache is set on this manager and none is asked for.
    request.setAttribute(QNetworkRequest::CacheSaveControlAttribute, false);
    request.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
    // The QPointer becomes null if the reply is deleted during the wait, which is checked before
    // the reply is used again.
    QPointer<QNetworkReply> reply = _net->get(request);
    co_await reply.data();
    if (!reply)
        co_return std::nullopt;
    reply->deleteLater();
    if (reply->error() != QNetworkReply::NoError || !reply->isOpen())
        co_return std::nullopt;
    // One byte more than the limit is requested, so a body of exactly kMaxBytes passes and a
    // longer one is recognised.
    const QByteArray body = reply->read(kMaxBytes + 1);
    if (body.size() > kMaxBytes)
        co_return std::nullopt;
    co_return body;
}

QImage PictureViewer::decode(const QByteArray &bytes, QSize screenPixels)
{
    QBuffer buffer;
    buffer.setData(bytes);
    if (!buffer.open(QIODevice::ReadOnly))
        return {};
    QImageReader reader(&buffer);
    reader.setAutoTransform(true);
    const QSize screen = screenPixels.isValid() ? screenPixels : QSize(1920, 1080);
    // Twice the screen in each direction leaves room for zooming in; what
    // a decoder may allocate is four times that.
    const QSize most = screen * 2;
    // Computed in 64 bits, then converted to the megabytes the reader expects: a 1920x1080 screen
    // gives 3840x2160 x 16 bytes, or 126 MB. The floor of 16 also avoids 0, which would switch the
    // limit off.
    const qint64 limit = qint64(most.width()) * most.height() * 4 * 4;
    reader.setAllocationLimit(int(std::max<qint64>(limit / (1024 * 1024), 16)));
    const QSize declared = reader.size();
    // Some decoders allocate the declared size before scaling: a picture
    // claiming far more pixels than the screen could ever show is refused.
    if (declared.isValid() && qint64(declared.width()) * declared.height() > qint64(most.width()) * most.height() * 16)
        return {};
    // Scaling while reading saves memory: with a bound of 3840x2160, a declared 8000x4000 is read
    // as 3840x1920.
    if (declared.isValid() && (declared.width() > most.width() || declared.height() > most.height()))
        reader.setScaledSize(declared.scaled(most, Qt::KeepAspectRatio));
    QImage image = reader.read();
    // Measured again because the declared size may be unknown, and the automatic transform may
    // swap the sides: 3840x2160 turned upright is 2160x3840, too high for the same bound.
    if (!image.isNull() && (image.width() > most.width() || image.height() > most.height()))
        image = image.scaled(most, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    return image;
}

PictureItem::PictureItem(QQuickItem *parent) : QQuickPaintedItem(parent) {}

void PictureItem::setViewer(PictureViewer *viewer)
{
    if (_viewer == viewer)
        return;
    // Without this, the previous viewer's pageChanged would still repaint this item.
    if (_viewer)
        disconnect(_viewer, nullptr, this, nullptr);
    _viewer = viewer;
    if (_viewer)
        connect(_viewer, &PictureViewer::pageChanged, this, [this](int index) {
            // Pages finishing elsewhere in the viewer need no repaint here.
            if (index == _index)
                update();
        });
    emit sourceChanged();
    update();
}

void PictureItem::setIndex(int index)
{
    if (_index == index)
        return;
    _index = index;
    emit sourceChanged();
    update();
}

void PictureItem::paint(QPainter *painter)
{
    if (!_viewer)
        return;
    // The image is null while the page is loading, failed or has no entry, and nothing is painted.
    const QImage image = _viewer->image(_index);
    if (image.isNull())
        return;
    // Fits the whole picture and centres it: 400x200 in a 300x300 item becomes 300x150, drawn 75
    // from the top.
    const QSizeF fitted = QSizeF(image.size()).scaled(size(), Qt::KeepAspectRatio);
    const QRectF target((width() - fitted.width()) / 2, (height() - fitted.height()) / 2, fitted.width(),
                        fitted.height());
    painter->setRenderHint(QPainter::SmoothPixmapTransform);
    painter->drawImage(target, image);
}

} // namespace zelvo
