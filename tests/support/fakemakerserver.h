#pragma once

#include "core/http/httpserver.h"

#include <QHash>
#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QObject>
#include <QSet>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

namespace zelvo::test {

// The maker's server as the clients see it, in process, over https with
// the test CA (TestTls). "/zelvoiptv/checkin" registers device ids with
// their secrets and answers each account's alert count and download days;
// "/zelvoiptv/devices" lists an account's devices and alerts, acknowledges
// and forgets, and answers 404 to unregistered devices and unknown keys and
// 403 to a wrong secret; "/zelvoiptv/sync" keeps each account's changes
// (below). Other paths are routes a test adds. Any request of
// a path can be delayed, held, dropped or failed by its number, and every
// request is logged with its raw body.
class FakeMakerServer : public QObject {
    Q_OBJECT
public:
    struct Logged {
        QByteArray method;
        QString path;
        QList<QPair<QString, QString>> query;
        QByteArray body;
        QJsonObject json;
        QStringList keys; // the body's top-level keys in the order sent
    };
    struct Device {
        QString key;
        QString ref;
        QString deviceId; // the device it stands for ("this"), if any
        QJsonValue platform = QJsonValue::Null;
        QJsonValue model = QJsonValue::Null;
        QString firstSeen; // ISO 8601
        QString lastSeen;
    };
    using Route = std::function<void(const Logged &request, HttpResponder *responder)>;

    FakeMakerServer();

    // Listening on 127.0.0.1 in TLS mode; empty when ready, else why not.
    QString start();
    QString base() const;

    // Faults for the n-th request (from 1) of a path.
    void delayNth(const QString &path, int n, int ms);
    // Answered (as it was computed on arrival) when released.
    void holdNth(const QString &path, int n);
    void release(const QString &path, int n);
    int held() const { return int(_held.size()); }
    // The connection closes without an answer. Qt's client sends a request
    // again when a kept connection closes that way, so a caller sees the
    // loss only when its retries are dropped too.
    void dropNth(const QString &path, int n);
    // Answers this status (and an empty object) instead.
    void failNth(const QString &path, int n, int status);
    // Every request of the path from now on.
    void failAll(const QString &path, int status) { _failAll.insert(path, status); }
    void clearFaults();

    void route(const QString &path, Route handler) { _routes.insert(path, std::move(handler)); }

    // Accounts.
    void setDownloadDays(const QString &account, const QJsonValue &days) { _days.insert(account, days); }
    void addDevice(const QString &account, const Device &device) { _devices[account].append(device); }
    // An alert object as the server lists it ({"id", "key", "platform", "model", "at"}).
    void addAlert(const QString &account, const QJsonObject &alert) { _alerts[account].append(alert); }
    QList<QJsonObject> alerts(const QString &account) const { return _alerts.value(account); }
    QList<Device> devices(const QString &account) const { return _devices.value(account); }
    // "/zelvoiptv/sync": per account the latest change of every key with a
    // sequence number (the server's copy wins ties); a device's cursor is
    // the highest number it has seen. Devices that never checked in get 403.
    int syncPageSize = 1000;
    // The server clock is this far ahead of the test process's.
    qint64 serverClockAheadMs = 0;
    // Loses the account's data and starts a new epoch.
    void resetSync(const QString &account);
    // The next `replies` sync replies of the account say "reset": true.
    void replyReset(const QString &account, int replies) { _syncResets.insert(account, replies); }
    // The value the server holds for a key, or none.
    std::optional<QJsonValue> syncValue(const QString &account, const QString &key) const;
    // "/zelvoiptv/ratings": per account the latest rating of every key and
    // the latest wipe, which drops every rating stamped at or before it and
    // travels as "wipe:all"; "more" after ratingsPageSize items. Devices
    // that never checked in get 403; 400 and 422 come from failNth.
    int ratingsPageSize = 1000;
    // The stars the server holds for a key: none when it holds no rating,
    // null when the rating was cleared.
    std::optional<QJsonValue> ratingOf(const QString &account, const QString &key) const;

    // Registered device ids and their secrets.
    QHash<QString, QString> secrets;

    QList<Logged> log;
    QList<Logged> logOf(const QString &path) const;
    int count(const QString &path) const { return int(logOf(path).size()); }

    // The top-level keys of a JSON object's text, in order.
    static QStringList keysOf(const QByteArray &json);

private:
    struct Fault {
        enum class Kind { delay, hold, drop, fail } kind;
        int value = 0;
    };
    struct Answer {
        int status = 200;
        QJsonObject body;
    };

    void _handle(const HttpRequest &request, HttpResponder *responder);
    Answer _checkin(const QJsonObject &body);
    Answer _devicesOf(const QJsonObject &body);
    static void _send(HttpResponder *responder, const Answer &answer);
    struct SyncChange {
        QJsonValue v;
        qint64 t = 0;
        qint64 seq = 0;
    };
    struct SyncData {
        QHash<QString, SyncChange> changes;
        qint64 seq = 0;
        int epochs = 1;
    };
    Answer _syncOf(const QJsonObject &body);
    bool _proven(const QJsonObject &body) const;
    struct Ratings {
        QHash<QString, SyncChange> ratings; // v: the stars
        qint64 seq = 0;
        qint64 wipeT = -1;
        qint64 wipeSeq = 0;
    };
    Answer _ratingsOf(const QJsonObject &body);
    QHash<QString, Ratings> _ratings;
    QHash<QString, SyncData> _sync;
    QHash<QString, int> _syncResets;

    HttpServer _server;
    QHash<QString, int> _seen;
    QHash<QPair<QString, int>, Fault> _faults;
    QHash<QString, int> _failAll;
    QHash<QPair<QString, int>, std::pair<QPointer<HttpResponder>, Answer>> _held;
    QHash<QString, Route> _routes;
    QHash<QString, QJsonValue> _days;
    QHash<QString, QList<Device>> _devices;
    QHash<QString, QList<QJsonObject>> _alerts;
};

} // namespace zelvo::test
