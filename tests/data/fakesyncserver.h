#pragma once

// In-process stand-ins for the user-data and rating sync servers, as the
// devices see them, and the order in which the sync and rating services
// drive a user store through one pass. Test code only.

#include "data/userstore/userstore.h"

#include <QCborArray>
#include <QCborMap>
#include <QHash>
#include <algorithm>
#include <iterator>
#include <functional>
#include <optional>

namespace zelvo::test {

// Keeps the latest change of every key, each with a sequence number; a
// device's cursor is the highest number it has seen. A reset loses all data
// and starts a new epoch with its numbers from 0 again.
class FakeSyncServer {
public:
    struct Reply {
        QCborArray elements;
        qint64 cursor = 0;
        QString epoch;
        bool more = false;
    };

    // Elements per reply; the rest waits for the next request ("more").
    qsizetype pageSize = 1000;

    Reply exchange(qint64 cursor, const QCborArray &batch)
    {
        for (const QCborValue &element : batch) {
            const QCborMap e = element.toMap();
            const QString key = e.value(QLatin1String("k")).toString();
            const qint64 t = e.value(QLatin1String("t")).toInteger();
            const auto it = _data.constFind(key);
            if (it != _data.cend() && it->t >= t)
                continue; // the change the server holds wins ties
            _data.insert(key, Change{e.value(QLatin1String("v")), t, ++_seq});
        }
        QList<std::pair<qint64, QString>> newer;
        for (auto it = _data.cbegin(); it != _data.cend(); ++it) {
            if (it->seq > cursor)
                newer.append({it->seq, it.key()});
        }
        std::sort(newer.begin(), newer.end());
        Reply reply;
        reply.epoch = _epoch;
        reply.cursor = std::min(cursor, _seq);
        for (const auto &[seq, key] : newer) {
            if (reply.elements.size() == pageSize) {
                reply.more = true;
                break;
            }
            const Change &change = _data[key];
            QCborMap element;
            element.insert(QLatin1String("k"), key);
            element.insert(QLatin1String("v"), change.v);
            element.insert(QLatin1String("t"), change.t);
            reply.elements.append(element);
            reply.cursor = seq;
        }
        if (!reply.more && cursor <= _seq)
            reply.cursor = _seq;
        ++requests;
        return reply;
    }

    void reset()
    {
        _data.clear();
        _seq = 0;
        _epoch = QStringLiteral("e%1").arg(++_epochs);
    }

    qint64 seq() const { return _seq; }
    std::optional<QCborValue> value(const QString &key) const
    {
        const auto it = _data.constFind(key);
        return it == _data.cend() ? std::nullopt : std::optional<QCborValue>(it->v);
    }
    int requests = 0;

private:
    struct Change {
        QCborValue v;
        qint64 t = 0;
        qint64 seq = 0;
    };
    QHash<QString, Change> _data;
    qint64 _seq = 0;
    int _epochs = 1;
    QString _epoch = QStringLiteral("e1");
};

// Ratings: the latest rating of every key, and the latest wipe, which drops
// every rating stamped at or before it and travels as "wipe:all".
class FakeRatingServer {
public:
    struct Reply {
        QCborArray elements;
        qint64 cursor = 0;
    };

