/*
 * Hands out a list's bytes piece by piece, from memory or from the committed copy of a file in an
 * account folder. A caller gets a stream from one of the two factory functions and calls read()
 * until it gives 0. A file stream hashes the pieces on the way and reports presence and hash only
 * at that last read.
 */
#include "data/catalog/liststream.h"

#include "data/catalog/catalogbuild.h"
#include "data/catalog/catalogsnapshot.h"
#include "data/catalog/listset.h"

#include <QFile>
#include <algorithm>
#include <cstring>
#include <vector>

namespace zelvo {

// A file stream hashes one piece per read, so its piece borders have to be those of the hash.
static_assert(ListStream::pieceSize == listHashPiece);

simdjson::padded_string ListStream::readAll()
{
    std::vector<char> bytes;
    for (;;) {
        const size_t at = bytes.size();
        // read() may write a full piece, so room for one is made first and the surplus cut off
        // after.
        bytes.resize(at + pieceSize);
        const size_t n = read(bytes.data() + at);
        bytes.resize(at + n);
        if (n == 0)
            break;
    }
    return simdjson::padded_string(bytes.data(), bytes.size());
}

namespace {

class BytesStream final : public ListStream {
public:
    BytesStream(const char *data, size_t size) : _at(data), _end(data + size) {}
    size_t read(char *to) override
    {
        const size_t n = std::min(pieceSize, size_t(_end - _at));
        if (n > 0)
            std::memcpy(to, _at, n);
        _at += n;
        return n;
    }

private:
    const char *_at;
    const char *_end;
};

class FileStream final : public ListStream {
public:
    FileStream(const ListSetView &view, const char *name, QDateTime *modified, bool *present, quint64 *hash,
               std::optional<ListStamp> *stamp)
        : _name(name), _present(present), _hashOut(hash)
    {
        _found = view.open(QString::fromLatin1(name), _file);
        if (modified)
            *modified = _found && _file.isOpen() ? _file.fileTime(QFileDevice::FileModificationTime) : QDateTime();
        if (_found && !_file.isOpen())
            throw failed();
        // before the bytes, as fingerprintOf takes it
        if (stamp)
            *stamp = _found ? listStampOf(_file) : std::nullopt;
        // a file can be listed and gone: it counts as there, as the set says
        _listed = _found || view.exists(QString::fromLatin1(name));
    }

    size_t read(char *to) override
    {
        size_t filled = 0;
        // A short read from the file must not end the piece early, or the hash's piece borders
        // would move. Without a file the first call is already the end.
        while (_found && filled < pieceSize) {
            const qint64 n = _file.read(to + filled, qint64(pieceSize - filled));
            if (n < 0)
                throw failed();
            if (n == 0)
                break;
            filled += size_t(n);
        }
        if (filled > 0) {
            _hash = listFileHashPiece(_hash, to, filled);
            _any = true;
        } else {
            // the end: what the fingerprint of these bytes says
            const bool there = _any || _listed;
            if (_present)
                *_present = there;
            // A file that is there but empty gives the start hash, a missing one 0.
            if (_hashOut)
                *_hashOut = there ? _hash : 0;
        }
        return filled;
    }

private:
    CatalogReadError failed() const
    {
        return CatalogReadError("cannot read " + std::string(_name) + ": " + _file.errorString().toStdString());
    }

    QFile _file;
    const char *_name;
    bool *_present;
    quint64 *_hashOut;
    bool _found = false;
    bool _listed = false;
    bool _any = false;
    quint64 _hash = listFileHashStart();
};

} // namespace

// The bytes are not copied and must outlive the stream.
std::unique_ptr<ListStream> bytesListStream(const char *data, size_t size)
{
    return std::make_unique<BytesStream>(data, size);
}

// modified and stamp are filled before this returns, present and hash only by the read that gives
// 0, so those two pointers must stay valid until then.
std::unique_ptr<ListStream> fileListStream(const ListSetView &view, const char *name, QDateTime *modified,
                                           bool *present, quint64 *hash, std::optional<ListStamp> *stamp)
{
    return std::make_unique<FileStream>(view, name, modified, present, hash, stamp);
}

} // namespace zelvo
