#pragma once

// A compact copy of a built catalogue, kept in the account folder beside the
// list files it was built from. A start whose lists are unchanged reads the
// copy instead of building: no JSON, no name folding, no quality parsing and
// no sorting, only the items themselves to make. The copy names the bytes of
// each of the six committed list files (and the file stamps that spare
// reading an unchanged file again) and the two switches it was built with;
// when anything differs the catalogue is built again and the copy
// rewritten, so that what it gives is always what a build gives.

#include "data/catalog/catalog.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QFile>
#include <QFuture>
#include <array>
#include <atomic>
#include <functional>
#include <optional>

namespace zelvo {

class ListSetView;

inline constexpr const char *catalogSnapshotName = "catalog_snapshot.bin";

// A list file as the file system knows it: which file it is (device and
// inode), its size and its modification and change times. Equal stamps
// stand for equal bytes: a list file is only ever moved into place whole
// (ListSet::commit), and any write to a file after it gives it another
// change time, which no program can set back.
struct ListStamp {
    quint64 device = 0;
    quint64 inode = 0;
    qint64 size = 0;
    qint64 modifiedNs = 0;
    qint64 changedNs = 0;
    bool operator==(const ListStamp &) const = default;
};
// The stamp of an open file; nullopt where the platform gives none.
std::optional<ListStamp> listStampOf(const QFile &file);

// The six list files of a set as a build reads them: for each, whether it
// is there and a hash of its bytes, and the file's stamp taken before its
// bytes were read. Two fingerprints are equal when the files are there
// alike with equal hashes, whatever their stamps.
struct ListFingerprint {
    std::array<bool, 6> present{};
    std::array<quint64, 6> hashes{};
    std::array<std::optional<ListStamp>, 6> stamps{};
    bool operator==(const ListFingerprint &other) const
    {
        return present == other.present && hashes == other.hashes;
    }
};

// Reads each committed file of the view once (a file that exists but cannot
// be read throws CatalogReadError, as the build would). liveModified, when
// given, gets the live list's modification time (invalid when it is missing).
// known, when given, is a fingerprint taken before: a file whose stamp is
// the one known takes its known hash instead of being read.
ListFingerprint fingerprintOf(const ListSetView &view, QDateTime *liveModified = nullptr,
                              const ListFingerprint *known = nullptr);

// The hash of one list file's bytes, as fingerprintOf makes it.
quint64 listFileHash(const char *data, size_t size);
// The same hash made a piece at a time: each piece but the last is
// listHashPiece bytes long.
inline constexpr size_t listHashPiece = size_t(1) << 20;
quint64 listFileHashStart();
quint64 listFileHashPiece(quint64 hash, const char *piece, size_t size);
// A list file's place in ListFingerprint, by its name; -1 for another name.
int listFilePlace(const char *name);

struct SnapshotKey {
    ListFingerprint lists;
    bool merge = true;
    bool showAdult = false;
    // The program that wrote it: another build of the code may give another
    // catalogue for the same lists.
    quint64 program = 0;
    bool operator==(const SnapshotKey &) const = default;
};

// A mark of the running program's executable (its size and time).
quint64 programMark();

// The snapshot of a finished catalogue (as buildCatalogFromDir gives it).
// Empty when the catalogue has a shape the snapshot cannot hold exactly.
QByteArray encodeCatalogSnapshot(const Catalog &catalog, const SnapshotKey &key);
// The key a snapshot was written for; nullopt when bytes is not a snapshot.
std::optional<SnapshotKey> snapshotKeyOf(QByteArrayView bytes);
// The catalogue of a snapshot; nullopt when it is damaged, or when stop was
// set meanwhile. updatedAt is left for the caller: it is the live list's time.
// mapped: bytes are a read-only mapping of a file, whose pages the decoder
// hands back as soon as it has read the records in them (they would
// otherwise stay resident beside the catalogue made of them); never for
// bytes in ordinary memory. borrowTexts: the texts are pieces of bytes
// (QString::fromRawData) instead of a copy, so that a mapping's pages with
// texts are read only when a text is; the bytes must then stay as they are
// for as long as the program runs. Otherwise the texts are copied.
// meanwhile, when given, runs on the calling thread while the largest
// section is read on another; whatever it throws ends the decoding and is
// passed on.
std::optional<Catalog> decodeCatalogSnapshot(QByteArrayView bytes, const std::atomic<bool> *stop = nullptr,
                                             bool mapped = false, bool borrowTexts = false,
                                             const std::function<void()> &meanwhile = {});

// What buildCatalogFromDir gives, from the folder's snapshot when it was
// made from the same lists with the same switches; otherwise built, and the
// snapshot then rewritten in the background. fromSnapshot, when given, says
// which it was. Throws CatalogReadError like the build.
CatalogPtr loadCatalogFromDir(const QString &accountDir, bool merge, bool showAdult,
                              bool *fromSnapshot = nullptr);
// loadCatalogFromDir in a QtConcurrent worker on copies of its input.
QFuture<CatalogPtr> loadCatalogFromDirAsync(QString accountDir, bool merge, bool showAdult);

// The snapshot write of the folder still running, if any (else a finished
// future): whoever removes the folder waits for it first.
QFuture<void> pendingCatalogSnapshot(const QString &accountDir);

// Writes the snapshot of catalog for key into the folder, replacing the one
// there in one step. Throws std::runtime_error when the file cannot be written.
void writeCatalogSnapshot(const QString &accountDir, const Catalog &catalog, const SnapshotKey &key);

} // namespace zelvo
