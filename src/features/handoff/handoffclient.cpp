/*
 * Speaks to the handoff relay through a MakerApi and turns its replies into small structs. Each
 * request builds its fields and goes through _post or _get, where answerOf makes the HTTP status
 * and body into a JSON object or a HandoffException. The calling method then reads its fields and
 * decides whether a missing one is an error or gets a default. A receiver calls open, then poll
 * and ack with the sid it was given; a sender can look up that session with info, then call send
 * and status.
 */
#include "features/handoff/handoffclient.h"

#include "data/makerapi.h"

#include <QJsonValue>

#include <climits>
#include <cmath>

namespace zelvo {

namespace {

// Endpoint names are appended directly, so the slash at the end is needed: "open" becomes
// "/zelvoiptv/handoff/open".
const QString kRelayPath = QStringLiteral("/zelvoiptv/handoff/");

// A number's integer part, else the default.
int relayNumber(const QJsonValue &value, int fallback)
{
    // isDouble holds for whole JSON numbers too. A number sent as text, such as "600", takes the
    // fallback.
    if (!value.isDouble())
        return fallback;
    const double whole = std::trunc(value.toDouble());
    // Limits are checked before the cast, because converting a double that does not fit an int is
    // undefined. 600.9 gives 600 and 1e12 gives INT_MAX; zero and negative numbers pass through.
    if (whole >= double(INT_MAX))
        return INT_MAX;
    if (whole <= double(INT_MIN))
        return INT_MIN;
    return int(whole);
}

std::optional<QString> relayText(const QJsonObject &answer, const char *key)
{
    // A missing key reads as undefined and so gives none, while an empty string counts as present.
    const QJsonValue value = answer.value(QLatin1String(key));
    if (!value.isString())
        return std::nullopt;
    return value.toString();
}

using RelayFields = QList<QPair<QString, QJsonValue>>;

// Bodies are built outside the coroutines: g++ 12 fails on an initializer
// list inside one. Keys go in the order the relay documents them.
RelayFields openBody(const QString &deviceId, const QString &deviceSecret, const QString &platform, const QString &pub)
{
    // A list of pairs keeps this order; a QJsonObject would sort the keys.
    return {{QStringLiteral("device_id"), deviceId},
            {QStringLiteral("device_secret"), deviceSecret},
            {QStringLiteral("platform"), platform},
            {QStringLiteral("pub"), pub}};
}

RelayFields pollBody(const QString &deviceId, const QString &deviceSecret, const QString &sid)
{
    return {{QStringLiteral("sid"), sid},
            {QStringLiteral("device_id"), deviceId},
            {QStringLiteral("device_secret"), deviceSecret}};
}

RelayFields ackBody(const QString &deviceId, const QString &deviceSecret, int accountCount, bool ok, const QString &sid)
{
    // The count and the flag are passed in the opposite order to the one they are written in here,
    // so take care when changing either.
    return {{QStringLiteral("sid"), sid},
            {QStringLiteral("device_id"), deviceId},
            {QStringLiteral("device_secret"), deviceSecret},
            {QStringLiteral("ok"), ok},
            {QStringLiteral("n_accounts"), accountCount}};
}

RelayFields sendBody(const QString &envelope, const QString &sid)
{
    return {{QStringLiteral("sid"), sid}, {QStringLiteral("blob"), envelope}};
}

} // namespace

QString HandoffSession::toString() const
{
    return QStringLiteral("HandoffSession(%1, %2, %3 s)").arg(sid, code).arg(expiresIn);
}

// Leaves out pub, so two infos that print alike can still compare unequal.
QString HandoffInfo::toString() const
{
    return QStringLiteral("HandoffInfo(%1, %2, %3)").arg(sid, platform, state);
}

QString handoffErrorName(HandoffError error)
{
    // There is no default case, so compilers that check enum switches can warn when a new error is
    // not named here.
    switch (error) {
    case HandoffError::noService: return QStringLiteral("noService");
    case HandoffError::network: return QStringLiteral("network");
    case HandoffError::server: return QStringLiteral("server");
    case HandoffError::expired: return QStringLiteral("expired");
    case HandoffError::badSecret: return QStringLiteral("badSecret");
    case HandoffError::forbidden: return QStringLiteral("forbidden");
    case HandoffError::checkinFirst: return QStringLiteral("checkinFirst");
    case HandoffError::secretUnbound: return QStringLiteral("secretUnbound");
    case HandoffError::alreadySent: return QStringLiteral("alreadySent");
    case HandoffError::tooBig: return QStringLiteral("tooBig");
    case HandoffError::rateLimited: return QStringLiteral("rateLimited");
    }
    // Reached only by a value outside the enumerators.
    return QStringLiteral("server");
}

QString toString(HandoffError error)
{
    return QStringLiteral("HandoffError.") + handoffErrorName(error);
}

// The text is built from _error, so _error must stay declared before _what. Storing the bytes
// keeps the pointer from what() valid as long as the exception lives.
HandoffException::HandoffException(HandoffError error)
    : _error(error)
    , _what(toString().toUtf8())
{
}

QString HandoffException::toString() const
{
    return QStringLiteral("HandoffException(") + handoffErrorName(_error) + QLatin1Char(')');
}

HandoffClient::HandoffClient(HandoffClientOptions options)
    : _client(options.client)
{
    // A client passed in wins over a base and stays owned by the caller, who must keep it alive.
    // With neither, _client stays null and _api falls back to the shared one.
    if (!_client && options.base) {
        _own = std::make_unique<MakerApi>(*options.base);
        _client = _own.get();
    }
}

// Defined here because the header only declares MakerApi, and unique_ptr needs the full type to
// delete it.
HandoffClient::~HandoffClient() = default;

MakerApi &HandoffClient::_api() const
{
    // The shared instance is looked up on each call and not stored.
    return _client ? *_client : MakerApi::instance();
}

QString HandoffClient::base() const
{
    return _api().base();
}

QJsonObject HandoffClient::answerOf(int status, const std::optional<QJsonObject> &body)
{
    // Without a body detail is null and matches none of the texts below, so a bare 403 means
    // forbidden and a bare 409 means server.
    const QJsonValue detail = body ? body->value(QLatin1String("detail")) : QJsonValue();
    switch (status) {
    case 200:
        // Success needs a JSON object as well; a 200 without one is a server error, also for calls
        // that ignore the content.
        if (body)
            return *body;
        throw HandoffException(HandoffError::server);
    case 403:
        throw HandoffException(detail == QJsonValue(QStringLiteral("bad_secret")) ? HandoffError::badSecret
                                                                                    : HandoffError::forbidden);
    case 404:
        throw HandoffException(HandoffError::expired);
    case 409:
        if (detail == QJsonValue(QStringLiteral("checkin_first")))
            throw HandoffException(HandoffError::checkinFirst);
        if (detail == QJsonValue(QStringLiteral("secret_unbound")))
            throw HandoffException(HandoffError::secretUnbound);
        if (detail == QJsonValue(QStringLiteral("already_sent")))
            throw HandoffException(HandoffError::alreadySent);
        throw HandoffException(HandoffError::server);
    case 413:
        throw HandoffException(HandoffError::tooBig);
    case 429:
        throw HandoffException(HandoffError::rateLimited);
    // Other success codes such as 204 end here too: only 200 is accepted.
    default:
        throw HandoffException(HandoffError::server);
    }
}

QCoro::Task<QJsonObject> HandoffClient::_post(QString endpoint, QList<QPair<QString, QJsonValue>> body)
{
    // Checked before the request, so a build without a server address sends nothing.
    if (base().isEmpty())
        throw HandoffException(HandoffError::noService);
    MakerReply reply;
    try {
        reply = co_await _api().post(kRelayPath + endpoint, std::move(body), kTimeoutMs);
    } catch (const MakerApiUnreachable &) {
        throw HandoffException(HandoffError::network);
    }
    co_return answerOf(reply.status, reply.json);
}

QCoro::Task<QJsonObject> HandoffClient::_get(QString endpoint, QList<QPair<QString, QString>> query)
{
    if (base().isEmpty())
        throw HandoffException(HandoffError::noService);
    MakerReply reply;
    try {
        reply = co_await _api().get(kRelayPath + endpoint, std::move(query), kTimeoutMs);
    } catch (const MakerApiUnreachable &) {
        throw HandoffException(HandoffError::network);
    }
    co_return answerOf(reply.status, reply.json);
}

QCoro::Task<HandoffSession> HandoffClient::open(QString deviceId, QString deviceSecret, QString platform, QString pub)
{
    QCoro::Task<QJsonObject> call = _post(QStringLiteral("open"), openBody(deviceId, deviceSecret, platform, pub));
    const QJsonObject answer = co_await std::move(call);
    const std::optional<QString> sid = relayText(answer, "sid");
    const std::optional<QString> code = relayText(answer, "code");
    // Both are required: later calls need the sid and users type the code. Only the lifetime has a
    // default.
    if (!sid || !code)
        throw HandoffException(HandoffError::server);
    HandoffSession session;
    session.sid = *sid;
    session.code = *code;
    session.expiresIn = relayNumber(answer.value(QLatin1String("expires_in")), kDefaultLifetimeSeconds);
    co_return session;
}

QCoro::Task<std::optional<QString>> HandoffClient::poll(QString deviceId, QString deviceSecret, QString sid)
{
    QCoro::Task<QJsonObject> call = _post(QStringLiteral("poll"), pollBody(deviceId, deviceSecret, sid));
    const QJsonObject answer = co_await std::move(call);
    // Any other or missing state counts as still waiting. An ended session does not come this way:
    // its 404 is thrown as expired.
    if (answer.value(QLatin1String("st")) != QJsonValue(QStringLiteral("ready")))
        co_return std::nullopt;
    // A ready answer without a text blob also gives none, so the caller cannot tell it from
    // waiting.
    co_return relayText(answer, "blob");
}

QCoro::Task<void> HandoffClient::ack(QString deviceId, QString deviceSecret, int accountCount, bool ok, QString sid)
{
    QCoro::Task<QJsonObject> call = _post(QStringLiteral("ack"), ackBody(deviceId, deviceSecret, accountCount, ok, sid));
    // The answer's content is dropped, but the wait is needed to bring relay errors to the caller.
    co_await std::move(call);
}

QCoro::Task<void> HandoffClient::send(QString envelope, QString sid)
{
    QCoro::Task<QJsonObject> call = _post(QStringLiteral("send"), sendBody(envelope, sid));
    co_await std::move(call);
}

QCoro::Task<HandoffInfo> HandoffClient::info(std::optional<QString> code, std::optional<QString> sid)
{
    QList<QPair<QString, QString>> query;
    if (sid)
        query.append(qMakePair(QStringLiteral("sid"), *sid));
    if (code)
        query.append(qMakePair(QStringLiteral("code"), *code));
    QCoro::Task<QJsonObject> call = _get(QStringLiteral("info"), std::move(query));
    const QJsonObject answer = co_await std::move(call);
    HandoffInfo info;
    // If the relay does not repeat the sid, the one asked for is used; after a lookup by code
    // alone it would then be empty.
    info.sid = relayText(answer, "sid").value_or(sid.value_or(QString()));
    info.platform = relayText(answer, "platform").value_or(QString());
    info.state = relayText(answer, "state").value_or(QStringLiteral("waiting"));
    info.pub = relayText(answer, "pub");
    co_return info;
}

QCoro::Task<HandoffStatus> HandoffClient::status(QString sid)
{
    QList<QPair<QString, QString>> query;
    query.append(qMakePair(QStringLiteral("sid"), sid));
    QCoro::Task<QJsonObject> call = _get(QStringLiteral("status"), std::move(query));
    const QJsonObject answer = co_await std::move(call);
    HandoffStatus status;
    // A missing state reads as waiting, so neither received() nor failed() is true.
    status.st = relayText(answer, "st").value_or(QStringLiteral("waiting"));
    co_return status;
}

HandoffClientFactory &handoffClientFactory()
{
    // Created on first use and returned by reference, so assigning to it changes later clients,
    // while those already handed out stay as they are.
    static HandoffClientFactory factory = [](const HandoffClientOptions &options) {
        return std::make_shared<HandoffClient>(options);
    };
    return factory;
}

} // namespace zelvo
