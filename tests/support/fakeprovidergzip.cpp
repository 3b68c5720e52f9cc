/*
 * Packs and unpacks whole byte arrays in memory through zlib; each call sets up its own stream and
 * tears it down before it returns. Both directions use the same window setting, so one reads what
 * the other writes.
 */
#include "support/fakeprovidergzip.h"

#include <zlib.h>

namespace zelvo::test {

namespace {
constexpr int kGzipWindow = 15 + 16; // zlib's way of asking for a gzip wrapper
// Bound on unpacked bytes: the loop stops once it is reached, and a stream that has not ended by
// then counts as failed.
constexpr qsizetype kMaxOutput = 256 * 1024 * 1024;
} // namespace

QByteArray gzipCompress(const QByteArray &data)
{
    z_stream stream{};
    if (deflateInit2(&stream, Z_BEST_COMPRESSION, Z_DEFLATED, kGzipWindow, 8, Z_DEFAULT_STRATEGY) != Z_OK)
        return {};
    // deflateBound() gives the worst case, so a single deflate() with Z_FINISH has room to end the
    // stream; the unused tail is cut off afterwards.
    QByteArray out(qsizetype(deflateBound(&stream, uLong(data.size()))) + 32, Qt::Uninitialized);
    stream.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(data.constData()));
    stream.avail_in = uInt(data.size());
    stream.next_out = reinterpret_cast<Bytef *>(out.data());
    stream.avail_out = uInt(out.size());
    const int result = deflate(&stream, Z_FINISH);
    out.resize(qsizetype(stream.total_out));
    deflateEnd(&stream);
    return result == Z_STREAM_END ? out : QByteArray();
}

QByteArray gzipDecompress(const QByteArray &data, bool *ok)
{
    if (ok)
        *ok = false;
    z_stream stream{};
    if (inflateInit2(&stream, kGzipWindow) != Z_OK)
        return {};
    stream.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(data.constData()));
    stream.avail_in = uInt(data.size());
    QByteArray out;
    char buffer[64 * 1024];
    int result = Z_OK;
    // Z_OK with a full buffer can mean that output still waits inside zlib, so the loop goes on
    // even when avail_in is 0.
    while (result == Z_OK && out.size() < kMaxOutput) {
        stream.next_out = reinterpret_cast<Bytef *>(buffer);
        stream.avail_out = sizeof buffer;
        result = inflate(&stream, Z_NO_FLUSH);
        if (result != Z_OK && result != Z_STREAM_END)
            break;
        out.append(buffer, qsizetype(sizeof buffer - stream.avail_out));
        if (result == Z_OK && stream.avail_in == 0 && stream.avail_out != 0)
            break; // input ended before the stream did
    }
    inflateEnd(&stream);
    if (result != Z_STREAM_END)
        return {};
    if (ok)
        *ok = true;
    return out;
}

} // namespace zelvo::test
