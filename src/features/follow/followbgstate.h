#pragma once

#include "data/jsonfile.h"

#include <QCoroTask>
#include <QSet>
#include <QString>

namespace zelvo {

// "follow_bg.json", shared by the check inside the application and the
// one outside it: per account the followed series the catalogue counts as
// adult ("adult"), and per "<accountId>:<seriesId>" the highest episode
// count any check has seen. Written at once, never debounced.
class FollowBgState {
public:
    explicit FollowBgState(const QString &supportDir);

    QCoro::Task<void> load();
    QCoro::Task<void> flush();

    QSet<QString> adult(const QString &accountId) const;
    void setAdult(const QString &accountId, const QSet<QString> &seriesIds);
    // 0 when none.
    qint64 count(const QString &accountId, qint64 seriesId) const;
    // Only rises.
    void raise(const QString &accountId, qint64 seriesId, qint64 count);

private:
    static QString _key(const QString &accountId, qint64 seriesId);
    JsonFile _file;
};

} // namespace zelvo
