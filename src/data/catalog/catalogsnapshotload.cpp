#include "data/catalog/catalogsnapshot.h"

#include "core/log.h"
#include "core/privatefile.h"
#include "data/catalog/catalogbuild.h"
#include "data/catalog/listfiles.h"
#include "data/catalog/listset.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QHash>
#include <QMutex>
#include <QFileInfo>
#include <QScopeGuard>
#include <QtConcurrent/QtConcurrentRun>
#include <algorithm>
#include <atomic>
#include <cstring>
#include <memory>
#include <stdexcept>
#include <vector>

#ifdef Q_OS_UNIX
#include <sys/mman.h>
#include <sys/stat.h>
#endif

namespace zelvo {

namespace {

const char *const kListFiles[6] = {listfile::liveCategories, listfile::vodCategories, listfile::seriesCategories,
                                   listfile::liveStreams,    listfile::vodStreams,    listfile::series};

quint64 rotl(quint64 x, int r) { return (x << r) | (x >> (64 - r)); }

// A fast 64-bit hash of bytes in four independent lanes (xxHash's shape):
// it tells changed list files from unchanged ones at memory speed.
quint64 hashBytes(const char *data, size_t size, quint64 seed)
{
    constexpr quint64 p1 = 0x9E3779B185EBCA87ull, p2 = 0xC2B2AE3D27D4EB4Full;
    quint64 v[4] = {seed + p1 + p2, seed + p2, seed, seed - p1};
    size_t i = 0;
    for (; i + 32 <= size; i += 32) {
        for (int lane = 0; lane < 4; ++lane) {
            quint64 word;
            std::memcpy(&word, data + i + 8 * lane, 8);
            v[lane] = rotl(v[lane] + word * p2, 31) * p1;
        }
    }
    quint64 h = rotl(v[0], 1) + rotl(v[1], 7) + rotl(v[2], 12) + rotl(v[3], 18) + size;
    for (; i < size; ++i)
        h = rotl(h ^ (quint64(static_cast<unsigned char>(data[i])) * p1), 11) * p2;
    h ^= h >> 33;
    h *= p2;
    h ^= h >> 29;
    return h;
}

} // namespace

quint64 programMark()
{
    static const quint64 mark = [] {
        const QFileInfo program(QCoreApplication::instance() ? QCoreApplication::applicationFilePath()
                                                             : QStringLiteral("/proc/self/exe"));
        const QByteArray text = QByteArray::number(program.size()) + ':'
                                + QByteArray::number(program.lastModified().toMSecsSinceEpoch());
        return hashBytes(text.constData(), size_t(text.size()), 1);
    }();
    return mark;
}

namespace {

// Files are hashed in pieces of this size, read from disk or in memory alike.
constexpr size_t kHashPiece = listHashPiece;
constexpr quint64 kHashStart = 0x5A45;

} // namespace

quint64 listFileHash(const char *data, size_t size)
{
    quint64 hash = kHashStart;
    for (size_t at = 0; at < size; at += kHashPiece)
        hash = hashBytes(data + at, std::min(kHashPiece, size - at), hash);
    return hash;
}

quint64 listFileHashStart()
{
    return kHashStart;
}

quint64 listFileHashPiece(quint64 hash, const char *piece, size_t size)
{
    return hashBytes(piece, size, hash);
}

int listFilePlace(const char *name)
{
    for (int i = 0; i < 6; ++i)
        if (std::strcmp(kListFiles[i], name) == 0)
            return i;
    return -1;
}

std::optional<ListStamp> listStampOf(const QFile &file)
{
#ifdef Q_OS_UNIX
    struct stat st;
    if (file.handle() < 0 || ::fstat(file.handle(), &st) != 0)
        return std::nullopt;
    const auto ns = [](const timespec &t) { return qint64(t.tv_sec) * 1000000000 + t.tv_nsec; };
    return ListStamp{quint64(st.st_dev), quint64(st.st_ino), qint64(st.st_size), ns(st.st_mtim), ns(st.st_ctim)};
#else
    Q_UNUSED(file);
    return std::nullopt;
#endif
}

ListFingerprint fingerprintOf(const ListSetView &view, QDateTime *liveModified, const ListFingerprint *known)
{
    ListFingerprint fingerprint;
    QByteArray buffer;
    if (liveModified)
        *liveModified = QDateTime();
    for (size_t i = 0; i < 6; ++i) {
        QFile file;
        if (!view.open(QString::fromLatin1(kListFiles[i]), file))
            continue;
        auto failed = [&] {
            return CatalogReadError(std::string("cannot read ") + kListFiles[i] + ": " + file.errorString().toStdString());
        };
        if (!file.isOpen())
            throw failed();
        if (liveModified && std::string_view(kListFiles[i]) == listfile::liveStreams)
            *liveModified = file.fileTime(QFileDevice::FileModificationTime);
        fingerprint.present[i] = true;
        // before the bytes: a change while they are read gives another stamp
        fingerprint.stamps[i] = listStampOf(file);
        if (known && known->present[i] && fingerprint.stamps[i] && known->stamps[i] == fingerprint.stamps[i]) {
            fingerprint.hashes[i] = known->hashes[i];
            continue;
        }
        if (buffer.isEmpty())
            buffer = QByteArray(qsizetype(kHashPiece), Qt::Uninitialized);
        quint64 hash = kHashStart;
        for (bool end = false; !end;) {
            // whole pieces, as listFileHash cuts them
            qint64 filled = 0;
            while (filled < buffer.size()) {
                const qint64 n = file.read(buffer.data() + filled, buffer.size() - filled);
                if (n < 0)
                    throw failed();
                if (n == 0) {
                    end = true;
                    break;
                }
                filled += n;
            }
            if (filled > 0)
                hash = hashBytes(buffer.constData(), size_t(filled), hash);
        }
        fingerprint.hashes[i] = hash;
    }
    return fingerprint;
}

namespace {

bool anyListIn(const QString &accountDir)
{
    const ListSetView view(accountDir);
    return std::any_of(std::begin(kListFiles), std::end(kListFiles),
                       [&](const char *name) { return view.exists(QString::fromLatin1(name)); });
}

} // namespace

void writeCatalogSnapshot(const QString &accountDir, const Catalog &catalog, const SnapshotKey &key)
{
    // a folder without lists has nothing worth keeping
    if (std::none_of(key.lists.present.cbegin(), key.lists.present.cend(), [](bool present) { return present; }))
        return;
    const QByteArray bytes = encodeCatalogSnapshot(catalog, key);
    if (bytes.isEmpty())
        return;
    // Written beside the account folder and only then moved in: an account
    // removed while this runs finds nothing of it in its folder, and the
    // move then fails for want of the folder.
    static std::atomic<quint64> written{0};
    const QFileInfo folder(accountDir);
    const QString temporary = QStringLiteral("%1/.%2.%3.%4.%5.tmp")
                                  .arg(folder.absolutePath(), folder.fileName(), QLatin1String(catalogSnapshotName))
                                  .arg(QCoreApplication::applicationPid())
                                  .arg(written.fetch_add(1));
    QFile file(temporary);
    if (!file.open(QIODevice::WriteOnly | QIODevice::NewOnly, QFileDevice::ReadOwner | QFileDevice::WriteOwner))
        throw std::runtime_error("cannot write the catalogue snapshot: " + file.errorString().toStdString());
    const auto removed = qScopeGuard([&] { QFile::remove(temporary); });
    const bool complete = file.write(bytes) == bytes.size() && file.flush();
    file.close();
    if (!complete)
        throw std::runtime_error("cannot write the catalogue snapshot: " + file.errorString().toStdString());
    syncFile(temporary);
    const QString target = folder.absoluteFilePath() + QLatin1Char('/') + QLatin1String(catalogSnapshotName);
    replaceFile(temporary, target);
    // the folder went just before the move
    if (!anyListIn(accountDir)) {
        QFile::remove(target);
        QDir().rmdir(accountDir);
    }
}

namespace {

// The latest snapshot write of each folder still running.
QMutex &pendingLock()
{
    static QMutex lock;
    return lock;
}

QHash<QString, QFuture<void>> &pendingWrites()
{
    static QHash<QString, QFuture<void>> writes;
    return writes;
}

struct Loaded {
    CatalogPtr catalog;
    SnapshotKey key;
    bool fromSnapshot = false;
};

// A snapshot file's read-only mapping. The catalogue read from it holds its
// texts as pieces of it, which any screen, store or copy may keep: it then
// stays mapped for as long as the program runs (its pages are the file's
// in the page cache, which the system reclaims like any clean file page).
// Its file is only ever replaced whole (writeCatalogSnapshot), never
// written in place, so the mapping's bytes stay as they were read.
class SnapshotMapping {
public:
    explicit SnapshotMapping(QFile &file)
    {
#ifdef Q_OS_UNIX
        const qint64 size = file.size();
        if (size <= 0)
            return;
        void *at = ::mmap(nullptr, size_t(size), PROT_READ, MAP_PRIVATE, file.handle(), 0);
        if (at != MAP_FAILED) {
            _at = at;
            _size = size_t(size);
        }
#else
        Q_UNUSED(file);
#endif
    }
    ~SnapshotMapping()
    {
#ifdef Q_OS_UNIX
        if (_at)
            ::munmap(_at, _size);
#endif
    }
    SnapshotMapping(const SnapshotMapping &) = delete;
    SnapshotMapping &operator=(const SnapshotMapping &) = delete;

