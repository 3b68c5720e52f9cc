#pragma once

#include <QByteArray>
#include <QImage>
#include <QQuickPaintedItem>
#include <QtQml/qqmlregistration.h>

namespace zelvo {

// The still a tile's player keeps of the old picture while a sequential
// switch closes one stream and opens the next, drawn whole inside the item.
class MultiviewStill : public QQuickPaintedItem {
    Q_OBJECT
    QML_ELEMENT
    // JPEG bytes; empty for none.
    Q_PROPERTY(QByteArray jpeg READ jpeg WRITE setJpeg NOTIFY jpegChanged)
    Q_PROPERTY(bool hasPicture READ hasPicture NOTIFY jpegChanged)
public:
    explicit MultiviewStill(QQuickItem *parent = nullptr);

    QByteArray jpeg() const { return _jpeg; }
    void setJpeg(const QByteArray &jpeg);
    bool hasPicture() const { return !_image.isNull(); }
    // Where the picture lands inside an item of that size.
    static QRectF fitted(QSize picture, QSizeF box);

    void paint(QPainter *painter) override;

signals:
    void jpegChanged();

private:
    QByteArray _jpeg;
    QImage _image;
};

} // namespace zelvo
