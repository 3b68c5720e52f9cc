#pragma once

#include <QByteArray>
#include <QCoroTask>
#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QPair>
#include <QString>
#include <memory>
#include <optional>
#include <stdexcept>

namespace zelvo {

class HttpsClient;

// The server could not be reached: no usable address, a transport error or
// the call's time-out.
class MakerApiUnreachable : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// One answer of the maker's server.
struct MakerReply {
    int status = 0;
    // The body when it is a JSON object.
    std::optional<QJsonObject> json;
};

// A JSON object whose keys stay in the order given (QJsonObject sorts them).
using JsonFields = QList<QPair<QString, QJsonValue>>;

// The client of the maker's API server: one https base address with the
// paths appended, JSON posted or a GET with a query, a time-out per call.
// Every request carries the device secret, so a base address that is not
// https is refused and every call fails at once, as unreachable, without a
// request; so does an empty one. Redirects are not followed: the body would
// go to another address. It logs paths and statuses only. Connections are
// kept alive between calls (a first sync posts twenty bodies in a row).
class MakerApi {
public:
    static constexpr int kCheckinTimeoutMs = 12000;
    static constexpr int kRelayTimeoutMs = 12000;
    static constexpr int kSyncTimeoutMs = 20000;
    static constexpr int kRatingsTimeoutMs = 15000;
    static constexpr int kDevicesTimeoutMs = 15000;

    explicit MakerApi(const QString &base);
    ~MakerApi();
    MakerApi(const MakerApi &) = delete;
    MakerApi &operator=(const MakerApi &) = delete;

    // "https://host[:port]" without a trailing "/"; empty when refused.
    const QString &base() const { return _base; }

    QCoro::Task<MakerReply> post(QString path, QByteArray jsonBody, int timeoutMs);
    QCoro::Task<MakerReply> post(QString path, JsonFields body, int timeoutMs);
    QCoro::Task<MakerReply> get(QString path, QList<QPair<QString, QString>> query, int timeoutMs);

    static QByteArray encode(const JsonFields &fields);
    // The address the build was configured with (ZELVO_API_BASE), made
    // usable: empty when none or not https.
    static QString usableBase(const QString &configured);

    // The process-wide client on the configured address.
    static MakerApi &instance();
    // Tests point it at their fake; none goes back to the configured one.
    static void setInstanceForTest(std::unique_ptr<MakerApi> api);

private:
    QCoro::Task<MakerReply> _send(QByteArray method, QString path, QString query, QByteArray body, int timeoutMs);

    QString _base;
    std::unique_ptr<HttpsClient> _client;
};

} // namespace zelvo
