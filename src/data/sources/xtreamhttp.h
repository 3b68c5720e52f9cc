#pragma once

#include "l10n/applocalizations.h"

#include <QCoroTask>
#include <QList>
#include <QNetworkAccessManager>
#include <QPointer>
#include <QString>
#include <QUrl>
#include <exception>
#include <functional>

class QNetworkReply;

namespace zelvo {

// The client's limits. Tests shorten them; the defaults are the product's.
struct XtreamOptions {
    int connectTimeoutMs = 12'000;
    int idleTimeoutSeconds = 30; // kept-alive connections
    int loginTimeoutMs = 20'000;
    int listTimeoutMs = 120'000;
    int seriesInfoTimeoutMs = 25'000;
    int vodInfoTimeoutMs = 20'000;
    int shortEpgTimeoutMs = 8'000;
    qint64 maxListBytes = qint64(1) << 30; // a larger list body is no valid answer
    // Sign-in, details and short guides are read whole into memory: a
    // larger answer is no valid one either.
    qint64 maxAnswerBytes = qint64(64) << 20;
};

// The one HTTP client of an Xtream-style source: GET requests with the
// product's user agent, a time limit for the whole request and one for
// making the connection, and the status handling every request shares.
// Callers hold it through a shared pointer for as long as a request runs.
class XtreamHttp {
public:
    static constexpr const char *userAgent = "Zelvo IPTV Streamer/1.0";

    // Takes the body of a status-200 answer piece by piece as it arrives;
    // answers null to go on, or the error the request then fails with.
    using BodySink = std::function<std::exception_ptr(const QByteArray &piece)>;

    explicit XtreamHttp(const XtreamOptions &options);
    ~XtreamHttp();
    XtreamHttp(const XtreamHttp &) = delete;
    XtreamHttp &operator=(const XtreamHttp &) = delete;

    const XtreamOptions &options() const { return _options; }

    // GETs the URL (http or https only). Status 200 hands the body to the
    // sink; 401 and 403 throw XtreamException with the wrong-credentials
    // sentence, any other status "Server error: HTTP <status>", both in the
    // language of texts. A request over its time throws a timed-out
    // NetworkError; other failures throw NetworkError as they came, with
    // URLs and credentials masked in its text; an address that is not a
    // URL throws FormatError.
    QCoro::Task<void> get(QUrl url, int timeoutMs, L10nPtr texts, BodySink sink);
    // The same, answering the body decoded as UTF-8 (malformed sequences
    // replaced). A body past the options' maxAnswerBytes is cut off there
    // and fails with the invalid-answer sentence.
    QCoro::Task<QString> getText(QUrl url, int timeoutMs, L10nPtr texts);
    // The same undecoded, for answers large enough to be decoded on a worker.
    QCoro::Task<QByteArray> getBytes(QUrl url, int timeoutMs, L10nPtr texts);

    // "The server didn't return a valid Xtream response." in the language
    // of the texts.
    static QString invalidAnswer(const AppLocalizations &texts);

    // Aborts every running request and drops the kept-alive connections;
    // every later request fails at once.
    void close();
    bool isClosed() const { return _closed; }

private:
    XtreamOptions _options;
    QNetworkAccessManager _nam;
    QList<QPointer<QNetworkReply>> _running;
    bool _closed = false;
};

} // namespace zelvo
