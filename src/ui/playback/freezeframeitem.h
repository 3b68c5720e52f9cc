#pragma once

#include <QByteArray>
#include <QImage>
#include <QQuickPaintedItem>
#include <QtQml/qqmlregistration.h>

namespace zelvo {

// The still a two-slot player keeps of the old picture while a sequential
// switch closes one stream and opens the next. The player screen lays it
// over its video as the aspect places the picture; a multiview tile shows
// it whole.
class FreezeFrameItem : public QQuickPaintedItem {
    Q_OBJECT
    QML_ELEMENT
    // JPEG bytes; empty for none.
    Q_PROPERTY(QByteArray jpeg READ jpeg WRITE setJpeg NOTIFY jpegChanged)
    Q_PROPERTY(bool hasPicture READ hasPicture NOTIFY jpegChanged)
    Q_PROPERTY(Fit fit READ fit WRITE setFit NOTIFY fitChanged)
public:
    // whole: inside the item, bars around; cover: fills it, edges cut;
    // stretch: distorted to the item.
    enum class Fit { whole, cover, stretch };
    Q_ENUM(Fit)

    explicit FreezeFrameItem(QQuickItem *parent = nullptr);

    QByteArray jpeg() const { return _jpeg; }
    void setJpeg(const QByteArray &jpeg);
    bool hasPicture() const { return !_image.isNull(); }
    Fit fit() const { return _fit; }
    void setFit(Fit fit);
    // Where the picture lands inside an item of that size (it may reach
    // past the item when it covers it).
    static QRectF fitted(QSize picture, QSizeF box, Fit fit = Fit::whole);

    void paint(QPainter *painter) override;

signals:
    void jpegChanged();
    void fitChanged();

private:
    QByteArray _jpeg;
    QImage _image;
    Fit _fit = Fit::whole;
};

} // namespace zelvo
