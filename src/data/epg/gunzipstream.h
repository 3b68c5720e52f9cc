#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <functional>
#include <memory>

namespace zelvo {

// A body that may be gzip-compressed, decompressed as it arrives. The first
// piece decides: with two bytes or more it is gzip exactly when they are
// the gzip signature 1F 8B, whatever the address says; with a shorter first
// piece the address's ".gz" decides. Output goes to the sink in bounded
// pieces, so a small compressed piece never becomes one huge buffer.
class GunzipStream {
public:
    using Sink = std::function<void(QByteArrayView)>;

    GunzipStream(bool nameSaysGzip, Sink sink);
    ~GunzipStream();
    GunzipStream(const GunzipStream &) = delete;
    GunzipStream &operator=(const GunzipStream &) = delete;

    // Throws std::runtime_error for a broken gzip stream.
    void push(QByteArrayView piece);
    // Throws std::runtime_error when a gzip stream ended early.
    void finish();

    bool isGzip() const { return _gzip; }
    // Bytes handed to the sink so far.
    qint64 outputBytes() const { return _output; }

private:
    struct Inflater;

    bool _nameSaysGzip;
    Sink _sink;
    bool _decided = false;
    bool _gzip = false;
    bool _memberEnded = false;
    qint64 _output = 0;
    std::unique_ptr<Inflater> _inflater;
};

} // namespace zelvo
