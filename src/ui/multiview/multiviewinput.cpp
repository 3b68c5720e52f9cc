/*
 * Handles the multiview screen's input, sound, layout and controls. Up to four tiles live in fixed
 * slots, of which the first _count are in use; _audio, _maximized and _dragging refer to tiles by
 * slot index. Most actions change this state first, then call _applyAudio() or _place() to push it
 * to the players and video surfaces, and finally emit changed() so that readers fetch tiles() and
 * handles() again. Layout rectangles depend on the count, the orientation and _ratios, so these
 * must be up to date before _place() runs.
 */
#include "ui/multiview/multiviewscreen.h"

#include "core/textfold.h"
#include "data/settings/playershortcuts.h"
#include "data/settings/settingsstore.h"
#include "player/picturefit.h"
#include "player/screens/streaminforows.h"
#include "state/appstate.h"
#include "ui/kit/l10n.h"
#include "ui/multiview/multiviewgeometry.h"

#include <QQuickWindow>
#include <QVariantAnimation>

namespace zelvo {

namespace {

// Null until the application state has settings. Callers then fall back to the first layout, its
// default ratios and a hide delay of 4 seconds, and store nothing.
SettingsStore *settingsOf()
{
    AppState &state = AppState::instance();
    return state.hasSettings() ? &state.settings() : nullptr;
}

// The same sentences as the player screen's picture note.
QString _aspectNow(VideoAspect aspect)
{
    return aspectNow(*L10n::active(), aspect);
}

} // namespace

bool MultiviewScreen::dragAccepted(double dx, double dy)
{
    return multiviewDragAccepted(QPointF(0, 0), QPointF(dx, dy));
}

QSizeF MultiviewScreen::dragCard(double tileWidth)
{
    return multiviewDragCard(tileWidth);
}

QRectF MultiviewScreen::unitRect(int index) const
{
    // While a tile is maximized, every index gets the full unit rectangle, so the overlay insets
    // then count on all four edges. Otherwise an unknown index gives an empty rectangle.
    if (_maximized)
        return QRectF(0, 0, 1, 1);
    const QList<QRectF> rects = layout().rectsAt(_ratios[0], _ratios[1], _ratios[2]);
    return index >= 0 && index < rects.size() ? rects.at(index) : QRectF();
}

QRectF MultiviewScreen::overlayArea(int index, double width, double height, double pictureWidth,
                                    double pictureHeight) const
{
    const QMarginsF insets = multiviewTileInsets(unitRect(index), viewInsets());
    std::optional<QSizeF> picture;
    if (pictureWidth > 0 && pictureHeight > 0)
        picture = QSizeF(pictureWidth, pictureHeight);
    return multiviewOverlayArea(QSizeF(width, height), insets, picture);
}

// An empty size stands for no media or a stream whose size is not known yet. The index is not
// checked, so it must be a valid slot.
QSizeF MultiviewScreen::_pictureSize(int index) const
{
    const MultiviewTile &t = _tiles[index];
    const MpvPlayer *m = t.media();
    if (!m)
        return {};
    const QRectF r = multiviewTilePlacement(unitRect(index), size());
    return multiviewPictureSize(t.aspect, QSizeF(m->videoWidth(), m->videoHeight()), r.size()).value_or(QSizeF());
}

// Uses the same placement as the surfaces, so a point in the 2 px gap between tiles belongs to
// none and gives -1. While a tile is maximized, only that one can be hit.
int MultiviewScreen::tileAt(double x, double y) const
{
    const QList<QRectF> rects = layout().rectsAt(_ratios[0], _ratios[1], _ratios[2]);
    for (int i = 0; i < _count && i < rects.size(); ++i) {
        if (_maximized && *_maximized != i)
            continue;
        const QRectF r = multiviewTilePlacement(_maximized ? QRectF(0, 0, 1, 1) : rects.at(i), size());
        if (r.contains(QPointF(x, y)))
            return i;
    }
    return -1;
}

int MultiviewScreen::activeCount() const
{
    int n = 0;
    for (int i = 0; i < _count; ++i)
        n += _tiles[i].item ? 1 : 0;
    return n;
}

MvLayout MultiviewScreen::layout() const
{
    if (const SettingsStore *s = settingsOf())
        return multiviewLayoutFor(*s, _count, portrait());
    return multiviewLayouts(_count).first();
}

void MultiviewScreen::_applyAudio()
{
    // Silent tiles are set to volume 0, so at most one slot is heard. Inactive players are
    // skipped, which means this has to run again after one becomes active.
    for (int i = 0; i < 4; ++i) {
        MultiviewTile &t = _tiles[i];
        if (t.player && t.player->active())
            t.player->setVolume(i == _audio && !_muted ? _volume : 0);
    }
}

void MultiviewScreen::_refresh()
{
    _follow();
    _watchMedia();
    emit changed();
}

// The two-slot player's change signal carries slot changes and errors, not
// the stream starting, stalling or resuming: the tile listens to its active
// media player for those, so that the spinner and the error overlay follow.
void MultiviewScreen::_watchMedia()
{
    for (int i = 0; i < 4; ++i) {
        MultiviewTile &t = _tiles[i];
        MpvPlayer *m = t.media();
        // A tile still on the same media player keeps its connection; connecting again would
        // deliver each change twice. The handler takes no slot index, so the connection also stays
        // right when swap() moves the tile.
        if (t.watched == m)
            continue;
        disconnect(t.watch);
        t.watched = m;
        if (m)
            t.watch = connect(m, &MpvPlayer::stateChanged, this, &MultiviewScreen::_mediaChanged);
    }
    // Take a new baseline for all slots, so that _mediaChanged() reports only what differs from
    // this point on.
    for (int i = 0; i < 4; ++i)
        _tiles[i].seen = _look(_tiles[i]);
}

std::tuple<bool, bool, bool, int, int> MultiviewScreen::_look(const MultiviewTile &t) const
{
    const MpvPlayer *m = t.media();
    // The slot number comes from the tile's address, so the argument must be an element of _tiles
    // and never a copy.
    const int index = int(&t - _tiles.data());
    const QSizeF picture = _pictureSize(index);
    return {m && m->playing(), m && m->buffering(), t.failed(), int(picture.width()), int(picture.height())};
}

// Libmpv reports every position change too: the screen redraws only when
// what a tile shows changed.
void MultiviewScreen::_mediaChanged()
{
    bool differs = false;
    // The loop does not stop at the first difference: every snapshot has to be refreshed, or the
    // next position change would report an old difference again.
    for (MultiviewTile &t : _tiles) {
        const auto look = _look(t);
        if (t.seen != look) {
            t.seen = look;
            differs = true;
        }
    }
    if (differs)
        emit changed();
}

void MultiviewScreen::tap(int index)
{
    if (index < 0 || index >= _count || !_tiles[index].item)
        return;
    _audio = index;
    _muted = false;
    _chrome = true;
    _applyAudio();
    scheduleHide();
    emit changed();
}

// With an index, the sound moves to that tile and muting ends; without one, only the controls
// appear and the hide timer restarts. The index is used unchecked, so callers test the range
// first.
void MultiviewScreen::_showChrome(std::optional<int> index)
{
    _chrome = true;
    if (index) {
        _audio = *index;
        _muted = false;
        _applyAudio();
    }
    scheduleHide();
    emit changed();
}

void MultiviewScreen::dragStarted(int index)
{
    if (index < 0 || index >= _count)
        return;
    _dragging = index;
    // The dragged tile's picture dims with its overlay.
    if (QQuickItem *surface = _tiles[index].surface)
        surface->setOpacity(0.35);
    _showChrome(index);
}

void MultiviewScreen::dragEnded()
{
    // Opacity is reset on every tile, because a swap during the drag may have moved the dimmed
    // surface to another slot.
    for (MultiviewTile &t : _tiles) {
        if (t.surface)
            t.surface->setOpacity(1);
    }
    _dragging.reset();
    emit changed();
}

void MultiviewScreen::swap(int from, int to)
{
    if (from == to || from < 0 || to < 0 || from > 3 || to > 3)
        return;
    // The whole tile moves, including its player, surface and watch connection, so playback is not
    // restarted. If slot 0 has the sound and is swapped with slot 2, _audio becomes 2 and the same
    // content stays audible.
    std::swap(_tiles[from], _tiles[to]);
    // The sound travels with its content.
    if (_audio == from)
        _audio = to;
    else if (_audio == to)
        _audio = from;
    _maximized.reset();
    _applyAudio();
    _place();
    emit changed();
}

void MultiviewScreen::toggleMaximized(int index)
{
    if (_maximized == index)
        _maximized.reset();
    else
        _maximized = index;
    _place();
    emit changed();
}

void MultiviewScreen::setCount(int n)
{
    if (n < 2 || n > 4)
        return;
    // Going from 4 to 2 empties slots 2 and 3. Each tile is saved before its player is disposed of
    // and the slot is reset.
    for (int i = n; i < 4; ++i) {
        save(_tiles[i]);
        if (_tiles[i].player)
            _tiles[i].player->dispose();
        _freshTile(i);
    }
    _count = n;
    if (SettingsStore *s = settingsOf())
        s->setMultiviewCount(n);
    // Ratios are looked up by count, so this has to follow the assignment of _count and precede
    // _place().
    _rereadRatios();
    if (_audio >= n)
        _audio = 0;
    _maximized.reset();
    _applyAudio();
    _place();
    emit changed();
}

void MultiviewScreen::setupClosed(int result)
{
    if (_gone())
        return;
    // With an unchanged count the stored layout or ratios may still be new, so they are read
    // again. A result below 2 takes the same path and leaves the count alone.
    if (result < 2 || result == _count) {
        _maximized.reset();
        _rereadRatios();
        _place();
        emit changed();
    } else {
        setCount(result);
    }
    scheduleHide();
}

void MultiviewScreen::_rereadRatios()
{
    if (const SettingsStore *s = settingsOf())
        _ratios = multiviewRatiosFor(*s, _count, portrait());
    else
        _ratios = layout().clamp(layout().defaultRatio, layout().defaultRatio2, layout().defaultRatioT);
}

void MultiviewScreen::_checkOrientation()
{
    // Only a flip between portrait and landscape reloads the ratios; an ordinary resize keeps the
    // current ones.
    const bool now = multiviewPortrait(size());
    if (_portrait == now)
        return;
    _portrait = now;
    _rereadRatios();
    _maximized.reset();
    _place();
    emit changed();
}

void MultiviewScreen::geometryChange(const QRectF &newGeometry, const QRectF &oldGeometry)
{
    QQuickItem::geometryChange(newGeometry, oldGeometry);
    // An empty size says nothing about orientation, so it must not trigger a flip.
    if (_started && !newGeometry.isEmpty())
        _checkOrientation();
    _place();
    if (_locked)
        _spotAfterFrame();
    emit changed();
}

void MultiviewScreen::setLocked(bool locked)
{
    if (_locked == locked)
        return;
    _locked = locked;
    // Resizes refresh the spot only while locked, so it may be out of date when the lock is set.
    if (_locked)
        _updateSpot();
    emit changed();
}

void MultiviewScreen::setLockButton(QQuickItem *button)
{
    if (_lockButton == button)
        return;
    _lockButton = button;
    _updateSpot();
}

QVariant MultiviewScreen::lockSpot() const
{
    return PlayerLockLayer::spotValue(_lockSpot);
}

// The controls are laid out anew after a resize: the spot is read once
// the next frame is drawn.
void MultiviewScreen::_spotAfterFrame()
{
    QQuickWindow *shown = window();
    // Without a window no frame would ever arrive, so the spot is read at once.
    if (!shown) {
        _updateSpot();
        return;
    }
    // Several resizes before the next frame share one pending read.
    if (_spotPending)
        return;
    _spotPending = true;
    QPointer<MultiviewScreen> self(this);
    connect(
        shown, &QQuickWindow::frameSwapped, this,
        [self] {
            if (!self)
                return;
            self->_spotPending = false;
            self->_updateSpot();
        },
        Qt::SingleShotConnection);
    // Request a frame explicitly; an idle scene might not draw one, and the pending read would
    // then wait.
    shown->update();
}

void MultiviewScreen::_updateSpot()
{
    const auto spot = PlayerLockLayer::spotOf(_lockButton, this, viewInsets());
    if (spot == _lockSpot)
        return;
    _lockSpot = spot;
    emit lockSpotChanged();
}

// Surfaces follow their tiles: a moved player keeps its video item. They
// glide to new rectangles, except while a divider is dragged, when they
// follow the pointer at once.
void MultiviewScreen::_place()
{
    const QList<QRectF> rects = layout().rectsAt(_ratios[0], _ratios[1], _ratios[2]);
    for (int i = 0; i < 4; ++i) {
        QQuickItem *surface = _tiles[i].surface;
        if (!surface)
            continue;
        const bool shown = i < _count && (!_maximized || *_maximized == i) && i < rects.size();
        // Read before setVisible() changes it. A surface that was hidden jumps straight to its
        // place instead of gliding in from an old one.
        const bool wasShown = surface->isVisible();
        surface->setVisible(shown && _tiles[i].player);
        if (!shown)
            continue;
        const QRectF r = multiviewTilePlacement(_maximized ? QRectF(0, 0, 1, 1) : rects.at(i), size());
        // The animation is a child of the surface, so it follows the surface through a swap and is
        // deleted with it.
        auto *glide = surface->findChild<QVariantAnimation *>(QString(), Qt::FindDirectChildrenOnly);
        const bool animate = placeAnimationMs > 0 && !_resizing && wasShown && surface->isVisible() &&
                             !surface->size().isEmpty();
        if (!animate) {
            // A glide still running would overwrite the position set below.
            if (glide)
                glide->stop();
            surface->setPosition(r.topLeft());
            surface->setSize(r.size());
            continue;
        }
        if (!glide) {
            glide = new QVariantAnimation(surface);
            glide->setEasingCurve(QEasingCurve::OutCubic);
            connect(glide, &QVariantAnimation::valueChanged, surface, [surface](const QVariant &value) {
                const QRectF at = value.toRectF();
                surface->setPosition(at.topLeft());
                surface->setSize(at.size());
            });
        }
        // _place() is called often; restarting a glide that already heads for the same rectangle
        // would stretch it out each time.
        if (glide->state() == QAbstractAnimation::Running && glide->endValue().toRectF() == r)
            continue;
        glide->stop();
        // Starting from the current position lets a glide change its target midway without a jump.
        const QRectF from(surface->position(), surface->size());
        if (from == r)
            continue;
        glide->setDuration(placeAnimationMs);
        glide->setStartValue(from);
        glide->setEndValue(r);
        glide->start();
    }
}

QVariantList MultiviewScreen::tiles() const
{
    QVariantList out;
    const QList<QRectF> rects = layout().rectsAt(_ratios[0], _ratios[1], _ratios[2]);
    for (int i = 0; i < _count && i < rects.size(); ++i) {
        const MultiviewTile &t = _tiles[i];
        // Hidden tiles stay in the list with shown set to false, so entries keep their slot order
        // while one tile is maximized.
        const bool shown = !_maximized || *_maximized == i;
        const QRectF unit = _maximized ? QRectF(0, 0, 1, 1) : rects.at(i);
        const QRectF r = multiviewTilePlacement(unit, size());
        const MpvPlayer *m = t.media();
        out.append(QVariantMap{
            {QStringLiteral("index"), i},
            {QStringLiteral("shown"), shown},
            {QStringLiteral("hasItem"), t.item != nullptr},
            {QStringLiteral("name"), t.name},
            {QStringLiteral("live"), t.live()},
            {QStringLiteral("failed"), t.failed()},
            {QStringLiteral("opening"), t.item && (!t.player || !t.player->active()) && !t.failed()},
            {QStringLiteral("buffering"), m && m->buffering()},
            {QStringLiteral("playing"), m && m->playing()},
            {QStringLiteral("hasActive"), m != nullptr},
            {QStringLiteral("pictureWidth"), _pictureSize(i).width()},
            {QStringLiteral("pictureHeight"), _pictureSize(i).height()},
            {QStringLiteral("media"), QVariant::fromValue<QObject *>(const_cast<MpvPlayer *>(m))},
            {QStringLiteral("sound"), i == _audio},
            {QStringLiteral("still"), t.player && t.player->hasFreezeFrame()},
            {QStringLiteral("freezeFrame"), t.player && t.player->hasFreezeFrame() ? *t.player->freezeFrame() : QByteArray()},
            {QStringLiteral("left"), unit.left()},
            {QStringLiteral("top"), unit.top()},
            {QStringLiteral("right"), unit.right()},
            {QStringLiteral("bottom"), unit.bottom()},
            {QStringLiteral("x"), r.x()},
            {QStringLiteral("y"), r.y()},
            {QStringLiteral("width"), r.width()},
            {QStringLiteral("height"), r.height()},
        });
    }
    return out;
}

QVariantList MultiviewScreen::handles() const
{
    QVariantList out;
    const auto dividers = layout().dividersAt(_ratios[0], _ratios[1], _ratios[2]);
    // The index k is the handle number that dividerMove() expects.
    for (int k = 0; k < dividers.size(); ++k) {
        const QRectF r = mvHandleRect(dividers[k], size());
        out.append(QVariantMap{{QStringLiteral("axis"), dividers[k].axis == MvDivider::horizontal ? "h" : "v"},
                               {QStringLiteral("index"), k},
                               {QStringLiteral("x"), r.x()},
                               {QStringLiteral("y"), r.y()},
                               {QStringLiteral("width"), r.width()},
                               {QStringLiteral("height"), r.height()}});
    }
    return out;
}

QVariantList MultiviewScreen::layoutRects() const
{
    QVariantList out;
    for (const QRectF &r : layout().rects())
        out.append(r);
    return out;
}

void MultiviewScreen::dividerStart()
{
    // The controls must not hide under the pointer during a drag; dividerEnd() starts the timer
    // again.
    _hideTimer.stop();
    _resizing = true;
    emit changed();
}

void MultiviewScreen::dividerMove(int handle, double pixels)
{
    const MvLayout l = layout();
    const auto dividers = l.dividersAt(_ratios[0], _ratios[1], _ratios[2]);
    if (handle < 0 || handle >= dividers.size())
        return;
    const MvDivider &d = dividers[handle];
    const double length = d.axis == MvDivider::horizontal ? width() : height();
    if (length <= 0)
        return;
    MvRatios r = _ratios;
    // The pixels are a step since the last move, not a distance from the start, because they are
    // added to the current ratios. On a 1000 px wide screen, 50 px along the horizontal axis adds
    // 0.05 before clamping.
    r[d.ratioIndex] += pixels / length;
    _ratios = l.clamp(r[0], r[1], r[2]);
    _place();
    emit changed();
}

void MultiviewScreen::dividerEnd()
{
    if (!_resizing)
        return;
    // The settings file sees one write per drag, never one per move.
    if (SettingsStore *s = settingsOf())
        writeMultiviewRatios(*s, _count, layout(), _ratios);
    _resizing = false;
    scheduleHide();
    emit changed();
}

void MultiviewScreen::pointerMoved()
{
    // Restarting the timer here would undo the stop made by dividerStart().
    if (_resizing)
        return;
    if (!_chrome)
        _showChrome();
    else
        scheduleHide();
}

void MultiviewScreen::setTopBarHover(bool hover)
{
    _topBarHover = hover;
    if (!hover && _chrome)
        scheduleHide();
}

void MultiviewScreen::cancelHide()
{
    _hideTimer.stop();
}

void MultiviewScreen::scheduleHide()
{
    _hideTimer.stop();
    const SettingsStore *s = settingsOf();
    const int seconds = s ? s->playerShortcuts().controlsHideSeconds() : 4;
    _hideTimer.start(seconds * 1000);
}

// True tells the caller that it may leave the screen; false means the request was used up here,
// either by the lock or by ending the maximized view.
bool MultiviewScreen::backRequested()
{
    // Under the lock a back request only shows the unlock badge.
    if (_locked)
        return false;
    if (_maximized) {
        _maximized.reset();
        _place();
        emit changed();
        return false;
    }
    return true;
}

bool MultiviewScreen::key(int key, bool autoRepeat, bool ownFocus)
{
    // The lock layer takes the back requests; no other key acts under it.
    if (_locked)
        return false;
    // A held Escape is swallowed, so that one long press cannot leave fullscreen and then the
    // screen as well. Other repeats are passed on as unhandled.
    if (autoRepeat)
        return key == Qt::Key_Escape;
    if (key >= Qt::Key_1 && key <= Qt::Key_4) {
        // Key 3 gives index 2. A digit beyond the current count is consumed without effect.
        const int index = key - Qt::Key_1;
        if (index >= _count)
            return true;
        // In the maximized view a digit switches to that tile, while an empty tile brings back the
        // grid.
        if (_maximized) {
            _maximized = _tiles[index].item ? std::optional<int>(index) : std::nullopt;
            _place();
        }
        _showChrome(index);
        return true;
    }
    switch (key) {
    case Qt::Key_Escape:
        // Escape undoes one level per press: first fullscreen, then the maximized tile, and then
        // it asks to leave.
        if (window() && isWindowFullscreen(window())) {
            _madeFullscreen = false;
            setWindowFullscreen(window(), false);
        } else if (backRequested()) {
            emit leaveRequested();
        }
        return true;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        // Without its own focus the screen leaves Enter to others.
        if (!ownFocus)
            return false;
        if (!_tiles[_audio].item)
            emit pickRequested(_audio);
        else
            toggleMaximized(_audio);
        return true;
    case Qt::Key_F:
        toggleFullscreen();
        return true;
    case Qt::Key_M:
        _muted = !_muted;
        _applyAudio();
        emit changed();
        return true;
    case Qt::Key_A: {
        MultiviewTile &t = _tiles[_audio];
        if (t.item) {
            // The cycle is fit, fill, stretch and back to fit; any other aspect, such as a forced
            // ratio, also goes to fit.
            t.aspect = t.aspect == VideoAspect::fit    ? VideoAspect::fill
                       : t.aspect == VideoAspect::fill ? VideoAspect::stretch
                                                        : VideoAspect::fit;
            t.aspectOn = nullptr;
            _follow();
            emit toastRequested(_aspectNow(t.aspect), false);
            emit changed();
        }
        return true;
    }
    default:
        return false;
    }
}

} // namespace zelvo
