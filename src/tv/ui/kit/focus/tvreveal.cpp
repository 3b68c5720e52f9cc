#include "tv/ui/kit/focus/tvreveal.h"

#include <QPropertyAnimation>
#include <QQuickItem>
#include <algorithm>

namespace zelvo {

namespace {

constexpr int kRevealMs = 160;

bool isFlickable(const QQuickItem *item)
{
    return item->inherits("QQuickFlickable");
}

bool hasSize(const QQuickItem *item)
{
    return item->width() > 0 && item->height() > 0;
}

bool laidOut(QQuickItem *item)
{
    for (QQuickItem *at = item; at; at = at->parentItem()) {
        if (isFlickable(at))
            return hasSize(at);
        // A Flickable's content item is as big as its content, which may be
        // empty along one axis.
        const QQuickItem *parent = at->parentItem();
        const bool content = parent && isFlickable(parent)
            && parent->property("contentItem").value<QQuickItem *>() == at;
        if (!content && !hasSize(at))
            return false;
    }
    return true;
}

// The scroll position along one axis that centres [low, high] in a view of
// size view, clamped to the content's range.
qreal centredPosition(qreal low, qreal high, qreal view, qreal origin, qreal content, qreal before, qreal after)
{
    const qreal min = origin - before;
    const qreal max = std::max(min, origin + content + after - view);
    return std::clamp((low + high) / 2 - view / 2, min, max);
}

void scrollTo(QQuickItem *flickable, const char *property, qreal target)
{
    const QString name = QStringLiteral("tvReveal.") + QLatin1String(property);
    auto *animation = flickable->findChild<QPropertyAnimation *>(name, Qt::FindDirectChildrenOnly);
    if (!animation) {
        animation = new QPropertyAnimation(flickable, property, flickable);
        animation->setObjectName(name);
        animation->setDuration(kRevealMs);
        animation->setEasingCurve(QEasingCurve::OutCubic);
    }
    animation->stop();
    const qreal now = flickable->property(property).toReal();
    if (std::abs(now - target) < 0.5)
        return;
    animation->setStartValue(now);
    animation->setEndValue(target);
    animation->start();
}

} // namespace

bool tvRevealNow(QQuickItem *item)
{
    if (!item || !laidOut(item))
        return false;
    // The box is followed up the tree in the coordinates of the view it is
    // in, as it will sit once the inner views have scrolled.
    QRectF box(0, 0, item->width(), item->height());
    QQuickItem *in = item;
    for (QQuickItem *at = item->parentItem(); at; at = at->parentItem()) {
        if (!isFlickable(at))
            continue;
        auto *content = at->property("contentItem").value<QQuickItem *>();
        if (!content)
            continue;
        const QRectF inContent = in->mapRectToItem(content, box);
        qreal contentWidth = at->property("contentWidth").toReal();
        qreal contentHeight = at->property("contentHeight").toReal();
        if (contentWidth < 0)
            contentWidth = at->width();
        if (contentHeight < 0)
            contentHeight = at->height();
        const qreal x = centredPosition(inContent.left(), inContent.right(), at->width(),
                                        at->property("originX").toReal(), contentWidth,
                                        at->property("leftMargin").toReal(), at->property("rightMargin").toReal());
        const qreal y = centredPosition(inContent.top(), inContent.bottom(), at->height(),
                                        at->property("originY").toReal(), contentHeight,
                                        at->property("topMargin").toReal(), at->property("bottomMargin").toReal());
        scrollTo(at, "contentX", x);
        scrollTo(at, "contentY", y);
        box = inContent.translated(-x, -y);
        in = at;
    }
    return true;
}

} // namespace zelvo
