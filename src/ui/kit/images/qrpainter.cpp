/*
 * Turns text into a grey image of one pixel per module and paints its dark pixels as squares.
 * setText() encodes and keeps the image, and paint() only reads it, so a new size or colour
 * encodes nothing again. Text that cannot be encoded leaves an empty image, which paints nothing.
 */
#include "ui/kit/images/qrpainter.h"

#include <QPainter>

#include <qrencode.h>

#include <memory>

namespace zelvo {

QImage encodeQrModules(const QString &text)
{
    const QByteArray bytes = text.toUtf8();
    // Version 0: the smallest that holds the text; the 8-bit hint lets the
    // generator pick numeric and alphanumeric segments where they fit.
    const std::unique_ptr<QRcode, decltype(&QRcode_free)> code(
        QRcode_encodeString(bytes.constData(), 0, QR_ECLEVEL_M, QR_MODE_8, 1), &QRcode_free);
    if (!code)
        return {};
    const int n = code->width;
    QImage image(n, n, QImage::Format_Grayscale8);
    for (int i = 0; i < n; ++i) {
        // Fetched for each row because image rows may be padded, while the encoder's bytes are
        // packed n to a row.
        uchar *line = image.scanLine(i);
        for (int j = 0; j < n; ++j)
            line[j] = (code->data[i * n + j] & 1) ? 0 : 255;
    }
    return image;
}

QrPainter::QrPainter(QQuickItem *parent)
    : QQuickPaintedItem(parent)
{
    setAntialiasing(false);
}

void QrPainter::setText(const QString &text)
{
    if (text == _text)
        return;
    _text = text;
    const QImage modules = text.isEmpty() ? QImage() : encodeQrModules(text);
    // Two texts can give equal modules, for instance two that both fail to encode; the text still
    // notifies, but no repaint is needed.
    const bool same = modules == _modules;
    _modules = modules;
    Q_EMIT textChanged();
    if (!same)
        update();
}

void QrPainter::setDarkColor(const QColor &color)
{
    if (color == _dark)
        return;
    _dark = color;
    Q_EMIT darkColorChanged();
    update();
}

void QrPainter::paint(QPainter *painter)
{
    const int n = _modules.width();
    if (n == 0)
        return;
    painter->setRenderHint(QPainter::Antialiasing, false);
    // The shorter side sets the module size: 21 modules in 210 x 300 are 10 units each, drawn from
    // the top left.
    const qreal size = qMin(width(), height()) / n;
    for (int i = 0; i < n; ++i) {
        const uchar *line = _modules.constScanLine(i);
        for (int j = 0; j < n; ++j) {
            // The extra half unit overlaps the next module, so fractional sizes show no hairlines
            // between dark neighbours.
            if (line[j] == 0)
                painter->fillRect(QRectF(j * size, i * size, size + 0.5, size + 0.5), _dark);
        }
    }
}

} // namespace zelvo
