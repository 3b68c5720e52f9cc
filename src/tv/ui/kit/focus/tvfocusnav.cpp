#include "tv/ui/kit/focus/tvfocusnav.h"

#include "tv/ui/kit/focus/tvfocusitem.h"
#include "tv/ui/kit/focus/tvkeys.h"
#include "tv/ui/kit/focus/tvroute.h"

#include <QPointer>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTimer>
#include <QtQml/qqml.h>
#include <algorithm>
#include <memory>

namespace zelvo {

namespace {

// Rounding of mapped rectangles: neighbours that touch stay apart.
constexpr qreal kSlack = 0.5;

enum class Axis { horizontal, vertical };

struct Direction {
    Axis axis = Axis::horizontal;
    int sign = 0; // -1 left or up, +1 right or down
};

std::optional<Direction> directionOf(int key)
{
    switch (key) {
    case Qt::Key_Left:
        return Direction{Axis::horizontal, -1};
    case Qt::Key_Right:
        return Direction{Axis::horizontal, 1};
    case Qt::Key_Up:
        return Direction{Axis::vertical, -1};
    case Qt::Key_Down:
        return Direction{Axis::vertical, 1};
    default:
        if (const int page = tvPageKeyDirection(key))
            return Direction{Axis::vertical, page};
        return std::nullopt;
    }
}

// The item's box in the scene without its own transform: a focused
// control's scale must not make it overlap its neighbours.
QRectF sceneBox(const QQuickItem *item)
{
    const QRectF box(item->x(), item->y(), item->width(), item->height());
    if (const QQuickItem *parent = item->parentItem())
        return parent->mapRectToScene(box);
    return box;
}

QQuickItem *routeOf(QQuickItem *item)
{
    QQuickItem *top = item;
    for (QQuickItem *at = item ? item->parentItem() : nullptr; at; at = at->parentItem()) {
        if (qobject_cast<TvRoute *>(at))
            return at;
        top = at;
    }
    return top;
}

bool usable(const QQuickItem *item)
{
    return item->isVisible() && item->isEnabled() && item->width() > 0 && item->height() > 0;
}

struct Candidate {
    TvFocusItem *control = nullptr;
    QRectF box; // in the scene, as sceneBox()
};

// Every usable control under at in this route, the subtree skip (already
// searched) and nested routes left out. Siblings share their parent's
// transform to the scene, which is worked out once for them.
void collect(QQuickItem *at, const QQuickItem *skip, QList<Candidate> &out)
{
    const auto children = at->childItems();
    bool mapped = false;
    QTransform toScene;
    for (QQuickItem *child : children) {
        if (child == skip || !child->isVisible() || qobject_cast<TvRoute *>(child))
            continue;
        if (auto *control = qobject_cast<TvFocusItem *>(child); control && usable(control)) {
            if (!mapped) {
                toScene = at->itemTransform(nullptr, nullptr);
                mapped = true;
            }
            out.append({control, toScene.mapRect(QRectF(child->x(), child->y(), child->width(), child->height()))});
        }
        collect(child, skip, out);
    }
}

struct Rank {
    bool outsideBand = true;
    qreal edge = 0;
    qreal centre = 0; // squared
    bool operator<(const Rank &o) const
    {
        if (outsideBand != o.outsideBand)
            return !outsideBand;
        if (edge != o.edge)
            return edge < o.edge;
        return centre < o.centre;
    }
};

std::optional<Rank> rankOf(const QRectF &from, const QRectF &to, Direction d)
{
    const bool h = d.axis == Axis::horizontal;
    const qreal edge = h ? (d.sign > 0 ? to.left() - from.right() : from.left() - to.right())
                         : (d.sign > 0 ? to.top() - from.bottom() : from.top() - to.bottom());
    if (edge < -kSlack)
        return std::nullopt;
    const qreal overlap = h ? std::min(from.bottom(), to.bottom()) - std::max(from.top(), to.top())
                            : std::min(from.right(), to.right()) - std::max(from.left(), to.left());
    const QPointF apart = to.center() - from.center();
    return Rank{overlap <= kSlack, std::max<qreal>(edge, 0), apart.x() * apart.x() + apart.y() * apart.y()};
}

TvFocusItem *focusedControl(QQuickItem *from)
{
    return from ? tvFocusItemOf(from) : nullptr;
}

void jumpStep(QPointer<QQuickWindow> window, QPointer<QQuickItem> current, int direction, int left)
{
    if (left <= 0 || !current)
        return;
    if (!tvMoveFocus(current, direction, false))
        return;
    QTimer::singleShot(0, window, [window, current, direction, left] {
        if (!window)
            return;
        QPointer<QQuickItem> now = tvFocusItemOf(window->activeFocusItem());
        if (!now || now == current)
            return;
        jumpStep(window, now, direction, left - 1);
    });
}

} // namespace

void TvFocusAttached::setGroup(bool group)
{
    if (_group == group)
        return;
    _group = group;
    Q_EMIT groupChanged();
}

TvFocusItem *tvFocusItemOf(QQuickItem *item)
{
    for (QQuickItem *at = item; at; at = at->parentItem()) {
        if (auto *control = qobject_cast<TvFocusItem *>(at))
            return control;
    }
    return nullptr;
}

bool tvIsFocusGroup(const QQuickItem *item)
{
    const auto *attached = qobject_cast<TvFocusAttached *>(qmlAttachedPropertiesObject<TvFocus>(item, false));
    return attached && attached->group();
}

TvFocusItem *tvFocusTarget(QQuickItem *from, int direction, bool widen)
{
    const std::optional<Direction> d = directionOf(direction);
    TvFocusItem *current = focusedControl(from);
    if (!d || !current)
        return nullptr;
    QQuickItem *route = routeOf(current);
    const QRectF origin = sceneBox(current);
    const QQuickItem *searched = current;
    for (QQuickItem *scope = current->parentItem(); scope; scope = scope->parentItem()) {
        if (scope != route && !tvIsFocusGroup(scope))
            continue;
        QList<Candidate> candidates;
        collect(scope, searched, candidates);
        TvFocusItem *best = nullptr;
        Rank bestRank;
        for (const Candidate &candidate : std::as_const(candidates)) {
            const std::optional<Rank> rank = rankOf(origin, candidate.box, *d);
            if (rank && (!best || *rank < bestRank)) {
                best = candidate.control;
                bestRank = *rank;
            }
        }
        if (best)
            return best;
        if (!widen || scope == route)
            return nullptr;
        searched = scope;
    }
    return nullptr;
}

bool tvMoveFocus(QQuickItem *from, int direction, bool widen)
{
    TvFocusItem *target = tvFocusTarget(from, direction, widen);
    if (!target)
        return false;
    target->forceActiveFocus(Qt::OtherFocusReason);
    return true;
}

bool tvStepFocus(QQuickItem *from, bool forward)
{
    TvFocusItem *current = focusedControl(from);
    if (!current)
        return false;
    QQuickItem *route = routeOf(current);
    QList<Candidate> order;
    collect(route, nullptr, order);
    const auto isCurrent = [current](const Candidate &c) { return c.control == current; };
    if (std::none_of(order.cbegin(), order.cend(), isCurrent))
        order.append({current, sceneBox(current)});
    if (order.size() < 2)
        return false;
    std::stable_sort(order.begin(), order.end(), [](const Candidate &a, const Candidate &b) {
        const qint64 ta = qRound64(a.box.top()), tb = qRound64(b.box.top());
        return ta != tb ? ta < tb : a.box.left() < b.box.left();
    });
    const qsizetype i = std::find_if(order.cbegin(), order.cend(), isCurrent) - order.cbegin();
    const qsizetype n = order.size();
    order[(i + (forward ? 1 : n - 1)) % n].control->forceActiveFocus(forward ? Qt::TabFocusReason
                                                                              : Qt::BacktabFocusReason);
    return true;
}

void tvJumpFocus(QQuickItem *from, int direction)
{
    QQuickWindow *window = from ? from->window() : nullptr;
    if (!window)
        return;
    TvFocusItem *current = tvFocusItemOf(from);
    if (!current)
        current = tvFocusItemOf(window->activeFocusItem());
    jumpStep(window, current, direction, 10);
}

void tvAfterNextFrame(QQuickItem *item, std::function<void()> then)
{
    QQuickWindow *window = item ? item->window() : nullptr;
    if (!window)
        return;
    // frameSwapped may come from the render thread: queue it to the item's
    // thread, and act on the first one only.
    auto *context = new QObject(item);
    auto done = std::make_shared<bool>(false);
    QObject::connect(
        window, &QQuickWindow::frameSwapped, context,
        [context, done, then = std::move(then)] {
            if (*done)
                return;
            *done = true;
            context->deleteLater();
            then();
        },
        Qt::QueuedConnection);
    window->requestUpdate();
}

void tvFocusAfterFrame(QQuickItem *item)
{
    QPointer<QQuickItem> guard(item);
    tvAfterNextFrame(item, [guard] {
        if (guard && guard->isVisible() && guard->window())
            guard->forceActiveFocus(Qt::OtherFocusReason);
    });
}

} // namespace zelvo
