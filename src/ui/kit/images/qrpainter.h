#pragma once

#include <QColor>
#include <QImage>
#include <QQuickPaintedItem>
#include <QString>
#include <QtQml/qqmlregistration.h>

namespace zelvo {

// The modules of a QR code (level M, the smallest version that holds the
// text, segments and mask as the generator chooses), one pixel each, dark
// as black on white; a null image when the text cannot be encoded.
QImage encodeQrModules(const QString &text);

// Draws a QR code's modules over its whole square, dark ones only: each
// half a pixel larger than its cell so that neighbours overlap and no
// hairline seams show, without anti-aliasing. Repaints only when the code
// or the colour changes.
class QrPainter : public QQuickPaintedItem {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString text READ text WRITE setText NOTIFY textChanged)
    Q_PROPERTY(QColor darkColor READ darkColor WRITE setDarkColor NOTIFY darkColorChanged)
    // Modules per row; 0 without a code.
    Q_PROPERTY(int modules READ modules NOTIFY textChanged)
public:
    explicit QrPainter(QQuickItem *parent = nullptr);

    QString text() const { return _text; }
    void setText(const QString &text);
    QColor darkColor() const { return _dark; }
    void setDarkColor(const QColor &color);
    int modules() const { return _modules.width(); }

    void paint(QPainter *painter) override;

Q_SIGNALS:
    void textChanged();
    void darkColorChanged();

private:
    QString _text;
    QImage _modules;
    QColor _dark = Qt::black;
};

} // namespace zelvo
