#pragma once

#include <QByteArray>
#include <QCoroTask>
#include <memory>
#include <optional>

namespace zelvo {

// The bytes of one span of a file, pulled piece by piece, so the relay
// takes a piece only when its client has room for it. Destroying it closes
// whatever connection it holds.
class RelayChunks {
public:
    virtual ~RelayChunks() = default;
    // The next piece in file order; none once the span is read, or when the
    // server ended the transfer early. Throws on failure.
    virtual QCoro::Task<std::optional<QByteArray>> next() = 0;
};

// A file the relay reads with the program's own clients (SMB, FTP).
class RelaySource {
public:
    virtual ~RelaySource() = default;
    // The file's length in bytes; throws when it cannot be learned.
    virtual QCoro::Task<qint64> size() = 0;
    // The bytes from start up to end (exclusive), 0 <= start < end <= size,
    // over a connection of the call's own. Nothing is sent before the first
    // next().
    virtual std::unique_ptr<RelayChunks> read(qint64 start, qint64 end) = 0;
};

} // namespace zelvo
