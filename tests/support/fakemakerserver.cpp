/*
 * Serves the maker's endpoints over TLS from tables kept per account and per device. _handle logs
 * and numbers each request, applies a drop or fail fault, and otherwise passes it to a test's
 * route or to the built-in method for its path. Those methods return an Answer, which is sent at
 * once, after a delay or on release(). Check-in fills `secrets`, against which the other built-in
 * endpoints prove a device, so it has to come first. Sync and ratings number their accepted
 * changes, and clients page through them with a cursor.
 */
#include "support/fakemakerserver.h"

#include "support/testtls.h"

#include <QDateTime>
#include <QJsonArray>
#include <QJsonDocument>
#include <QTimer>

namespace zelvo::test {

FakeMakerServer::FakeMakerServer()
{
    _server.setHandler([this](const HttpRequest &request, HttpResponder *responder) { _handle(request, responder); });
}

QString FakeMakerServer::start()
{
    // The test certificates have to be ready before the configuration is built, and TLS has to be
    // set before listening. Port 0 lets the system choose a free port.
    const QString error = TestTls::setUp();
    if (!error.isEmpty())
        return error;
    _server.setTlsConfiguration(TestTls::serverConfiguration());
    if (!_server.listen(0))
        return _server.errorString();
    return {};
}

// The port is known only once start() has succeeded, so ask for the address after that.
QString FakeMakerServer::base() const
{
    return QStringLiteral("https://127.0.0.1:%1").arg(_server.port());
}

// A path and number hold one fault, and a later call for the same pair replaces it. Numbers run
// from the server's creation, so for a path that has had 3 requests the next one is 4.
void FakeMakerServer::delayNth(const QString &path, int n, int ms)
{
    _faults.insert({path, n}, {Fault::Kind::delay, ms});
}

void FakeMakerServer::holdNth(const QString &path, int n)
{
    _faults.insert({path, n}, {Fault::Kind::hold, 0});
}

void FakeMakerServer::dropNth(const QString &path, int n)
{
    _faults.insert({path, n}, {Fault::Kind::drop, 0});
}

void FakeMakerServer::failNth(const QString &path, int n, int status)
{
    _faults.insert({path, n}, {Fault::Kind::fail, status});
}

// Affects requests still to come: answers already held or delayed stay pending, and the request
// numbers go on.
void FakeMakerServer::clearFaults()
{
    _faults.clear();
    _failAll.clear();
}

void FakeMakerServer::release(const QString &path, int n)
{
    // take() removes the entry, so a second release does nothing, as does one for a request that
    // was never held or whose responder has gone.
    const auto held = _held.take({path, n});
    if (held.first)
        _send(held.first, held.second);
}

QList<FakeMakerServer::Logged> FakeMakerServer::logOf(const QString &path) const
{
    QList<Logged> of;
    for (const Logged &entry : log) {
        if (entry.path == path)
            of.append(entry);
    }
    return of;
}

// Scans the raw text because QJsonObject does not keep the order in which keys were sent. From
// {"b":{"x":1},"a":["y"]} it gets b and a: x lies at depth 2, and y has no colon after it.
QStringList FakeMakerServer::keysOf(const QByteArray &json)
{
    // Strings at depth 1 followed by ":" are the keys.
    QStringList keys;
    int depth = 0;
    for (qsizetype i = 0; i < json.size(); ++i) {
        const char c = json.at(i);
        if (c == '{' || c == '[') {
            ++depth;
        } else if (c == '}' || c == ']') {
            --depth;
        } else if (c == '"') {
            qsizetype end = i + 1;
            // A backslash takes the next character with it, so an escaped quote does not end the
            // string.
            while (end < json.size() && json.at(end) != '"')
                end += json.at(end) == '\\' ? 2 : 1;
            qsizetype after = end + 1;
            while (after < json.size() && QChar::isSpace(json.at(after)))
                ++after;
            if (depth == 1 && after < json.size() && json.at(after) == ':') {
                // The parser decodes the key's escapes; the brackets make the lone string a
                // complete document for it.
                const QJsonDocument key = QJsonDocument::fromJson("[" + json.mid(i, end - i + 1) + "]");
                keys.append(key.array().at(0).toString());
            }
            // Jumps to the closing quote, so braces inside a string never change the depth.
            i = end;
        }
    }
    return keys;
}

void FakeMakerServer::_send(HttpResponder *responder, const Answer &answer)
{
    responder->respond(answer.status, {{"Content-Type", "application/json"}},
                       QJsonDocument(answer.body).toJson(QJsonDocument::Compact));
}

void FakeMakerServer::_handle(const HttpRequest &request, HttpResponder *responder)
{
    Logged entry;
    entry.method = request.method;
    entry.path = request.path;
    entry.query = request.query;
    entry.body = request.body;
    entry.json = QJsonDocument::fromJson(request.body).object();
    entry.keys = keysOf(request.body);
    // Logged and numbered before any fault applies, so dropped and failed requests show up in
    // count() too.
    log.append(entry);
    const int n = ++_seen[request.path];

    const std::optional<Fault> fault = _faults.contains({request.path, n})
                                           ? std::optional<Fault>(_faults.value({request.path, n}))
                                           : std::nullopt;
    // A dropped request is never carried out: it leaves no trace in the accounts.
    if (fault && fault->kind == Fault::Kind::drop) {
        responder->closeConnection();
        return;
    }
    Answer answer;
    // A failure for this number beats failAll, and either one replaces the handling, so the tables
    // stay unchanged.
    if (fault && fault->kind == Fault::Kind::fail) {
        answer.status = fault->value;
    } else if (_failAll.contains(request.path)) {
        // Routes are looked up before the built-in paths, so a test can take over one of those as
        // well.
        answer.status = _failAll.value(request.path);
    } else if (_routes.contains(request.path)) {
        // The route does its own answering, including the timing, so the hold and delay steps
        // below are not reached.
        _routes.value(request.path)(entry, responder);
        return;
    } else if (request.path == QLatin1String("/zelvoiptv/checkin") && request.method == "POST") {
        answer = _checkin(entry.json);
    } else if (request.path == QLatin1String("/zelvoiptv/devices") && request.method == "POST") {
        answer = _devicesOf(entry.json);
    } else if (request.path == QLatin1String("/zelvoiptv/sync") && request.method == "POST") {
        answer = _syncOf(entry.json);
    } else if (request.path == QLatin1String("/zelvoiptv/ratings") && request.method == "POST") {
        answer = _ratingsOf(entry.json);
    } else {
        answer.status = 404;
    }

    // The request has taken effect by now; only its answer waits. A test can thus see the new
    // state while the client still has no reply.
    if (fault && fault->kind == Fault::Kind::hold) {
        _held.insert({request.path, n}, {QPointer<HttpResponder>(responder), answer});
    } else if (fault && fault->kind == Fault::Kind::delay) {
        QPointer<HttpResponder> later(responder);
        // The server is the timer's context, so pending answers end with it; the guarded pointer
        // covers a responder that goes earlier.
        QTimer::singleShot(fault->value, this, [later, answer] {
            if (later)
                _send(later, answer);
        });
    } else {
        _send(responder, answer);
    }
}

FakeMakerServer::Answer FakeMakerServer::_checkin(const QJsonObject &body)
{
    const QString id = body.value(QStringLiteral("device_id")).toString();
    const QString secret = body.value(QStringLiteral("device_secret")).toString();
    if (id.isEmpty())
        return {400, {}};
    // The first check-in of an id sets its secret, and later ones have to repeat it.
    if (secrets.contains(id) && secrets.value(id) != secret)
        return {403, {}};
    secrets.insert(id, secret);
    const QJsonValue accountValue = body.value(QStringLiteral("account"));
    const QString account = accountValue.toString();
    QJsonObject reply;
    // Without an account given as text, the device is registered but listed nowhere, and the reply
    // has no alert count.
    if (accountValue.isString()) {
        const QString now = QDateTime::currentDateTimeUtc().toString(Qt::ISODate);
        QList<Device> &devices = _devices[account];
        auto it = std::find_if(devices.begin(), devices.end(), [&](const Device &d) { return d.deviceId == id; });
        if (it == devices.end()) {
            Device device;
            // Derived from the id, so tests can predict them: abcdef gets the key k-abcdef and the
            // ref cdef.
            device.key = QStringLiteral("k-") + id;
            device.ref = id.right(4);
            device.deviceId = id;
            device.firstSeen = now;
            devices.append(device);
            // Appending may move the list's storage, so the iterator is taken afresh.
            it = devices.end() - 1;
        }
        it->platform = body.value(QStringLiteral("platform"));
        // Null keeps the field in the device listing, whereas an undefined value would be left out
        // of the JSON object.
        it->model = body.contains(QStringLiteral("model")) ? body.value(QStringLiteral("model")) : QJsonValue::Null;
        it->lastSeen = now;
        reply.insert(QStringLiteral("alerts"), int(_alerts.value(account).size()));
    }
    // An account without its own setting falls back to the one stored under the empty name. A null
    // set for the account itself stops that fallback and leaves the field out.
    const QJsonValue days = _days.value(account, _days.value(QString()));
    if (!days.isUndefined() && !days.isNull())
        reply.insert(QStringLiteral("download_days"), days);
    return {200, reply};
}

// Forgetting and acknowledging come before the lists are built, so the reply already shows their
// effect.
FakeMakerServer::Answer FakeMakerServer::_devicesOf(const QJsonObject &body)
{
    const QString id = body.value(QStringLiteral("device_id")).toString();
    const QString account = body.value(QStringLiteral("account")).toString();
    if (!secrets.contains(id))
        return {404, {}};
    if (secrets.value(id) != body.value(QStringLiteral("device_secret")).toString())
        return {403, {}};
    if (body.contains(QStringLiteral("forget"))) {
        const QString key = body.value(QStringLiteral("forget")).toString();
        QList<Device> &devices = _devices[account];
        const auto gone = std::remove_if(devices.begin(), devices.end(), [&](const Device &d) { return d.key == key; });
        // An unknown key ends the request here, so an "ack" sent with it is not applied.
        if (gone == devices.end())
            return {404, {}};
        devices.erase(gone, devices.end());
    }
    if (body.contains(QStringLiteral("ack"))) {
        // Acknowledges everything up to the given id: with alerts 1, 2 and 3, an ack of 2 leaves
        // only 3.
        const qint64 upTo = qint64(body.value(QStringLiteral("ack")).toDouble());
        QList<QJsonObject> &alerts = _alerts[account];
        alerts.erase(std::remove_if(alerts.begin(), alerts.end(),
                                    [&](const QJsonObject &a) { return qint64(a.value(QStringLiteral("id")).toDouble()) <= upTo; }),
                     alerts.end());
    }
    QJsonArray devices;
    for (const Device &device : _devices.value(account)) {
        devices.append(QJsonObject {{QStringLiteral("key"), device.key},
                                    {QStringLiteral("ref"), device.ref},
                                    {QStringLiteral("platform"), device.platform},
                                    {QStringLiteral("model"), device.model},
                                    {QStringLiteral("first_seen_at"), device.firstSeen},
                                    {QStringLiteral("last_seen_at"), device.lastSeen},
                                    {QStringLiteral("this"), !device.deviceId.isEmpty() && device.deviceId == id}});
    }
    QJsonArray alerts;
    for (const QJsonObject &alert : _alerts.value(account))
        alerts.append(alert);
    return {200, QJsonObject {{QStringLiteral("devices"), devices}, {QStringLiteral("alerts"), alerts}}};
}


// Numbering starts again from 0, so cursors from before mean nothing; the changed epoch, "e1" to
// "e2" the first time, lets a client notice. Replies still owed by replyReset() are kept.
void FakeMakerServer::resetSync(const QString &account)
{
    SyncData &data = _sync[account];
    data.changes.clear();
    data.seq = 0;
    ++data.epochs;
}

// A key stored with null gives a null value, which sets it apart from a key the server has never
// held.
std::optional<QJsonValue> FakeMakerServer::syncValue(const QString &account, const QString &key) const
{
    const auto data = _sync.constFind(account);
    if (data == _sync.cend() || !data->changes.contains(key))
        return std::nullopt;
    return data->changes.value(key).v;
}

// The id has to be present as well: value() gives an empty string for an unknown one, which would
// equal a missing secret.
bool FakeMakerServer::_proven(const QJsonObject &body) const
{
    const QString id = body.value(QStringLiteral("device_id")).toString();
    return secrets.contains(id) && secrets.value(id) == body.value(QStringLiteral("device_secret")).toString();
}

FakeMakerServer::Answer FakeMakerServer::_syncOf(const QJsonObject &body)
{
    if (!_proven(body))
        return {403, {}};
    const QString account = body.value(QStringLiteral("account")).toString();
    const qint64 since = qint64(body.value(QStringLiteral("since")).toDouble());
    SyncData &data = _sync[account];
    for (const QJsonValue &item : body.value(QStringLiteral("items")).toArray()) {
        const QJsonObject change = item.toObject();
        const QString key = change.value(QStringLiteral("k")).toString();
        const qint64 t = qint64(change.value(QStringLiteral("t")).toDouble());
        const auto held = data.changes.constFind(key);
        // With a change stamped 5 held, another 5 is ignored and a 6 replaces it.
        if (held != data.changes.cend() && held->t >= t)
            continue;
        // A replaced key gets a new number and loses its old one, so it is sent again to devices
        // that had seen it, once and with its latest value only. The sending device gets its
        // accepted changes back too.
        data.changes.insert(key, {change.value(QStringLiteral("v")), t, ++data.seq});
    }
    QList<std::pair<qint64, QString>> newer;
    for (auto it = data.changes.cbegin(); it != data.changes.cend(); ++it) {
        if (it->seq > since)
            newer.append({it->seq, it.key()});
    }
    std::sort(newer.begin(), newer.end());
    QJsonArray items;
    qint64 cursor = std::min(since, data.seq);
    bool more = false;
    for (const auto &[seq, key] : newer) {
        // Set only when a change is found beyond the page. With 5 new keys numbered 1 to 5 and a
        // page size of 2, the cursors are 2, 4 and 5, and the first two replies say "more".
        if (items.size() == syncPageSize) {
            more = true;
            break;
        }
        const SyncChange &change = data.changes[key];
        items.append(QJsonObject {{QStringLiteral("k"), key}, {QStringLiteral("v"), change.v}, {QStringLiteral("t"), change.t}});
        cursor = seq;
    }
    // This can also move the cursor back: right after resetSync(), a request with since 40 and no
    // items gets 0.
    if (!more)
        cursor = data.seq;
    QJsonObject reply {{QStringLiteral("server_time"), double(QDateTime::currentMSecsSinceEpoch() + serverClockAheadMs)},
                       {QStringLiteral("cursor"), double(cursor)},
                       {QStringLiteral("epoch"), QStringLiteral("e%1").arg(data.epochs)},
                       {QStringLiteral("items"), items}};
    if (more)
        reply.insert(QStringLiteral("more"), true);
    // Each reply that gets this far uses up one; requests refused with 403 do not. The items and
    // the cursor are sent as usual.
    if (_syncResets.value(account) > 0) {
        --_syncResets[account];
        reply.insert(QStringLiteral("reset"), true);
    }
    return {200, reply};
}

} // namespace zelvo::test
