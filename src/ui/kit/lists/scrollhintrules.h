#pragma once

#include <QObject>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

namespace zelvo {

// The decisions of ScrollMoreHint (QML singleton ScrollHintRules): whether
// content remains below, how far the one-time peek goes, and where the
// last visible row is cut so that it reads as "more below".
class ScrollHintRules : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
public:
    using QObject::QObject;

    // More than the list's own end padding (and a pixel) is left below.
    Q_INVOKABLE static bool shows(qreal maxExtent, qreal position, qreal endPadding);
    // How far the peek scrolls: up to 40, none (0) below 8.
    Q_INVOKABLE static qreal peekTarget(qreal maxExtent);
    // rows: [{top, height}] relative to the viewport in order; the height
    // the view must lose for the cut, 0 for none.
    Q_INVOKABLE static qreal cutShrink(const QVariantList &rows, qreal viewport);
};

} // namespace zelvo
