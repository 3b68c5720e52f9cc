#pragma once

#include <QObject>
#include <QRectF>
#include <QString>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

namespace zelvo {

// What itemCard gathers for a card (QML singleton ItemCards): the item's
// texts and pictures, its favourite state, the titles setting and its
// watched mark, read at the moment of the call; and the card geometry.
class ItemCards : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    // The platform's text scale; this desktop build scales text only with
    // the whole interface, so it is 1.
    Q_PROPERTY(qreal textScale READ textScale CONSTANT)
public:
    using QObject::QObject;

    qreal textScale() const { return 1.0; }

    // A channel: {kind: "channel", key, name, displayName, initials, logo,
    // qualities, qualitiesText, label, favorite}. A movie or series:
    // {kind: "poster", key, title, year (when known), picture, showTitles,
    // favorite, mark (see WatchMarks.markOf)}. Empty for a key the
    // catalogue does not hold. Addresses that are no web addresses read
    // as empty.
    Q_INVOKABLE static QVariantMap card(const QString &key);
    Q_INVOKABLE static QString posterLabel(const QVariantMap &card, const QString &subtitle);

    Q_INVOKABLE static QRectF logoBox(qreal width, qreal height, bool badge);
    Q_INVOKABLE static QRectF badgeRect(qreal width, qreal height);
    Q_INVOKABLE static int nameHeight(qreal textScale);

    // The item's language verdict, "match", "unknown" or "mismatch"; empty
    // for a live channel or while no language preference is set.
    Q_INVOKABLE static QString langMatch(const QString &key);
    // The explanation dialog's {title, text} for that verdict.
    Q_INVOKABLE static QVariantMap langExplanation(const QString &key);
};

} // namespace zelvo