    Reply exchange(qint64 cursor, const QCborArray &batch, std::optional<qint64> wipe)
    {
        if (wipe && *wipe > _wipeT) {
            _wipeT = *wipe;
            _wipeSeq = ++_seq;
            for (auto it = _data.begin(); it != _data.end();)
                it = it->t <= _wipeT ? _data.erase(it) : std::next(it);
        }
        for (const QCborValue &element : batch) {
            const QCborMap e = element.toMap();
            const QString key = e.value(QLatin1String("k")).toString();
            const qint64 t = e.value(QLatin1String("t")).toInteger();
            const auto it = _data.constFind(key);
            if (t <= _wipeT || (it != _data.cend() && it->t >= t))
                continue;
            _data.insert(key, Rating{e.value(QLatin1String("s")), t, ++_seq});
        }
        Reply reply;
        if (_wipeSeq > cursor) {
            QCborMap element;
            element.insert(QLatin1String("k"), QStringLiteral("wipe:all"));
            element.insert(QLatin1String("t"), _wipeT);
            reply.elements.append(element);
        }
        QList<std::pair<qint64, QString>> newer;
        for (auto it = _data.cbegin(); it != _data.cend(); ++it) {
            if (it->seq > cursor)
                newer.append({it->seq, it.key()});
        }
        std::sort(newer.begin(), newer.end());
        for (const auto &[seq, key] : newer) {
            QCborMap element;
            element.insert(QLatin1String("k"), key);
            element.insert(QLatin1String("s"), _data[key].s);
            element.insert(QLatin1String("t"), _data[key].t);
            reply.elements.append(element);
        }
        reply.cursor = _seq;
        return reply;
    }

    qint64 seq() const { return _seq; }

private:
    struct Rating {
        QCborValue s;
        qint64 t = 0;
        qint64 seq = 0;
    };
    QHash<QString, Rating> _data;
    qint64 _seq = 0;
    qint64 _wipeT = -1;
    qint64 _wipeSeq = 0;
};

// One pass of the sync service over a store: account check, batches of
// 500, acknowledgement, a reset at most once, merge, cursor and epoch, and
// the list settlement at the end. inFlight runs once while the first
// request is out. Returns the number of requests, or -1 when the pass did
// not end within its bound.
inline int syncPass(UserStore &store, FakeSyncServer &server, const QString &account,
                    std::function<void()> inFlight = {})
{
    if (store.syncAccount() != account) {
        store.setSyncState({.account = account, .cursor = 0});
        store.syncQueueAll();
    }
    bool resetDone = false;
    for (int request = 1; request <= 50; ++request) {
        const QCborArray pending = store.syncPending();
        QCborArray batch;
        for (qsizetype i = 0; i < pending.size() && i < 500; ++i)
            batch.append(pending.at(i));
        const qint64 cursor = store.syncCursor();
        if (inFlight)
            std::exchange(inFlight, {})();
        const FakeSyncServer::Reply reply = server.exchange(cursor, batch);
        store.syncAcknowledge(batch);
        const std::optional<QString> epoch = store.syncEpoch();
        const bool reset = !resetDone && (reply.cursor < cursor || (epoch && *epoch != reply.epoch));
        if (reset) {
            resetDone = true;
            store.syncQueueAll(true);
        }
        store.applyRemote(reply.elements);
        store.setSyncState({.cursor = reset ? 0 : reply.cursor, .epoch = reply.epoch});
        if (reset || reply.more || (batch.size() == 500 && !store.syncPending().isEmpty()))
            continue;
        if (store.syncSettleLists())
            continue;
        store.setSyncState({.syncedAt = QDateTime::currentDateTime()});
        return request;
    }
    return -1;
}

// One run of the rating service: account and scope check, batches of 200
// with the pending wipe, acknowledgement and merge.
inline int ratePass(UserStore &store, FakeRatingServer &server, const QString &account,
                    const QString &scope)
{
    if (store.rateAccount() != account) {
        if (!store.rateAccount() || store.rateScope() == scope)
            store.rateQueueAll();
        else
            store.resetRatings(); // another scope's ratings are not sent
        store.setRateState(0, account, scope);
    }
    for (int request = 1; request <= 50; ++request) {
        const QCborArray pending = store.ratePending();
        QCborArray batch;
        for (qsizetype i = 0; i < pending.size() && i < 200; ++i)
            batch.append(pending.at(i));
        const std::optional<qint64> wipe = store.rateWipe();
        const FakeRatingServer::Reply reply = server.exchange(store.rateCursor(), batch, wipe);
        store.rateAcknowledge(batch, wipe);
        store.applyRemoteRatings(reply.elements);
        store.setRateState(reply.cursor);
        if (store.ratePending().isEmpty())
            return request;
    }
    return -1;
}

} // namespace zelvo::test
