/*
 * Provides the lookups on a parsed request and the helpers that take raw bytes apart. Lookups scan
 * in order of arrival; field names match without regard to case, query keys only exactly.
 * httpHeadEnd() and parseHttpLength() report failure through their return value, while
 * parseQuery() takes any text.
 */
#include "core/http/httprequest.h"

namespace zelvo {

QByteArray HttpRequest::header(QByteArrayView name) const
{
    for (const auto &h : headers) {
        if (name.compare(h.first, Qt::CaseInsensitive) == 0)
            return h.second;
    }
    // An absent field and one sent empty look the same here; hasHeader() tells them apart.
    return {};
}

bool HttpRequest::hasHeader(QByteArrayView name) const
{
    for (const auto &h : headers) {
        if (name.compare(h.first, Qt::CaseInsensitive) == 0)
            return true;
    }
    return false;
}

QList<QByteArray> HttpRequest::headerValues(QByteArrayView name) const
{
    return httpHeaderValues(headers, name);
}

bool HttpRequest::headerHasToken(QByteArrayView name, QByteArrayView token) const
{
    return httpHeaderHasToken(headers, name, token);
}

QList<QByteArray> httpHeaderValues(const HttpHeaders &headers, QByteArrayView name)
{
    QList<QByteArray> out;
    for (const auto &h : headers) {
        if (name.compare(h.first, Qt::CaseInsensitive) == 0)
            out.append(h.second);
    }
    return out;
}

bool httpHeaderHasToken(const HttpHeaders &headers, QByteArrayView name, QByteArrayView token)
{
    for (const QByteArray &value : httpHeaderValues(headers, name)) {
        for (const QByteArray &part : value.split(',')) {
            // Compares whole list items across repeated fields, so "keep-alive, Close" holds
            // "close" but "closed" does not.
            if (token.compare(part.trimmed(), Qt::CaseInsensitive) == 0)
                return true;
        }
    }
    return false;
}

// For "GET / HTTP/1.1\r\nA: b\r\n\r\n" the last field's LF is at 21, so *textLength is 21 and the
// result 24. The text keeps that line's CR, which parseHead() cuts off.
qsizetype httpHeadEnd(const QByteArray &in, qsizetype *textLength)
{
    qsizetype from = 0;
    for (;;) {
        const qsizetype nl = in.indexOf('\n', from);
        if (nl < 0)
            return -1;
        if (nl + 1 < in.size() && in.at(nl + 1) == '\n') {
            *textLength = nl;
            return nl + 2;
        }
        // If the input stops inside the blank line, the result is -1 and the caller tries again
        // with more bytes.
        if (nl + 2 < in.size() && in.at(nl + 1) == '\r' && in.at(nl + 2) == '\n') {
            *textLength = nl;
            return nl + 3;
        }
        from = nl + 1;
    }
}

bool parseHttpLength(QByteArrayView text, qint64 *out)
{
    // 18 digits always fit into qint64, so the conversion can't overflow.
    if (text.isEmpty() || text.size() > 18)
        return false;
    for (char c : text) {
        if (c < '0' || c > '9')
            return false;
    }
    *out = text.toLongLong();
    return true;
}

QString HttpRequest::queryValue(const QString &key) const
{
    for (const auto &item : query) {
        if (item.first == key)
            return item.second;
    }
    return {};
}

bool HttpRequest::hasQueryItem(const QString &key) const
{
    for (const auto &item : query) {
        if (item.first == key)
            return true;
    }
    return false;
}

static QString formDecode(QByteArray part)
{
    // Must come before percent-decoding: "a%2Bb+c" becomes "a+b c", while the other order would
    // lose the encoded plus.
    part.replace('+', ' ');
    return QString::fromUtf8(QByteArray::fromPercentEncoding(part));
}

QList<QPair<QString, QString>> HttpRequest::parseQuery(QByteArrayView raw)
{
    QList<QPair<QString, QString>> out;
    const QByteArray text = raw.toByteArray();
    for (const QByteArray &item : text.split('&')) {
        if (item.isEmpty())
            continue;
        // Only the first "=" separates, so "k=a=b" gives "k" and "a=b". Decoding comes after the
        // split, so an encoded "&" or "=" stays in its value.
        const qsizetype eq = item.indexOf('=');
        if (eq < 0)
            out.emplaceBack(formDecode(item), QString());
        else
            out.emplaceBack(formDecode(item.left(eq)), formDecode(item.mid(eq + 1)));
    }
    return out;
}

} // namespace zelvo
