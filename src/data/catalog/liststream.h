#pragma once

// A list file's bytes read a piece at a time, so that a large list never
// lies in memory whole while its items are made.

#include <QByteArray>
#include <QDateTime>
#include <cstddef>
#include <memory>
#include <optional>
#include <simdjson.h>

namespace zelvo {

class ListSetView;
struct ListStamp;

class ListStream {
public:
    // Pieces are as long as the list hash cuts them (catalogsnapshot.h).
    static constexpr size_t pieceSize = size_t(1) << 20;

    virtual ~ListStream() = default;
    // The next piece of the file, pieceSize bytes but for the last, into to;
    // 0 at the end. Throws CatalogReadError when the file cannot be read.
    virtual size_t read(char *to) = 0;
    // The rest of the file, padded for the JSON reader.
    simdjson::padded_string readAll();
};

// Over bytes the caller keeps while the stream is read.
std::unique_ptr<ListStream> bytesListStream(const char *data, size_t size);
// The committed copy of a file of an account folder, as readListFile reads
// it: a missing file gives no bytes, one that cannot be read throws
// CatalogReadError. modified, when given, gets its modification time
// (invalid when it is missing); present and hash, when given, get whether
// it is there and the list hash of its bytes once the stream has reached
// its end; stamp, when given, the file's stamp (catalogsnapshot.h) as it
// is opened.
std::unique_ptr<ListStream> fileListStream(const ListSetView &view, const char *name, QDateTime *modified = nullptr,
                                           bool *present = nullptr, quint64 *hash = nullptr,
                                           std::optional<ListStamp> *stamp = nullptr);

} // namespace zelvo
