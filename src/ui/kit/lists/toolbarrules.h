#pragma once

#include <QFont>
#include <QObject>
#include <QQuickItem>
#include <QString>
#include <QVariant>
#include <QtQml/qqmlregistration.h>

namespace zelvo {

// The rules of the search field and the horizontal rows (QML singleton
// ToolbarRules): which hint fits, where a wheel turn or a page button
// moves a row.
class ToolbarRules : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
public:
    using QObject::QObject;

    // hint unless a short hint is given and hint, on one line at 15 px in
    // font's family, is wider than the field minus 68 px (its icons and
    // padding). A field of unbounded width keeps the full hint.
    Q_INVOKABLE static QString hintFor(const QString &hint, const QString &shortHint, qreal width,
                                       const QFont &font);

    // The row's new offset for a wheel event, or undefined when the event
    // is not the row's: no vertical part, a mostly sideways gesture, or a
    // row that cannot move that way (an enclosing view may take it then).
    // A turn down (positive dy) moves towards the row's end.
    Q_INVOKABLE static QVariant wheelTarget(qreal offset, qreal minimum, qreal maximum, qreal dx, qreal dy);
    // Where a page button moves the row: 0.8 of the viewport in direction
    // -1 or +1, within the row's extent.
    Q_INVOKABLE static qreal pageTarget(qreal offset, qreal minimum, qreal maximum, qreal viewport,
                                        int direction);
    // How the nearest scrollable view around item runs: "vertical",
    // "horizontal", or empty when there is none.
    Q_INVOKABLE static QString enclosingScroll(QQuickItem *item);
};

} // namespace zelvo
