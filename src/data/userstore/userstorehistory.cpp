// The recent list, series pointers, and removing history.

#include "data/userstore/userstore.h"
#include "data/userstore/userstorekeys.h"

namespace zelvo {

using namespace userkeys;

namespace {

bool recentHasKey(const QCborValue &entry, const QString &key)
{
    return entry.isMap() && entry.toMap().value(k("k")) == QCborValue(key);
}

} // namespace

QList<RecentEntry> UserStore::recent() const
{
    QList<RecentEntry> entries;
    for (const QCborValue &entry : _list(kRecent)) {
        if (entry.isMap())
            entries.append(RecentEntry::fromJson(entry.toMap()));
    }
    return entries;
}

void UserStore::addRecent(const RecentEntry &entry)
{
    RecentEntry stored = entry;
    stored.at = _now();
    const QCborMap json = stored.toJson();
    _editList(kRecent, [&](QCborArray &list) {
        QCborArray kept;
        kept.append(json);
        for (const QCborValue &other : list) {
            if (!recentHasKey(other, entry.key) && kept.size() < kMaxRecent)
                kept.append(other);
        }
        list = kept;
    });
    _dirty(QStringLiteral("rec:") + entry.key, json, stored.at);
    _save();
    _bump(Counter::history);
}

void UserStore::removeRecent(const QStringList &itemKeys)
{
    _editList(kRecent, [&](QCborArray &list) {
        QCborArray kept;
        for (const QCborValue &entry : list) {
            const QCborValue key = entry.toMap().value(k("k"));
            if (!(entry.isMap() && key.isString() && itemKeys.contains(key.toString())))
                kept.append(entry);
        }
        list = kept;
    });
    const qint64 t = _now();
    // Queued also for keys not in the list here: another device may hold them.
    for (const QString &key : itemKeys)
        _dirty(QStringLiteral("rec:") + key, kNull, t);
    _save();
    _bump(Counter::history);
}

void UserStore::clearRecent()
{
    _file.data().insert(kRecent, QCborArray());
    _dropQueued([](const QString &key, const QCborValue &) {
        return key.startsWith(QLatin1String("rec:"));
    });
    const qint64 t = _now();
    _editMap(kClearT, [&](QCborMap &clears) { clears.insert(k("rec"), t); });
    _dirty(QStringLiteral("clear:rec"), kNull, t);
    _save();
    _bump(Counter::history);
}

void UserStore::setSeriesPointer(qint64 seriesId, const QString &episodeId, int season, int number)
{
    const QString id = QString::number(seriesId);
    const qint64 t = _now();
    QCborMap entry;
    entry.insert(k("e"), episodeId);
    entry.insert(k("s"), season);
    entry.insert(k("n"), number);
    entry.insert(k("t"), t);
    _editMap(kSeriesPtr, [&](QCborMap &pointers) { pointers.insert(id, entry); });
    _dirty(QStringLiteral("ptr:") + id, entry, t);
    _save();
}

std::optional<SeriesPointer> UserStore::seriesPointer(qint64 seriesId) const
{
    const QCborValue entry = _map(kSeriesPtr).value(QString::number(seriesId));
    if (!entry.isMap())
        return std::nullopt;
    const QCborMap map = entry.toMap();
    const QCborValue season = map.value(k("s"));
    return SeriesPointer{map.value(k("e")).toString(), season.isInteger() ? int(season.toInteger()) : 0};
}

void UserStore::forgetItem(const QString &itemKey, const QStringList &episodeIds)
{
    const qint64 t = _now();
    QStringList drop{itemKey};
    for (const QString &id : episodeIds)
        drop.append(QStringLiteral("ep:") + id);
    if (itemKey.startsWith(QLatin1String("series:"))) {
        const QString id = itemKey.mid(7);
        _editMap(kSeriesPtr, [&](QCborMap &pointers) { pointers.remove(id); });
        _editMap(kSeriesEps, [&](QCborMap &eps) { eps.remove(id); });
        _dirty(QStringLiteral("ptr:") + id, kNull, t);
        const QCborMap prog = _map(kProg);
        for (auto it = prog.cbegin(); it != prog.cend(); ++it) {
            if (it.value().isMap() && it.value().toMap().value(k("s")) == QCborValue(itemKey))
                drop.append(it.key().toString());
        }
    }
    drop.removeDuplicates();
    for (const QString &key : drop) {
        _editMap(kProg, [&](QCborMap &prog) { prog.remove(key); });
        _dirty(QStringLiteral("prog:") + key, kNull, t);
    }
    _editList(kRecent, [&](QCborArray &list) {
        QCborArray kept;
        for (const QCborValue &entry : list) {
            if (!recentHasKey(entry, itemKey))
                kept.append(entry);
        }
        list = kept;
    });
    _dirty(QStringLiteral("rec:") + itemKey, kNull, t);
    _progChanged();
    _save();
    _bump(Counter::history);
}

void UserStore::clearAllHistory()
{
    QCborMap &data = _file.data();
    data.insert(kRecent, QCborArray());
    data.insert(kProg, QCborMap());
    data.insert(kSeriesPtr, QCborMap());
    data.remove(kSeriesEps);
    // Lists, follows and quality choices are not history: their records stay.
    _dropQueued([](const QString &key, const QCborValue &) { return _clearable(key); });
    const qint64 t = _now();
    _editMap(kClearT, [&](QCborMap &clears) { clears.insert(k("all"), t); });
    _dirty(QStringLiteral("clear:all"), kNull, t);
    _progChanged();
    _save();
    _bump(Counter::history);
}

} // namespace zelvo
