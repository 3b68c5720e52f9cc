/*
 * Keeps two kinds of entry in one JSON object: the adult lists in a map under a single key, and
 * episode counts directly beside it. Callers load first, then read or change the data in memory,
 * and flush to write it.
 */
#include "features/follow/followbgstate.h"

#include <QCborArray>
#include <QCborMap>
#include <algorithm>

namespace zelvo {

namespace {
const QString kAdult = QStringLiteral("adult");
} // namespace

FollowBgState::FollowBgState(const QString &supportDir)
    : _file(supportDir + QStringLiteral("/follow_bg.json"), 0)
{
}

QCoro::Task<void> FollowBgState::load()
{
    QCoro::Task<void> loading = _file.load();
    co_await loading;
}

QCoro::Task<void> FollowBgState::flush()
{
    QCoro::Task<bool> writing = _file.flush();
    co_await writing;
}

QSet<QString> FollowBgState::adult(const QString &accountId) const
{
    QSet<QString> ids;
    const QCborValue all = _file.data().value(kAdult);
    if (!all.isMap())
        return ids;
    const QCborValue list = all.toMap().value(accountId);
    if (!list.isArray())
        return ids;
    // Ids stored as numbers are turned into text, so they compare equal to the text keys of the
    // follow list.
    for (const QCborValue &id : list.toArray())
        ids.insert(id.isString() ? id.toString() : id.isInteger() ? QString::number(id.toInteger()) : id.toVariant().toString());
    return ids;
}

void FollowBgState::setAdult(const QString &accountId, const QSet<QString> &seriesIds)
{
    // A QSet has no fixed order; sorting gives the same list for the same ids.
    QStringList sorted(seriesIds.cbegin(), seriesIds.cend());
    std::sort(sorted.begin(), sorted.end());
    QCborMap all = _file.data().value(kAdult).toMap();
    all.insert(accountId, QCborArray::fromStringList(sorted));
    _file.data().insert(kAdult, all);
}

QString FollowBgState::_key(const QString &accountId, qint64 seriesId)
{
    // The colon keeps a count's key from ever equalling "adult".
    return accountId + QLatin1Char(':') + QString::number(seriesId);
}

qint64 FollowBgState::count(const QString &accountId, qint64 seriesId) const
{
    const QCborValue value = _file.data().value(_key(accountId, seriesId));
    return value.isInteger() ? value.toInteger() : value.isDouble() ? qint64(value.toDouble()) : 0;
}

void FollowBgState::raise(const QString &accountId, qint64 seriesId, qint64 seen)
{
    // With 12 stored, a seen count of 10 changes nothing and 13 replaces it.
    if (count(accountId, seriesId) < seen)
        _file.data().insert(_key(accountId, seriesId), seen);
}

} // namespace zelvo