    QByteArrayView bytes() const { return QByteArrayView(static_cast<const char *>(_at), _at ? qsizetype(_size) : 0); }

private:
    void *_at = nullptr;
    size_t _size = 0;
};

// A mapping whose texts a catalogue took, kept to the end.
void keepForGood(std::unique_ptr<SnapshotMapping> mapping)
{
    static QMutex lock;
    static std::vector<std::unique_ptr<SnapshotMapping>> kept;
    const QMutexLocker locker(&lock);
    kept.push_back(std::move(mapping));
}

// The snapshot's catalogue when it was made for exactly these lists and
// switches. The list files are checked while its largest section is read:
// both take a while, and with a second core they overlap.
CatalogPtr fromSnapshot(const ListSetView &view, bool merge, bool showAdult, SnapshotKey &key, bool &checked)
{
    checked = false;
    QFile file(view.dir() + QLatin1Char('/') + QLatin1String(catalogSnapshotName));
    std::unique_ptr<SnapshotMapping> mapping;
    if (file.open(QIODevice::ReadOnly))
        mapping = std::make_unique<SnapshotMapping>(file);
    const QByteArrayView bytes = mapping ? mapping->bytes() : QByteArrayView();
    const std::optional<SnapshotKey> stored = snapshotKeyOf(bytes);
    if (!stored || stored->merge != merge || stored->showAdult != showAdult || stored->program != programMark())
        return nullptr; // the build hashes the lists as it reads them

    std::atomic<bool> stop{false};
    bool matches = false;
    QDateTime liveModified;
    std::optional<Catalog> catalog = decodeCatalogSnapshot(bytes, &stop, true, true, [&] {
        key.lists = fingerprintOf(view, &liveModified, &stored->lists);
        checked = true;
        matches = *stored == key;
        if (!matches)
            stop = true;
    });
    if (!matches || !catalog)
        return nullptr; // no text of the mapping was kept
    keepForGood(std::move(mapping));
    catalog->updatedAt = liveModified.isValid() ? liveModified : QDateTime::currentDateTime();
    return std::make_shared<const Catalog>(std::move(*catalog));
}

} // namespace

CatalogPtr loadCatalogFromDir(const QString &accountDir, bool merge, bool showAdult, bool *fromSnapshotOut)
{
    // The check and the build read one view of the set, so that the key
    // written names the lists the catalogue was built from.
    Loaded loaded = ListSetView::read(accountDir, [&](const ListSetView &view) {
        Loaded result;
        result.key = SnapshotKey{{}, merge, showAdult, programMark()};
        bool checked = false;
        result.catalog = fromSnapshot(view, merge, showAdult, result.key, checked);
        result.fromSnapshot = result.catalog != nullptr;
        if (!result.catalog)
            result.catalog = std::make_shared<const Catalog>(
                buildCatalogFromView(view, merge, showAdult, checked ? nullptr : &result.key.lists));
        return result;
    });
    if (fromSnapshotOut)
        *fromSnapshotOut = loaded.fromSnapshot;
    if (loaded.fromSnapshot)
        return loaded.catalog;

    // Written from a copy of the catalogue's parts taken here, before anyone
    // else holds it: the lazily filled adult sets may change on the main
    // loop afterwards, the items and lists never do.
    auto copy = std::make_shared<const Catalog>(*loaded.catalog);
    const QString folder = QDir(accountDir).absolutePath();
    const QMutexLocker locker(&pendingLock());
    QHash<QString, QFuture<void>> &pending = pendingWrites();
    pending.removeIf([](const auto &entry) { return entry.value().isFinished(); });
    // One write of a folder at a time, so that its latest one ends last.
    QFuture<void> before = pending.value(folder);
    QFuture<void> writing = QtConcurrent::run([accountDir, copy, key = loaded.key, before]() mutable {
        if (before.isValid())
            before.waitForFinished();
        try {
            writeCatalogSnapshot(accountDir, *copy, key);
        } catch (const std::exception &e) {
            // only a later start is slower: it builds again
            zlog("catalog", QStringLiteral("the catalogue snapshot was not written: %1").arg(QString::fromUtf8(e.what())));
        }
    });
    pending.insert(folder, writing);
    return loaded.catalog;
}

QFuture<void> pendingCatalogSnapshot(const QString &accountDir)
{
    const QMutexLocker locker(&pendingLock());
    const QFuture<void> writing = pendingWrites().value(QDir(accountDir).absolutePath());
    return writing.isValid() ? writing : QtFuture::makeReadyFuture();
}

QFuture<CatalogPtr> loadCatalogFromDirAsync(QString accountDir, bool merge, bool showAdult)
{
    return QtConcurrent::run([accountDir = std::move(accountDir), merge, showAdult] {
        return loadCatalogFromDir(accountDir, merge, showAdult);
    });
}

} // namespace zelvo
