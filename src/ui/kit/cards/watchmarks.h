#pragma once

#include "data/userstore/watchmark.h"

#include <QJSValue>
#include <QObject>
#include <QQuickItem>
#include <QString>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

namespace zelvo {

class AppLocalizations;

// A mark as QML reads it: {watched, finished, watchedCount, totalCount,
// label}; the counts are -1 unless the mark has them.
QVariantMap watchMarkMap(const WatchMark &mark, const AppLocalizations &l);

// Watched marks of the open account's items for the views (QML singleton
// WatchMarks).
class WatchMarks : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
public:
    using QObject::QObject;

    // The mark of a catalogue item by key; the empty mark for a key the
    // catalogue does not hold.
    Q_INVOKABLE static QVariantMap markOf(const QString &key);
    // The label of a WatchFilter value (0 all, 1 unwatched, 2 watched).
    Q_INVOKABLE static QString filterLabel(int filter);
    // Marks the item watched or not; done(bool) gets the answer while
    // context is still shown.
    Q_INVOKABLE static void setItemWatched(QQuickItem *context, const QString &key, bool watched,
                                           const QJSValue &done);
};

} // namespace zelvo
