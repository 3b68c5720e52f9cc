/*
 * Keeps a working frame of alignment, zoom and dim while the user adjusts the background picture.
 * Gestures go through zoomAt() or moved(), which compute a new frame from the view and picture
 * sizes, and _setFrame() signals only real changes. The picture's size is read in the background
 * after setPath(); until it arrives the view's own size stands in. save() writes the frame to the
 * store.
 */
#include "ui/settings/backdropadjust.h"

#include "ui/kit/images/backdroplayout.h"
#include "ui/kit/settingssource.h"
#include "data/settings/settingsstore.h"

#include <QCoroFuture>
#include <QFuture>
#include <QGuiApplication>
#include <QImageIOHandler>
#include <QImageReader>
#include <QQuickItem>
#include <QQuickWindow>
#include <QStyleHints>
#include <QtConcurrent>
#include <algorithm>
#include <cmath>

namespace zelvo {

namespace {

// Only the header is read. The preview turns pictures by their EXIF
// orientation, so the size is turned the same way.
QSizeF headerSize(const QString &path)
{
    QImageReader reader(path);
    const QSize size = reader.size();
    if (!size.isValid() || size.isEmpty())
        return {};
    if (reader.transformation() & QImageIOHandler::TransformationRotate90)
        return QSizeF(size.height(), size.width());
    return QSizeF(size);
}

// The alignment on one axis that keeps the picture point under p: view
// length v, covering length d, zoom z0 before and z1 after.
double keepPoint(double a, double v, double d, double p, double z0, double z1)
{
    // The slack on this axis, negative when the picture is longer than the view. Under one pixel
    // there is nothing to align and the division below would blow up, so the answer is the centre.
    const double e = v - z1 * d;
    if (std::abs(e) < 1)
        return 0;
    const double oldEdge = (a + 1) / 2 * (v - z0 * d);
    // The share of the picture's length that lies under p; the new edge puts the same share back
    // there. With a 0, v and d 100, p 25 and zoom 1 to 2, the share is 0.25, the new edge 25 - 50
    // = -25, and the alignment -50 / -100 - 1 = -0.5.
    const double share = (p - oldEdge) / (z0 * d);
    const double newEdge = p - share * z1 * d;
    return newEdge * 2 / e - 1;
}

double movedBy(double a, double v, double d, double z, double delta)
{
    const double e = v - z * d;
    // The edge sits at (a + 1) / 2 * e, so moving it by delta changes a by 2 * delta / e. With v
    // and d 100 and zoom 2, e is -100, and a move of 10 pixels lowers a by 0.2.
    return std::abs(e) < 1 ? a : a + delta * 2 / e;
}

} // namespace

BackdropAdjust::BackdropAdjust(QObject *parent)
    : QObject(parent)
{
    if (SettingsStore *settings = appSettingsStore())
        _frame = settings->backdropFrame();
    _tapTimer.setSingleShot(true);
    _tapTimer.setInterval(QGuiApplication::styleHints()->mouseDoubleClickInterval());
    connect(&_tapTimer, &QTimer::timeout, this, [this] {
        _panelShown = !_panelShown;
        Q_EMIT panelShownChanged();
    });
}

QSizeF BackdropAdjust::drawn(const QSizeF &view, const QSizeF &picture)
{
    const QSizeF source = picture.isEmpty() ? view : picture;
    if (source.isEmpty())
        return {};
    // The larger ratio covers the view on both axes: a 1000x1000 picture in a 1600x900 view has
    // 1.6 and 0.9, and becomes 1600x1600.
    const double scale = std::max(view.width() / source.width(), view.height() / source.height());
    return source * scale;
}

BackdropFrame BackdropAdjust::zoomAt(const BackdropFrame &frame, QPointF p, const QSizeF &view,
                                     const QSizeF &picture, double target)
{
    const QSizeF d = drawn(view, picture);
    // std::clamp lets NaN through, so it is turned away here.
    if (d.isEmpty() || std::isnan(target))
        return frame;
    const double z1 = std::clamp(target, 1.0, 4.0);
    const double z0 = frame.zoom;
    const double x = keepPoint(frame.x, view.width(), d.width(), p.x(), z0, z1);
    const double y = keepPoint(frame.y, view.height(), d.height(), p.y(), z0, z1);
    return frame.copyWith(x, y, z1);
}

BackdropFrame BackdropAdjust::moved(const BackdropFrame &frame, QPointF delta, const QSizeF &view,
                                    const QSizeF &picture)
{
    const QSizeF d = drawn(view, picture);
    if (d.isEmpty())
        return frame;
    return frame.copyWith(movedBy(frame.x, view.width(), d.width(), frame.zoom, delta.x()),
                          movedBy(frame.y, view.height(), d.height(), frame.zoom, delta.y()));
}

void BackdropAdjust::setPath(const QString &path)
{
    if (path == _path)
        return;
    _path = path;
    Q_EMIT pathChanged();
    if (_imageSize.isValid()) {
        _imageSize = QSizeF();
        Q_EMIT imageSizeChanged();
    }
    _readSize(path);
}

QCoro::Task<void> BackdropAdjust::_readSize(QString path)
{
    // Raised even for an empty path, so that a read still under way for the former path is dropped
    // when it returns.
    const int generation = ++_generation;
    QPointer<BackdropAdjust> self = this;
    if (path.isEmpty())
        co_return;
    QFuture<QSizeF> reading = QtConcurrent::run(&headerSize, path);
    const QSizeF size = co_await reading;
    // self is tested first: after destruction the member _generation must not be read.
    if (!self || generation != _generation)
        co_return;
    _imageSize = size;
    Q_EMIT imageSizeChanged();
}

void BackdropAdjust::setDark(bool dark)
{
    if (dark == _dark)
        return;
    _dark = dark;
    Q_EMIT darkChanged();
    // dimValue depends on the palette too, but its notify signal is frameChanged.
    Q_EMIT frameChanged();
}

double BackdropAdjust::dimValue() const
{
    return BackdropLayout::dimOpacity(_frame.dim, _dark);
}

void BackdropAdjust::_setFrame(const BackdropFrame &frame)
{
    if (frame == _frame)
        return;
    _frame = frame;
    Q_EMIT frameChanged();
}

void BackdropAdjust::zoomTo(QPointF p, QSizeF view, double target)
{
    _setFrame(zoomAt(_frame, p, view, _imageSize, target));
}

void BackdropAdjust::move(QPointF d, QSizeF view)
{
    _setFrame(moved(_frame, d, view, _imageSize));
}

void BackdropAdjust::tap()
{
    _tapTimer.start();
}

void BackdropAdjust::doubleTap(QPointF p, QSizeF view)
{
    // The first tap of the pair does not toggle the panel.
    _tapTimer.stop();
    zoomTo(p, view, _frame.zoom > 1.05 ? 1 : 2);
}

void BackdropAdjust::scaleStart(QPointF focal)
{
    _startZoom = _frame.zoom;
    _lastFocal = focal;
}

void BackdropAdjust::scaleUpdate(QPointF focal, double scale, int pointers, QSizeF view)
{
    // scale counts from the start of the gesture, so it multiplies the remembered zoom: from 1.5,
    // scales of 1.2 and then 1.4 give 1.8 and 2.1, without compounding.
    if (pointers >= 2)
        zoomTo(focal, view, _startZoom * scale);
    move(focal - _lastFocal, view);
    _lastFocal = focal;
}

void BackdropAdjust::wheel(QPointF p, QSizeF view, bool scrollsDown)
{
    zoomTo(p, view, _frame.zoom * (scrollsDown ? kWheelDown : kWheelUp));
}

void BackdropAdjust::setDim(double dim)
{
    if (std::isnan(dim))
        return;
    _setFrame(_frame.copyWith({}, {}, {}, std::clamp(dim, BackdropLayout::kMinDim, BackdropLayout::kMaxDim)));
}

void BackdropAdjust::reset()
{
    _setFrame(BackdropFrame());
}

bool BackdropAdjust::save(QQuickItem *owner)
{
    SettingsStore *settings = appSettingsStore();
    if (!settings)
        return false;
    settings->setBackdropFrame(_frame);
    // Every backdrop decodes the picture afresh for the new framing.
    if (owner && owner->window())
        owner->window()->releaseResources();
    return true;
}

} // namespace zelvo
