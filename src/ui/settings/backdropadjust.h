#pragma once

#include "data/settings/backdropframe.h"

#include <QCoroTask>
#include <QObject>
#include <QPointF>
#include <QPointer>
#include <QQuickItem>
#include <QSizeF>
#include <QString>
#include <QTimer>
#include <QtQml/qqmlregistration.h>

namespace zelvo {

// The working framing of the background picture on its framing screen:
// starts as the stored one, follows every gesture and control, and is
// stored only by save(). Points and sizes are the preview's, in logical
// pixels; the geometry is that of BackdropLayout::pictureRect.
class BackdropAdjust : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString path READ path WRITE setPath NOTIFY pathChanged)
    Q_PROPERTY(double frameX READ frameX NOTIFY frameChanged)
    Q_PROPERTY(double frameY READ frameY NOTIFY frameChanged)
    Q_PROPERTY(double frameZoom READ frameZoom NOTIFY frameChanged)
    // -1 while the dim is automatic.
    Q_PROPERTY(double frameDim READ frameDim NOTIFY frameChanged)
    // The picture's own size; empty until read, or when it cannot be.
    Q_PROPERTY(QSizeF imageSize READ imageSize NOTIFY imageSizeChanged)
    Q_PROPERTY(bool panelShown READ panelShown NOTIFY panelShownChanged)
    // For the palette's automatic dim.
    Q_PROPERTY(bool dark READ dark WRITE setDark NOTIFY darkChanged)
    // The darkness slider's value: the dim, or the automatic one.
    Q_PROPERTY(double dimValue READ dimValue NOTIFY frameChanged)
public:
    static constexpr double kWheelDown = 0.93;
    static constexpr double kWheelUp = 1.07;

    explicit BackdropAdjust(QObject *parent = nullptr);

    // The size of the picture at zoom 1: covering the view.
    static QSizeF drawn(const QSizeF &view, const QSizeF &picture);
    // The frame zoomed to target (clamped to 1..4) so that the picture
    // point under p stays there, as far as the edges allow.
    static BackdropFrame zoomAt(const BackdropFrame &frame, QPointF p, const QSizeF &view,
                                const QSizeF &picture, double target);
    // The frame moved so that the picture follows a pointer movement d.
    static BackdropFrame moved(const BackdropFrame &frame, QPointF d, const QSizeF &view,
                               const QSizeF &picture);

    QString path() const { return _path; }
    void setPath(const QString &path);
    BackdropFrame frame() const { return _frame; }
    double frameX() const { return _frame.x; }
    double frameY() const { return _frame.y; }
    double frameZoom() const { return _frame.zoom; }
    double frameDim() const { return _frame.dim.value_or(-1); }
    QSizeF imageSize() const { return _imageSize; }
    bool panelShown() const { return _panelShown; }
    bool dark() const { return _dark; }
    void setDark(bool dark);
    double dimValue() const;

    Q_INVOKABLE void zoomTo(QPointF p, QSizeF view, double target);
    Q_INVOKABLE void move(QPointF d, QSizeF view);
    // A tap toggles the panel once no second tap follows within the
    // double-click interval; a double tap zooms at its point instead: to 1
    // above 1.05, else to 2.
    Q_INVOKABLE void tap();
    Q_INVOKABLE void doubleTap(QPointF p, QSizeF view);
    // Scale gestures: at the start the zoom is remembered; each update
    // with two or more pointers zooms at the focal point to that zoom times
    // scale, and every update moves by the focal point's movement.
    Q_INVOKABLE void scaleStart(QPointF focal);
    Q_INVOKABLE void scaleUpdate(QPointF focal, double scale, int pointers, QSizeF view);
    // scrollsDown: the wheel turned towards the user.
    Q_INVOKABLE void wheel(QPointF p, QSizeF view, bool scrollsDown);
    Q_INVOKABLE void setDim(double dim);
    Q_INVOKABLE void reset();
    // Stores the working frame (the four keys together) and drops the
    // pictures owner's window decoded; false without settings.
    Q_INVOKABLE bool save(QQuickItem *owner = nullptr);

Q_SIGNALS:
    void pathChanged();
    void frameChanged();
    void imageSizeChanged();
    void panelShownChanged();
    void darkChanged();

private:
    void _setFrame(const BackdropFrame &frame);
    QCoro::Task<void> _readSize(QString path);

    QString _path;
    BackdropFrame _frame;
    QSizeF _imageSize;
    bool _panelShown = true;
    bool _dark = true;
    double _startZoom = 1;
    QPointF _lastFocal;
    QTimer _tapTimer;
    int _generation = 0;
};

} // namespace zelvo
