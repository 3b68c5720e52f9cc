/*
 * Decodes a JPEG when its bytes change and paints it into the item by the chosen fit; without a
 * decodable picture nothing is painted. A new fit only repaints the image already decoded.
 */
#include "ui/playback/freezeframeitem.h"

#include <QPainter>

namespace zelvo {

FreezeFrameItem::FreezeFrameItem(QQuickItem *parent)
    : QQuickPaintedItem(parent)
{
}

void FreezeFrameItem::setJpeg(const QByteArray &jpeg)
{
    if (jpeg == _jpeg)
        return;
    _jpeg = jpeg;
    _image = jpeg.isEmpty() ? QImage() : QImage::fromData(jpeg, "JPEG");
    emit jpegChanged();
    update();
}

void FreezeFrameItem::setFit(Fit fit)
{
    if (fit == _fit)
        return;
    _fit = fit;
    emit fitChanged();
    update();
}

QRectF FreezeFrameItem::fitted(QSize picture, QSizeF box, Fit fit)
{
    if (picture.isEmpty() || box.isEmpty())
        return {};
    if (fit == Fit::stretch)
        return QRectF(QPointF(0, 0), box);
    // For a 1600x900 picture in an 800x600 box, whole gives 800x450 at y = 75. Cover gives about
    // 1067x600 at x = -133, the negative offset splitting the overhang evenly.
    const QSizeF scaled
        = QSizeF(picture).scaled(box, fit == Fit::cover ? Qt::KeepAspectRatioByExpanding : Qt::KeepAspectRatio);
    return QRectF(QPointF((box.width() - scaled.width()) / 2, (box.height() - scaled.height()) / 2), scaled);
}

void FreezeFrameItem::paint(QPainter *painter)
{
    if (_image.isNull())
        return;
    painter->setRenderHint(QPainter::SmoothPixmapTransform, false);
    painter->drawImage(fitted(_image.size(), size(), _fit), _image);
}

} // namespace zelvo
