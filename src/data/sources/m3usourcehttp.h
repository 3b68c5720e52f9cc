#pragma once

#include "data/sources/m3usourcereply.h"

#include <QCoroTask>
#include <QList>
#include <QNetworkAccessManager>
#include <QPair>
#include <QPointer>
#include <QUrl>
#include <memory>

namespace zelvo {

// The HTTP client of an M3U account's playlist and guide requests: GET
// only, with the account's user agent, a limit on making the connection
// and the idle time of kept-alive connections. Only http and https
// addresses are fetched. Lives in the thread that made it.
class M3uSourceHttp {
public:
    using Fields = QList<QPair<QByteArray, QByteArray>>;

    M3uSourceHttp(QString userAgent, int connectTimeoutMs, int idleTimeoutSeconds = 30);
    ~M3uSourceHttp();
    M3uSourceHttp(const M3uSourceHttp &) = delete;
    M3uSourceHttp &operator=(const M3uSourceHttp &) = delete;

    // Sends GET url with the extra fields and waits for the response head
    // (openMs until the request is sent, headMs after that). totalMs, when
    // not negative, bounds the whole exchange from now to the body's end.
    // Throws FormatError for an address that is not an http or https URL
    // with a host, NetworkError for failures and time-outs.
    QCoro::Task<std::unique_ptr<M3uSourceReply>> open(QUrl url, Fields fields, int openMs, int headMs,
                                                      int totalMs = -1);

    // Aborts every running request and drops kept-alive connections; later
    // requests fail at once.
    void close();
    bool isClosed() const { return _closed; }

    // Throws FormatError unless the address may be fetched.
    static void checkAddress(const QUrl &url);

private:
    QString _userAgent;
    int _connectTimeoutMs;
    int _idleTimeoutSeconds;
    QNetworkAccessManager _nam;
    QList<QPointer<QNetworkReply>> _running;
    bool _closed = false;
};

} // namespace zelvo
