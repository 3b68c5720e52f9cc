#pragma once

#include "data/catalog/catalog.h"

#include <QCoroTask>
#include <QJSValue>
#include <QList>
#include <QObject>
#include <QString>
#include <QVariantList>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

#include <optional>

class QQuickItem;

namespace zelvo {

// One choice of the television's option dialog: an icon-font name, the id
// answered when chosen, the text shown.
struct TvOption {
    QString icon;
    QString id;
    QString label;
};

// The option dialog over context's window: the title, the note under it,
// one button per option (focus on the option whose id is focus, else the
// first) and "Cancel". The chosen id; none on Cancel or Back. The long
// press that opened it chooses nothing.
QCoro::Task<std::optional<QString>> showTvOptions(QQuickItem *context, QString title, QList<TvOption> options,
                                                  std::optional<QString> focus = std::nullopt,
                                                  std::optional<QString> note = std::nullopt);

// The watched marks of a catalogue item (list: the items shown around it,
// in display order). True when a mark changed.
QCoro::Task<bool> tvItemOptions(QQuickItem *context, ItemPtr item, ItemList list);

// A play position as the television shows it: "04:59", "1:00:00".
QString tvClock(qint64 ms);

// Pushes the Home Media page over context and completes when it is closed.
QCoro::Task<void> tvOpenHomeMedia(QQuickItem *context);

// The same for QML (singleton TvOptions). Items are catalogue keys, looked
// up in the open catalogue; each done is called once.
class TvOptions : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
public:
    using QObject::QObject;

    // options: [{icon, id, label}]; focus and note: "" for none;
    // done(id), undefined when cancelled.
    Q_INVOKABLE void show(QQuickItem *anchor, const QString &title, const QVariantList &options,
                          const QString &focus, const QString &note, const QJSValue &done);
    // done(bool): whether a mark changed.
    Q_INVOKABLE void itemOptions(QQuickItem *anchor, const QString &key, const QStringList &listKeys,
                                 const QJSValue &done);
    Q_INVOKABLE static QString clock(qint64 ms) { return tvClock(ms); }
    // done() once the page is closed.
    Q_INVOKABLE void openHomeMedia(QQuickItem *anchor, const QJSValue &done);

    // The dialog file's properties.
    static QVariantMap properties(const QString &title, const QList<TvOption> &options,
                                  const std::optional<QString> &focus, const std::optional<QString> &note);
};

} // namespace zelvo
