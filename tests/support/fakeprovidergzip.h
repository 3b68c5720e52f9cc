#pragma once

#include <QByteArray>

namespace zelvo::test {

// gzip (RFC 1952) for the guide of the loopback provider and for tests
// that check what it sent.
QByteArray gzipCompress(const QByteArray &data);
// Empty with *ok false when the input is no complete gzip stream.
QByteArray gzipDecompress(const QByteArray &data, bool *ok = nullptr);

} // namespace zelvo::test
