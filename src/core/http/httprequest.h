#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QHostAddress>
#include <QList>
#include <QPair>
#include <QString>

namespace zelvo {

// Header fields in the order they were sent or are to be sent; names keep
// their spelling and are compared without regard to case.
using HttpHeaders = QList<QPair<QByteArray, QByteArray>>;

// Every field of that name, in order.
QList<QByteArray> httpHeaderValues(const HttpHeaders &headers, QByteArrayView name);
// Whether a comma-separated field (Connection, Transfer-Encoding) holds the
// token.
bool httpHeaderHasToken(const HttpHeaders &headers, QByteArrayView name, QByteArrayView token);

// The end of a head: the blank line after the header fields (CRLF or a
// bare LF). Returns the bytes the head takes, or -1; *textLength is the
// length of the head without its blank line.
qsizetype httpHeadEnd(const QByteArray &in, qsizetype *textLength);
// A Content-Length value: decimal digits only, at most 18 of them.
bool parseHttpLength(QByteArrayView text, qint64 *out);

// One parsed HTTP/1.x request as the server hands it to its handler.
class HttpRequest {
public:
    QByteArray method;   // as sent; methods are case-sensitive
    QByteArray target;   // the request target as sent (origin form)
    QByteArray rawPath;  // target before "?", still percent-encoded
    QByteArray rawQuery; // target after "?", still encoded
    QString path;        // rawPath percent-decoded as UTF-8 ("+" stays "+")
    QList<QPair<QString, QString>> query; // form-decoded, in order; "+" is a blank
    HttpHeaders headers;
    QByteArray body;
    int versionMinor = 1; // HTTP/1.<versionMinor>
    QHostAddress peerAddress;
    quint16 peerPort = 0;

    bool isHead() const { return method == "HEAD"; }

    // The value of the first field of that name, or empty.
    QByteArray header(QByteArrayView name) const;
    bool hasHeader(QByteArrayView name) const;
    // Every field of that name, in order.
    QList<QByteArray> headerValues(QByteArrayView name) const;
    // Whether a comma-separated field (Connection, ...) holds the token.
    bool headerHasToken(QByteArrayView name, QByteArrayView token) const;

    QString queryValue(const QString &key) const;
    bool hasQueryItem(const QString &key) const;

    // Splits a form-encoded query into decoded pairs; a bare name gets an
    // empty value.
    static QList<QPair<QString, QString>> parseQuery(QByteArrayView raw);
};

} // namespace zelvo
