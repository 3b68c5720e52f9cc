#include "data/epg/gunzipstream.h"

#include <stdexcept>
#include <zlib.h>

namespace zelvo {

namespace {

constexpr int kOutBytes = 256 * 1024;

} // namespace

struct GunzipStream::Inflater {
    z_stream z{};
    QByteArray out{kOutBytes, Qt::Uninitialized};

    Inflater()
    {
        // 16 + MAX_WBITS: a gzip wrapper, not a raw or zlib stream.
        if (inflateInit2(&z, 16 + MAX_WBITS) != Z_OK)
            throw std::runtime_error("Cannot start the gzip decoder");
    }
    ~Inflater() { inflateEnd(&z); }
};

GunzipStream::GunzipStream(bool nameSaysGzip, Sink sink)
    : _nameSaysGzip(nameSaysGzip)
    , _sink(std::move(sink))
{
}

GunzipStream::~GunzipStream() = default;

void GunzipStream::push(QByteArrayView piece)
{
    if (piece.isEmpty())
        return;
    if (!_decided) {
        _decided = true;
        _gzip = piece.size() >= 2 ? uchar(piece[0]) == 0x1F && uchar(piece[1]) == 0x8B : _nameSaysGzip;
        if (_gzip)
            _inflater = std::make_unique<Inflater>();
    }
    if (!_gzip) {
        _output += piece.size();
        _sink(piece);
        return;
    }
    z_stream &z = _inflater->z;
    z.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(piece.data()));
    z.avail_in = uInt(piece.size());
    for (;;) {
        if (_memberEnded) {
            if (z.avail_in == 0)
                break;
            // Concatenated gzip members form one stream.
            inflateReset(&z);
            _memberEnded = false;
        }
        z.next_out = reinterpret_cast<Bytef *>(_inflater->out.data());
        z.avail_out = kOutBytes;
        const int result = inflate(&z, Z_NO_FLUSH);
        if (result != Z_OK && result != Z_STREAM_END && result != Z_BUF_ERROR)
            throw std::runtime_error(std::string("Broken gzip stream: ") + (z.msg ? z.msg : "inflate failed"));
        const qsizetype produced = kOutBytes - qsizetype(z.avail_out);
        if (produced > 0) {
            _output += produced;
            _sink(QByteArrayView(_inflater->out.constData(), produced));
        }
        if (result == Z_STREAM_END) {
            _memberEnded = true;
            continue;
        }
        // A full output buffer may leave more output inside the decoder.
        if (z.avail_out != 0 && z.avail_in == 0)
            break;
        if (result == Z_BUF_ERROR && produced == 0)
            break;
    }
}

void GunzipStream::finish()
{
    if (_gzip && !_memberEnded)
        throw std::runtime_error("Broken gzip stream: it ended early");
}

} // namespace zelvo
