#pragma once

#include <QByteArray>
#include <QCoroTask>
#include <QJsonObject>
#include <QList>
#include <QPair>
#include <QString>
#include <exception>
#include <functional>
#include <memory>
#include <optional>

namespace zelvo {

class MakerApi;

// A receiver's relay session.
struct HandoffSession {
    QString sid;
    QString code;      // what users type
    int expiresIn = 0; // seconds
    bool operator==(const HandoffSession &) const = default;
    QString toString() const;
};

// A waiting receiver as a sender sees it.
struct HandoffInfo {
    QString sid;
    QString platform;
    QString state; // "waiting" while nothing was sent
    std::optional<QString> pub;
    bool operator==(const HandoffInfo &) const = default;
    QString toString() const;
};

// A sent handoff: "waiting", "received" or "failed".
struct HandoffStatus {
    QString st;
    bool received() const { return st == QLatin1String("received"); }
    bool failed() const { return st == QLatin1String("failed"); }
    bool operator==(const HandoffStatus &) const = default;
    QString toString() const { return QStringLiteral("HandoffStatus(") + st + QLatin1Char(')'); }
};

enum class HandoffError {
    // The build names no server (or no usable one): nothing is sent.
    noService,
    network,
    server,
    expired,
    badSecret,
    forbidden,
    checkinFirst,
    secretUnbound,
    alreadySent,
    tooBig,
    rateLimited,
};
// "network", "badSecret", ...
QString handoffErrorName(HandoffError error);
// "HandoffError.network"
QString toString(HandoffError error);

class HandoffException : public std::exception {
public:
    explicit HandoffException(HandoffError error);
    HandoffError error() const { return _error; }
    // "HandoffException(<error>)"
    QString toString() const;
    const char *what() const noexcept override { return _what.constData(); }

private:
    HandoffError _error;
    QByteArray _what;
};

struct HandoffClientOptions {
    // The server's address; none: the configured one.
    std::optional<QString> base;
    // The client to send through; none: one on base, or the process-wide
    // client.
    MakerApi *client = nullptr;
};

// The client of the maker's handoff relay under "/zelvoiptv/handoff/":
// receivers open sessions, poll for the envelope and acknowledge it with
// their device id and secret; senders look a session up, send and follow
// its status without an identity. Every failure is a HandoffException; no
// request is retried. Keeps no state between requests. Without a server
// address every call fails at once with noService.
class HandoffClient {
public:
    static constexpr int kTimeoutMs = 12000;
    static constexpr int kDefaultLifetimeSeconds = 600;

    explicit HandoffClient(HandoffClientOptions options = {});
    ~HandoffClient();
    HandoffClient(const HandoffClient &) = delete;
    HandoffClient &operator=(const HandoffClient &) = delete;

    QString base() const;

    QCoro::Task<HandoffSession> open(QString deviceId, QString deviceSecret, QString platform, QString pub);
    // The envelope once the session is "ready"; none while waiting.
    QCoro::Task<std::optional<QString>> poll(QString deviceId, QString deviceSecret, QString sid);
    QCoro::Task<void> ack(QString deviceId, QString deviceSecret, int accountCount, bool ok, QString sid);
    QCoro::Task<void> send(QString envelope, QString sid);
    // Only the arguments given go into the query.
    QCoro::Task<HandoffInfo> info(std::optional<QString> code = std::nullopt, std::optional<QString> sid = std::nullopt);
    QCoro::Task<HandoffStatus> status(QString sid);

    // The answer's object for a status and a body (none when the body is
    // no JSON object), or the error the relay's status means.
    static QJsonObject answerOf(int status, const std::optional<QJsonObject> &body);

private:
    MakerApi &_api() const;
    QCoro::Task<QJsonObject> _post(QString endpoint, QList<QPair<QString, QJsonValue>> body);
    QCoro::Task<QJsonObject> _get(QString endpoint, QList<QPair<QString, QString>> query);

    MakerApi *_client = nullptr;
    std::unique_ptr<MakerApi> _own;
};

// Where receivers and senders get their clients; tests replace it.
using HandoffClientFactory = std::function<std::shared_ptr<HandoffClient>(const HandoffClientOptions &options)>;
HandoffClientFactory &handoffClientFactory();

} // namespace zelvo
