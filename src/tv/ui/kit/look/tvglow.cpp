#include "tv/ui/kit/look/tvglow.h"

#include <QHash>
#include <QMutex>
#include <QPainter>
#include <QPainterPath>
#include <QQmlEngine>
#include <QQuickImageProvider>
#include <cmath>

namespace zelvo {

namespace {

const QString kProvider = QStringLiteral("tvglow");

// One pass of a running box average over the alpha channel, along rows
// (horizontal) or columns.
void boxBlur(QImage &image, int radius, bool horizontal)
{
    const int w = image.width();
    const int h = image.height();
    const int lines = horizontal ? h : w;
    const int length = horizontal ? w : h;
    std::vector<int> line(length);
    for (int l = 0; l < lines; ++l) {
        auto at = [&](int i) -> uchar & {
            const int x = horizontal ? i : l;
            const int y = horizontal ? l : i;
            return image.scanLine(y)[x];
        };
        for (int i = 0; i < length; ++i)
            line[i] = at(i);
        int sum = 0;
        const int window = 2 * radius + 1;
        for (int i = -radius; i <= radius; ++i)
            sum += (i >= 0 && i < length) ? line[i] : 0;
        for (int i = 0; i < length; ++i) {
            at(i) = uchar(sum / window);
            const int out = i - radius;
            const int in = i + radius + 1;
            sum -= (out >= 0) ? line[out] : 0;
            sum += (in < length) ? line[in] : 0;
        }
    }
}

QImage drawGlow(int radius, const QColor &color)
{
    const int spread = TvGlow::kSpread;
    const int side = 2 * (spread + radius) + 2;
    QImage mask(side, side, QImage::Format_Alpha8);
    mask.fill(0);
    {
        QPainter painter(&mask);
        painter.setRenderHint(QPainter::Antialiasing);
        QPainterPath path;
        path.addRoundedRect(QRectF(spread, spread, side - 2 * spread, side - 2 * spread), radius, radius);
        painter.fillPath(path, Qt::black);
    }
    // Three box passes each way come close to a Gaussian of sigma ≈ spread / 2.
    const int box = std::max(1, int(std::lround(spread / 3.0)));
    for (int pass = 0; pass < 3; ++pass) {
        boxBlur(mask, box, true);
        boxBlur(mask, box, false);
    }
    QImage out(side, side, QImage::Format_ARGB32_Premultiplied);
    for (int y = 0; y < side; ++y) {
        const uchar *alpha = mask.constScanLine(y);
        auto *row = reinterpret_cast<QRgb *>(out.scanLine(y));
        for (int x = 0; x < side; ++x) {
            const int a = alpha[x] * color.alpha() / 255;
            row[x] = qPremultiply(qRgba(color.red(), color.green(), color.blue(), a));
        }
    }
    return out;
}

class GlowProvider : public QQuickImageProvider {
public:
    GlowProvider() : QQuickImageProvider(QQuickImageProvider::Image) {}

    // id: "<radius>/<aarrggbb>"
    QImage requestImage(const QString &id, QSize *size, const QSize &) override
    {
        const qsizetype slash = id.indexOf(QLatin1Char('/'));
        const int radius = std::clamp(id.left(slash).toInt(), 0, 200);
        const QColor color(QLatin1Char('#') + id.mid(slash + 1));
        QImage image = TvGlow::image(radius, color.isValid() ? color : QColor(Qt::black));
        if (size)
            *size = image.size();
        return image;
    }
};

} // namespace

TvGlow::TvGlow(QObject *parent) : QObject(parent) {}

TvGlow *TvGlow::create(QQmlEngine *engine, QJSEngine *)
{
    if (engine && !engine->imageProvider(kProvider))
        engine->addImageProvider(kProvider, new GlowProvider);
    return new TvGlow(engine);
}

int TvGlow::border(qreal radius)
{
    return kSpread + int(std::lround(std::max<qreal>(radius, 0)));
}

QString TvGlow::source(qreal radius, const QColor &color)
{
    return QStringLiteral("image://%1/%2/%3")
        .arg(kProvider)
        .arg(int(std::lround(std::max<qreal>(radius, 0))))
        .arg(color.name(QColor::HexArgb).mid(1)); // no '#': it would start the URL's fragment
}

QImage TvGlow::image(int radius, const QColor &color)
{
    static QMutex mutex;
    static QHash<QString, QImage> made;
    const QString key = QStringLiteral("%1/%2").arg(radius).arg(color.name(QColor::HexArgb));
    const QMutexLocker lock(&mutex);
    auto it = made.find(key);
    if (it == made.end())
        it = made.insert(key, drawGlow(radius, color));
    return *it;
}

} // namespace zelvo
