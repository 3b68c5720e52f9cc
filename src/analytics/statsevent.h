#pragma once

#include <QList>
#include <QPair>
#include <QString>

namespace zelvo {

// One queued usage event: a whitelisted name and its whitelisted
// properties, in the order they were given.
struct StatsEvent {
    QString name;
    QList<QPair<QString, QString>> props;

    bool operator==(const StatsEvent &) const = default;
};

} // namespace zelvo
