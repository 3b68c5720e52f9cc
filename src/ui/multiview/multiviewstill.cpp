/*
 * Decodes a JPEG when its bytes change and paints it centred at its own aspect ratio; bytes that
 * cannot be decoded leave a null image, which paints nothing.
 */
#include "ui/multiview/multiviewstill.h"

#include <QPainter>

namespace zelvo {

MultiviewStill::MultiviewStill(QQuickItem *parent)
    : QQuickPaintedItem(parent)
{
}

void MultiviewStill::setJpeg(const QByteArray &jpeg)
{
    if (jpeg == _jpeg)
        return;
    _jpeg = jpeg;
    _image = jpeg.isEmpty() ? QImage() : QImage::fromData(jpeg, "JPEG");
    emit jpegChanged();
    update();
}

QRectF MultiviewStill::fitted(QSize picture, QSizeF box)
{
    if (picture.isEmpty() || box.isEmpty())
        return {};
    // A 1600x900 picture in an 800x600 box scales to 800x450 and starts at y = 75.
    const QSizeF scaled = QSizeF(picture).scaled(box, Qt::KeepAspectRatio);
    return QRectF(QPointF((box.width() - scaled.width()) / 2, (box.height() - scaled.height()) / 2), scaled);
}

void MultiviewStill::paint(QPainter *painter)
{
    if (_image.isNull())
        return;
    painter->setRenderHint(QPainter::SmoothPixmapTransform, false);
    painter->drawImage(fitted(_image.size(), size()), _image);
}

} // namespace zelvo
