// The ratings endpoint of the maker's-server fake.
#include "support/fakemakerserver.h"

#include <QDateTime>
#include <QJsonArray>

namespace zelvo::test {

// No value means no rating is held; a held null is returned as a null value.
std::optional<QJsonValue> FakeMakerServer::ratingOf(const QString &account, const QString &key) const
{
    const auto data = _ratings.constFind(account);
    if (data == _ratings.cend() || !data->ratings.contains(key))
        return std::nullopt;
    return data->ratings.value(key).v;
}

FakeMakerServer::Answer FakeMakerServer::_ratingsOf(const QJsonObject &body)
{
    if (!_proven(body))
        return {403, {}};
    // Creates the account's empty record on its first request.
    Ratings &data = _ratings[body.value(QStringLiteral("account")).toString()];
    const qint64 since = qint64(body.value(QStringLiteral("since")).toDouble());
    const QJsonValue wipe = body.value(QStringLiteral("wipe"));
    // The wipe is applied before the items, so ratings sent along with it are measured against it.
    // Repeating the same or an older wipe changes nothing and takes no new sequence number.
    if (wipe.isDouble() && qint64(wipe.toDouble()) > data.wipeT) {
        data.wipeT = qint64(wipe.toDouble());
        data.wipeSeq = ++data.seq;
        for (auto it = data.ratings.begin(); it != data.ratings.end();)
            it = it->t <= data.wipeT ? data.ratings.erase(it) : std::next(it);
    }
    for (const QJsonValue &item : body.value(QStringLiteral("items")).toArray()) {
        const QJsonObject change = item.toObject();
        const QString key = change.value(QStringLiteral("k")).toString();
        const qint64 t = qint64(change.value(QStringLiteral("t")).toDouble());
        const auto held = data.ratings.constFind(key);
        // With a wipe at 100, a rating stamped 100 is dropped and one stamped 101 kept. On equal
        // stamps the held rating stays.
        if (t <= data.wipeT || (held != data.ratings.cend() && held->t >= t))
            continue;
        data.ratings.insert(key, {change.value(QStringLiteral("s")), t, ++data.seq});
    }

    QList<std::pair<qint64, QString>> newer;
    for (auto it = data.ratings.cbegin(); it != data.ratings.cend(); ++it) {
        if (it->seq > since)
            newer.append({it->seq, it.key()});
    }
    // Ordered by sequence number, so that a cursor at the last one sent leaves only later ratings
    // for the next page.
    std::sort(newer.begin(), newer.end());
    QJsonArray items;
    qint64 cursor = since;
    // The wipe leads the page and takes up a place: with ratingsPageSize 3, two ratings fit behind
    // it.
    if (data.wipeSeq > since) {
        items.append(QJsonObject {{QStringLiteral("k"), QStringLiteral("wipe:all")}, {QStringLiteral("t"), double(data.wipeT)}});
        cursor = std::max(cursor, data.wipeSeq);
    }
    bool more = false;
    for (const auto &[seq, key] : newer) {
        if (items.size() >= ratingsPageSize) {
            more = true;
            break;
        }
        const SyncChange &rating = data.ratings[key];
        items.append(QJsonObject {{QStringLiteral("k"), key}, {QStringLiteral("s"), rating.v}, {QStringLiteral("t"), double(rating.t)}});
        cursor = seq;
    }
    // Nothing is left to send, so the cursor moves to the account's latest number.
    if (!more)
        cursor = data.seq;
    QJsonObject reply {{QStringLiteral("server_time"), double(QDateTime::currentMSecsSinceEpoch() + serverClockAheadMs)},
                       {QStringLiteral("cursor"), double(cursor)},
                       {QStringLiteral("items"), items}};
    if (more)
        reply.insert(QStringLiteral("more"), true);
    return {200, reply};
}

} // namespace zelvo::test
