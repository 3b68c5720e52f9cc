/*
 * Plays the relay's six endpoints from memory, on routes of a FakeMakerServer. Each request goes
 * to _handle, which numbers it, then takes a scripted reply or has _answer work one out, and sends
 * that at once, after a timer or on releaseHeld(). A session is created by open, filled by send
 * and closed by ack, with info, poll and status reading it in between. Those lookups end in _live,
 * so expiry follows the clock that advance() shifts. Device secrets are read from the server, so a
 * check-in there has to come before open, poll or ack.
 */
#include "support/fakehandoffrelay.h"

#include "core/http/httpresponder.h"

#include <QDateTime>
#include <QJsonDocument>
#include <QPointer>
#include <QRandomGenerator>
#include <QTimer>

#include <utility>

namespace zelvo::test {

namespace {

// All 64 characters stay unescaped in a URL query, which is where info and status take the sid
// from.
const QString kSidAlphabet = QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_");

// bounded() excludes its upper limit, so the index stays within the alphabet, which must not be
// empty.
QString randomOf(const QString &alphabet, int length)
{
    QString text;
    for (int i = 0; i < length; ++i)
        text += alphabet.at(int(QRandomGenerator::global()->bounded(alphabet.size())));
    return text;
}

// The first match wins. A missing key and an empty value both come back as an empty string.
QString queryOf(const FakeMakerServer::Logged &request, const QString &key)
{
    for (const auto &[name, value] : request.query) {
        if (name == key)
            return value;
    }
    return {};
}

void respondWith(HttpResponder *responder, int status, const QByteArray &body)
{
    responder->respond(status, {{"Content-Type", "application/json"}}, body);
}

} // namespace

FakeHandoffRelay::FakeHandoffRelay(FakeMakerServer &server)
    : _server(server)
{
    // The handlers keep `this` in the server's route table, so the relay has to live as long as
    // the server may dispatch requests.
    for (const char *endpoint : {"open", "poll", "ack", "send", "info", "status"}) {
        const QString name = QString::fromLatin1(endpoint);
        _server.route(QStringLiteral("/zelvoiptv/handoff/") + name,
                      [this, name](const FakeMakerServer::Logged &request, HttpResponder *responder) {
                          _handle(name, request, responder);
                      });
    }
}

// Wall time plus what advance() has added. With a lifetime of 600 seconds, advance(600) ends a
// session opened just before, without waiting.
qint64 FakeHandoffRelay::_now() const
{
    return QDateTime::currentMSecsSinceEpoch() + _aheadMs;
}

int FakeHandoffRelay::releaseHeld()
{
    // The list is emptied before the first answer goes out, so held() is already 0 and no entry
    // can be answered twice.
    const QList<Held> held = std::exchange(_held, {});
    for (const Held &one : held) {
        if (one.responder)
            respondWith(one.responder, one.status, one.body);
    }
    // Entries whose responder has gone are counted too, though nothing was sent for them.
    return int(held.size());
}

// Ignores expiry, so a session that has run out is still found; info passes its sid on to _live.
// The result is a copy, and changing it leaves `sessions` as it was.
std::optional<FakeHandoffRelay::Session> FakeHandoffRelay::byCode(const QString &code) const
{
    for (const Session &session : sessions) {
        if (session.code == code)
            return session;
    }
    return std::nullopt;
}

// Expired sessions stay in the table and are only hidden here, from the very millisecond of
// expiresAtMs. The pointer leads into the hash, so don't keep it across an insert or removal.
FakeHandoffRelay::Session *FakeHandoffRelay::_live(const QString &sid)
{
    const auto it = sessions.find(sid);
    if (it == sessions.end() || it->expiresAtMs <= _now())
        return nullptr;
    return &it.value();
}

void FakeHandoffRelay::_handle(const QString &endpoint, const FakeMakerServer::Logged &request,
                               HttpResponder *responder)
{
    // Scripted requests count as well, and clearScripts() does not restart the numbering.
    const int n = ++_seen[endpoint];
    std::optional<Scripted> scripted;
    // A script for the exact number beats the one under 0: with both 0 and 2 set, the second
    // request gets the latter and the third the former again.
    if (_scripts.contains({endpoint, n}))
        scripted = _scripts.value({endpoint, n});
    else if (_scripts.contains({endpoint, 0}))
        scripted = _scripts.value({endpoint, 0});
    int status = 200;
    QByteArray body;
    int delayMs = 0;
    // A scripted request skips _answer, so it changes no session and uses up none of openLimit.
    if (scripted) {
        status = scripted->status;
        body = scripted->body;
        delayMs = scripted->delayMs;
    } else {
        const Answer answer = _answer(endpoint, request);
        status = answer.status;
        body = QJsonDocument(answer.body).toJson(QJsonDocument::Compact);
    }
    if (delayMs < 0) {
        _held.append({QPointer<HttpResponder>(responder), status, body});
        return;
    }
    if (delayMs == 0) {
        respondWith(responder, status, body);
        return;
    }
    QPointer<HttpResponder> later(responder);
    // With the responder as context, the timer's call is dropped if the responder is destroyed
    // first.
    QTimer::singleShot(delayMs, responder, [later, status, body] {
        if (later)
            respondWith(later, status, body);
    });
}

FakeHandoffRelay::Answer FakeHandoffRelay::_answer(const QString &endpoint, const FakeMakerServer::Logged &request)
{
    const QJsonObject &body = request.json;
    const QString deviceId = body.value(QStringLiteral("device_id")).toString();
    const QString secret = body.value(QStringLiteral("device_secret")).toString();
    const auto refused = [](const char *detail, int status) {
        return Answer{status, QJsonObject{{QStringLiteral("detail"), QString::fromLatin1(detail)}}};
    };
    const bool receiver = endpoint == QLatin1String("open") || endpoint == QLatin1String("poll")
                          || endpoint == QLatin1String("ack");
    if (receiver) {
        // Asked before comparing, so that an unknown device gets 409 and not the 403 of a wrong
        // secret.
        if (!_server.secrets.contains(deviceId))
            return refused("checkin_first", 409);
        if (_server.secrets.value(deviceId) != secret)
            return refused("bad_secret", 403);
    }

    if (endpoint == QLatin1String("open")) {
        if (unbound.contains(deviceId))
            return refused("secret_unbound", 409);
        // Refused opens count too. With openLimit 2 the third is refused, and so is every later
        // one, as advance() does not clear the count.
        if (++_opens[deviceId] > openLimit)
            return refused("rate_limited", 429);
        Session session;
        // The sid is the table's key, so a repeated one would overwrite a running session.
        do
            session.sid = randomOf(kSidAlphabet, 16);
        while (sessions.contains(session.sid));
        session.code = randomOf(kCodeAlphabet, 8);
        session.deviceId = deviceId;
        session.platform = body.value(QStringLiteral("platform")).toString();
        session.pub = body.value(QStringLiteral("pub")).toString();
        session.expiresAtMs = _now() + qint64(lifetimeSeconds) * 1000;
        sessions.insert(session.sid, session);
        QJsonObject reply{{QStringLiteral("sid"), session.sid}, {QStringLiteral("code"), session.code}};
        if (sendsExpiry)
            reply.insert(QStringLiteral("expires_in"), lifetimeSeconds);
        return {200, reply};
    }

    if (endpoint == QLatin1String("info")) {
        const QString sid = queryOf(request, QStringLiteral("sid"));
        const QString code = queryOf(request, QStringLiteral("code"));
        const Session *session = nullptr;
        // A sid decides alone when given; the code is tried only without one.
        if (!sid.isEmpty())
            session = _live(sid);
        else if (const std::optional<Session> found = byCode(code))
            session = _live(found->sid);
        if (!session)
            return {404, {}};
        // The state depends on the blob alone, so it still says "sent" after an ack. Whole seconds
        // are reported: 1500 ms left reads as 1, and 999 ms as 0 though the session is live.
        QJsonObject reply{{QStringLiteral("sid"), session->sid},
                          {QStringLiteral("code"), session->code},
                          {QStringLiteral("platform"), session->platform},
                          {QStringLiteral("state"), session->blob ? QStringLiteral("sent") : QStringLiteral("waiting")},
                          {QStringLiteral("pub"), session->pub},
                          {QStringLiteral("expires_in"), int((session->expiresAtMs - _now()) / 1000)}};
        return {200, reply};
    }

    const QString sid = endpoint == QLatin1String("status") ? queryOf(request, QStringLiteral("sid"))
                                                            : body.value(QStringLiteral("sid")).toString();
    Session *session = _live(sid);
    if (!session)
        return {404, {}};
    // Only poll and ack are tied to the opening device; send comes from the other side.
    if (receiver && session->deviceId != deviceId)
        return {403, {}};

    if (endpoint == QLatin1String("poll")) {
        // Polling leaves the blob in place, so a repeated poll gets it again.
        if (!session->blob)
            return {200, QJsonObject{{QStringLiteral("st"), QStringLiteral("waiting")}}};
        return {200, QJsonObject{{QStringLiteral("st"), QStringLiteral("ready")}, {QStringLiteral("blob"), *session->blob}}};
    }
    if (endpoint == QLatin1String("send")) {
        const QString blob = body.value(QStringLiteral("blob")).toString();
        // Exactly maxBlob passes. Size is judged first, so an oversized second send gets 413, not
        // 409.
        if (blob.size() > maxBlob)
            return {413, {}};
        // Tests for presence, not content: an empty blob also counts as sent.
        if (session->blob)
            return refused("already_sent", 409);
        session->blob = blob;
        return {200, QJsonObject{{QStringLiteral("ok"), true}}};
    }
    if (endpoint == QLatin1String("ack")) {
        // A later ack overwrites the outcome of an earlier one, while acks keeps the number of
        // them.
        ++session->acks;
        const bool ok = body.value(QStringLiteral("ok")).toBool();
        session->st = ok ? QStringLiteral("received") : QStringLiteral("failed");
        session->nAccounts = body.value(QStringLiteral("n_accounts")).toInt();
        return {200, QJsonObject{{QStringLiteral("ok"), true}}};
    }
    // status
    return {200, QJsonObject{{QStringLiteral("st"), session->st}, {QStringLiteral("n_accounts"), session->nAccounts}}};
}

} // namespace zelvo::test
