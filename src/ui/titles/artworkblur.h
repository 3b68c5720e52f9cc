#pragma once

#include <QImage>
#include <QPointer>
#include <QQuickPaintedItem>
#include <QUrl>
#include <QtQml/qqmlregistration.h>

class QNetworkReply;

namespace zelvo {

// A Gaussian blur of the same sigma in both directions, edges clamped (the
// pixels past an edge repeat the edge pixel). Premultiplied ARGB out.
QImage gaussianBlur(const QImage &image, double sigma);

// A title's artwork decoded at a small width and drawn blurred, scaled to
// cover the item; `sigma` is in logical pixels of the item, as the blur of
// the drawn picture. Qt Quick 6.4 has no blur effect without shader tools,
// so the small picture is blurred in a worker (by sigma over the cover
// scale) and painted. It comes through the engine's network manager, and
// so through its cache.
class ArtworkBlur : public QQuickPaintedItem {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QUrl source READ source WRITE setSource NOTIFY sourceChanged)
    Q_PROPERTY(int decodeWidth READ decodeWidth WRITE setDecodeWidth NOTIFY sourceChanged)
    Q_PROPERTY(double sigma READ sigma WRITE setSigma NOTIFY sourceChanged)
    // True once a blurred picture is shown.
    Q_PROPERTY(bool ready READ ready NOTIFY readyChanged)
public:
    explicit ArtworkBlur(QQuickItem *parent = nullptr);
    ~ArtworkBlur() override;

    QUrl source() const { return _source; }
    void setSource(const QUrl &source);
    int decodeWidth() const { return _decodeWidth; }
    void setDecodeWidth(int width);
    double sigma() const { return _sigma; }
    void setSigma(double sigma);
    bool ready() const { return !_blurred.isNull(); }

    void paint(QPainter *painter) override;

    // The blur radius on the decoded picture for the item's size.
    static double sourceSigma(double sigma, QSizeF picture, QSizeF item);

Q_SIGNALS:
    void sourceChanged();
    void readyChanged();

protected:
    void componentComplete() override;
    void geometryChange(const QRectF &newGeometry, const QRectF &oldGeometry) override;

private:
    void _fetch();
    void _blur();
    void _take(QImage blurred, quint64 generation, double sigma);

    QUrl _source;
    int _decodeWidth = 160;
    double _sigma = 18;
    QImage _decoded;
    QImage _blurred;
    double _blurredSigma = 0;
    bool _blurring = false;
    quint64 _generation = 0;
    QPointer<QNetworkReply> _reply;
};

} // namespace zelvo
