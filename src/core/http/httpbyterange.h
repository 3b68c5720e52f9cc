#pragma once

#include <QByteArray>
#include <QByteArrayView>

namespace zelvo {

// One "Range: bytes=..." request against a body of known size: the forms
// a-b, a- and -n. A header that is absent, of another unit, malformed or
// asks for several ranges is ignored (the whole body is a valid answer);
// a well-formed range outside the body is unsatisfiable (416).
class HttpByteRange {
public:
    enum class Kind { Whole, Partial, Unsatisfiable };

    static HttpByteRange parse(QByteArrayView header, qint64 size);

    Kind kind() const { return _kind; }
    qint64 first() const { return _first; }
    qint64 last() const { return _last; }
    qint64 length() const { return _last - _first + 1; }
    // "bytes a-b/size" for 206, "bytes */size" for 416.
    QByteArray contentRange(qint64 size) const;

private:
    Kind _kind = Kind::Whole;
    qint64 _first = 0;
    qint64 _last = -1;
};

} // namespace zelvo
