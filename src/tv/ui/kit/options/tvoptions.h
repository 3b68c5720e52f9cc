#pragma once

#include "data/catalog/catalog.h"

#include <QCoroTask>
#include <QList>
#include <QString>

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

} // namespace zelvo
