#include "core/http/httpbyterange.h"

namespace zelvo {

namespace {

bool parseNumber(QByteArrayView text, qint64 *out)
{
    if (text.isEmpty() || text.size() > 18)
        return false;
    qint64 value = 0;
    for (char c : text) {
        if (c < '0' || c > '9')
            return false;
        value = value * 10 + (c - '0');
    }
    *out = value;
    return true;
}

} // namespace

HttpByteRange HttpByteRange::parse(QByteArrayView header, qint64 size)
{
    HttpByteRange range;
    const QByteArrayView text = header.trimmed();
    const qsizetype eq = text.indexOf('=');
    if (eq < 0 || text.first(eq).trimmed().compare("bytes", Qt::CaseInsensitive) != 0)
        return range;
    const QByteArrayView spec = text.sliced(eq + 1).trimmed();
    const qsizetype dash = spec.indexOf('-');
    if (spec.contains(',') || dash < 0)
        return range;
    const QByteArrayView from = spec.first(dash).trimmed();
    const QByteArrayView to = spec.sliced(dash + 1).trimmed();

    qint64 first = 0;
    qint64 last = 0;
    if (from.isEmpty()) {
        // The last n bytes.
        if (!parseNumber(to, &last))
            return range;
        if (last == 0 || size <= 0) {
            range._kind = Kind::Unsatisfiable;
            return range;
        }
        range._kind = Kind::Partial;
        range._first = qMax<qint64>(0, size - last);
        range._last = size - 1;
        return range;
    }
    if (!parseNumber(from, &first))
        return range;
    if (to.isEmpty()) {
        last = size - 1;
    } else if (!parseNumber(to, &last) || last < first) {
        return range;
    }
    if (first >= size) {
        range._kind = Kind::Unsatisfiable;
        return range;
    }
    range._kind = Kind::Partial;
    range._first = first;
    range._last = qMin(last, size - 1);
    return range;
}

QByteArray HttpByteRange::contentRange(qint64 size) const
{
    if (_kind == Kind::Unsatisfiable)
        return "bytes */" + QByteArray::number(size);
    return "bytes " + QByteArray::number(_first) + '-' + QByteArray::number(_last) + '/'
        + QByteArray::number(size);
}

} // namespace zelvo
