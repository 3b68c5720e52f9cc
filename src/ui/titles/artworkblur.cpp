/*
 * Downloads a picture, decodes and blurs it on worker threads and paints the result over the item.
 * A new source, decode width or sigma starts again at _fetch(), while a new item size only goes
 * back to _blur() with the picture already decoded. The members are touched on the item's own
 * thread; the workers get their input as arguments and hand back an image through a watcher.
 * _generation ties each result to the fetch it belongs to, so a late one is dropped.
 */
#include "ui/titles/artworkblur.h"

#include <QBuffer>
#include <QFutureWatcher>
#include <QImageReader>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPainter>
#include <QQmlEngine>
#include <QtConcurrent>

#include <cmath>
#include <vector>

namespace zelvo {

namespace {

// Weights of a Gaussian cut off at three sigma on each side: sigma 2 gives radius 6 and 13
// weights, and a tiny sigma still gets radius 1. Sigma must be above zero, as it is divided by.
std::vector<float> kernel(double sigma)
{
    const int radius = std::max(1, int(std::ceil(sigma * 3)));
    std::vector<float> weights(size_t(2 * radius + 1));
    double sum = 0;
    for (int i = -radius; i <= radius; ++i) {
        const double w = std::exp(-(i * i) / (2 * sigma * sigma));
        weights[size_t(i + radius)] = float(w);
        sum += w;
    }
    // The cut-off tails and the sampling keep the raw sum from being exact. Scaled to a sum of 1,
    // the weights leave a flat area's colour and brightness as they were.
    for (float &w : weights)
        w = float(w / sum);
    return weights;
}

// One pass along rows (horizontal) or columns, from `in` into `out`.
void pass(const QImage &in, QImage &out, const std::vector<float> &weights, bool horizontal)
{
    const int radius = int(weights.size() / 2);
    const int w = in.width(), h = in.height();
    const int lines = horizontal ? h : w, length = horizontal ? w : h;
    for (int line = 0; line < lines; ++line) {
        for (int at = 0; at < length; ++at) {
            float acc[4] = {0, 0, 0, 0};
            for (int k = -radius; k <= radius; ++k) {
                // In a line of 5 pixels, at 1 with k -3 gives -2, which becomes 0, and at 4 with k
                // 2 gives 6, which becomes 4.
                const int p = std::clamp(at + k, 0, length - 1);
                const QRgb c = horizontal ? reinterpret_cast<const QRgb *>(in.constScanLine(line))[p]
                                          : reinterpret_cast<const QRgb *>(in.constScanLine(p))[line];
                const float weight = weights[size_t(k + radius)];
                // The four channels can be averaged alike because the pixels are premultiplied: a
                // transparent pixel adds no colour of its own.
                acc[0] += weight * float(qRed(c));
                acc[1] += weight * float(qGreen(c));
                acc[2] += weight * float(qBlue(c));
                acc[3] += weight * float(qAlpha(c));
            }
            // Adding 0.5 rounds to nearest, where the plain conversion would cut down and darken
            // the picture with each pass.
            const QRgb value = qRgba(int(acc[0] + 0.5f), int(acc[1] + 0.5f), int(acc[2] + 0.5f), int(acc[3] + 0.5f));
            if (horizontal)
                reinterpret_cast<QRgb *>(out.scanLine(line))[at] = value;
            else
                reinterpret_cast<QRgb *>(out.scanLine(at))[line] = value;
        }
    }
}

QImage decode(const QByteArray &bytes, int width)
{
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    // Asked before reading, since the scaled size must be set before the decode. A 1000x1500
    // picture at width 160 is read as 160x240. When the size is not known beforehand, the picture
    // is decoded at its full size.
    const QSize size = reader.size();
    // Decoded no wider than asked, never enlarged.
    if (size.isValid() && width > 0 && size.width() > width)
        reader.setScaledSize(QSize(width, std::max(1, qRound(size.height() * double(width) / size.width()))));
    // Bytes that are no readable picture give a null image, at which _blur() stops.
    return reader.read();
}

} // namespace

QImage gaussianBlur(const QImage &image, double sigma)
{
    QImage in = image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    if (in.isNull() || sigma <= 0)
        return in;
    // A Gaussian splits into a row pass and a column pass: with 13 weights that is 26 reads a
    // pixel instead of 169. The second pass must read the first one's output, so each writes to
    // its own image.
    const std::vector<float> weights = kernel(sigma);
    QImage across(in.size(), QImage::Format_ARGB32_Premultiplied);
    pass(in, across, weights, true);
    QImage out(in.size(), QImage::Format_ARGB32_Premultiplied);
    pass(across, out, weights, false);
    return out;
}

ArtworkBlur::ArtworkBlur(QQuickItem *parent) : QQuickPaintedItem(parent)
{
    setAntialiasing(false);
}

ArtworkBlur::~ArtworkBlur()
{
    // abort() makes the reply emit finished(); the handler in _fetch() then schedules its deletion
    // and stops at the error.
    if (_reply)
        _reply->abort();
}

void ArtworkBlur::setSource(const QUrl &source)
{
    if (source == _source)
        return;
    _source = source;
    Q_EMIT sourceChanged();
    // While QML is still setting the initial properties nothing is fetched; componentComplete()
    // then makes one request with all of them.
    if (isComponentComplete())
        _fetch();
}

void ArtworkBlur::setDecodeWidth(int width)
{
    if (width == _decodeWidth)
        return;
    _decodeWidth = width;
    Q_EMIT sourceChanged();
    if (isComponentComplete())
        _fetch();
}

void ArtworkBlur::setSigma(double sigma)
{
    if (qFuzzyCompare(sigma, _sigma))
        return;
    _sigma = sigma;
    Q_EMIT sourceChanged();
    if (isComponentComplete())
        _fetch();
}

void ArtworkBlur::componentComplete()
{
    QQuickPaintedItem::componentComplete();
    _fetch();
}

void ArtworkBlur::_fetch()
{
    // Raised before the abort below, whose finished() runs the old handler at once: it has to see
    // that its generation is over.
    const quint64 generation = ++_generation;
    if (_reply)
        _reply->abort();
    _decoded = QImage();
    if (!_blurred.isNull()) {
        _blurred = QImage();
        Q_EMIT readyChanged();
        update();
    }
    const QString scheme = _source.scheme().toLower();
    QQmlEngine *engine = qmlEngine(this);
    // Only web addresses: the manager would follow file: too.
    if (!engine || (scheme != QLatin1String("http") && scheme != QLatin1String("https")))
        return;
    QNetworkReply *reply = engine->networkAccessManager()->get(QNetworkRequest(_source));
    _reply = reply;
    const int width = _decodeWidth;
    connect(reply, &QNetworkReply::finished, this, [this, reply, generation, width] {
        reply->deleteLater();
        // Covers both an aborted or failed request and one that finished after a newer fetch had
        // begun.
        if (generation != _generation || reply->error() != QNetworkReply::NoError)
            return;
        const QByteArray bytes = reply->readAll();
        auto *watcher = new QFutureWatcher<QImage>(this);
        connect(watcher, &QFutureWatcher<QImage>::finished, this, [this, watcher, generation] {
            watcher->deleteLater();
            if (generation != _generation)
                return;
            _decoded = watcher->result();
            _blur();
        });
        watcher->setFuture(QtConcurrent::run(decode, bytes, width));
    });
}

// The painter enlarges the picture, and the blur with it, so the sigma is divided by that scale. A
// 160x90 picture on a 1600x900 item is scaled by 10, and sigma 18 becomes 1.8. An empty size gives
// 0, which _blur() takes as nothing to do.
double ArtworkBlur::sourceSigma(double sigma, QSizeF picture, QSizeF item)
{
    if (picture.isEmpty() || item.isEmpty())
        return 0;
    const double cover = std::max(item.width() / picture.width(), item.height() / picture.height());
    return sigma / cover;
}

void ArtworkBlur::geometryChange(const QRectF &newGeometry, const QRectF &oldGeometry)
{
    QQuickPaintedItem::geometryChange(newGeometry, oldGeometry);
    if (newGeometry.size() != oldGeometry.size())
        _blur();
}

// One blur at a time; a size change meanwhile blurs again when it is done.
void ArtworkBlur::_blur()
{
    const double sigma = sourceSigma(_sigma, _decoded.size(), size());
    if (_decoded.isNull() || sigma <= 0 || _blurring)
        return;
    // Small size changes keep the present blur: one made with 1.8 is redone only when the new
    // sigma is at least 0.09 away. Painting still scales it to the new size.
    if (!_blurred.isNull() && std::abs(sigma - _blurredSigma) < 0.05 * _blurredSigma)
        return;
    _blurring = true;
    const quint64 generation = _generation;
    auto *watcher = new QFutureWatcher<QImage>(this);
    connect(watcher, &QFutureWatcher<QImage>::finished, this, [this, watcher, generation, sigma] {
        watcher->deleteLater();
        // The order matters: the flag is cleared first or _blur() would return at once, and
        // _take() records the sigma that lets _blur() stop when nothing changed. If a new picture
        // was decoded meanwhile, the old result is dropped and this call blurs the new one.
        _blurring = false;
        _take(watcher->result(), generation, sigma);
        _blur();
    });
    watcher->setFuture(QtConcurrent::run(gaussianBlur, _decoded, sigma));
}

void ArtworkBlur::_take(QImage blurred, quint64 generation, double sigma)
{
    if (generation != _generation || blurred.isNull())
        return;
    _blurred = std::move(blurred);
    _blurredSigma = sigma;
    Q_EMIT readyChanged();
    update();
}

void ArtworkBlur::paint(QPainter *painter)
{
    if (_blurred.isNull() || width() <= 0 || height() <= 0)
        return;
    // Scaled to cover the item, centred, the overflow cut off.
    const QSizeF picture = _blurred.size();
    // The larger ratio leaves no gap: a 160x90 picture in a 200x200 item is scaled by 2.22 to
    // about 356x200 and starts at x -78.
    const double scale = std::max(width() / picture.width(), height() / picture.height());
    const QSizeF shown = picture * scale;
    const QRectF target((width() - shown.width()) / 2, (height() - shown.height()) / 2, shown.width(), shown.height());
    painter->setRenderHint(QPainter::SmoothPixmapTransform);
    painter->drawImage(target, _blurred);
}

} // namespace zelvo
