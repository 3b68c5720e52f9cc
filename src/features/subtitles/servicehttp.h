#pragma once

#include "core/http/httprequest.h"

#include <QByteArray>
#include <QJsonValue>
#include <QCoroTask>
#include <QNetworkAccessManager>
#include <QUrl>

#include <stdexcept>

namespace zelvo {

// A network error, a time-out, a refused scheme or a body over the cap:
// the request got no HTTP answer.
class ServiceNetworkError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

struct ServiceAnswer {
    int status = 0;
    QByteArray body;
};

// The HTTP client of one operation against an outside service: requests
// carry exactly the given header fields in their order; any status is an
// answer. Only http and https URLs are sent.
class ServiceClient {
public:
    // Bodies above this many bytes are refused.
    static constexpr qint64 kMaxBody = 64 * 1024 * 1024;

    QCoro::Task<ServiceAnswer> send(QByteArray method, QUrl url, HttpHeaders headers, QByteArray body, int timeoutMs);
    QCoro::Task<ServiceAnswer> get(QUrl url, HttpHeaders headers, int timeoutMs)
    {
        return send("GET", std::move(url), std::move(headers), {}, timeoutMs);
    }

private:
    QNetworkAccessManager _nam;
};

// The URL of a path on a service host ("api.example.com" or "127.0.0.1:8443"),
// always https; an invalid host gives an invalid URL, which send refuses.
QUrl serviceUrl(const QString &host, const QString &path, const QList<QPair<QString, QString>> &query = {});

inline constexpr char kServiceUserAgent[] = "Zelvo Player v1.0";

// A JSON value in text form, as a service's field is read when text is
// wanted: numbers without a needless ".0", null as "null".
QString serviceJsonText(const QJsonValue &value);

} // namespace zelvo
