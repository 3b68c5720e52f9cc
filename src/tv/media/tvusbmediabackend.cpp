#include "tv/media/tvusbmediabackend.h"

#include "features/adult/adultlock.h"
#include "features/mediasources/mediaentry.h"
#include "player/subtitles/subtitlematch.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QUrl>

#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <sys/stat.h>

namespace zelvo {

namespace {

// Folders at a disk's top that hold the platform's own files, not media.
bool systemFolder(const QString &name)
{
    const QString lower = name.toLower();
    return lower == u"android" || lower == u"lost.dir" || lower == u"system volume information"
        || lower == u"$recycle.bin";
}

bool mediaName(const QString &name)
{
    return MediaEntry::_videoExt().match(name).hasMatch() || MediaEntry::_audioExt().match(name).hasMatch();
}

std::optional<qint64> sizeOf(const QString &path)
{
    struct stat info {};
    if (::stat(QFile::encodeName(path).constData(), &info) != 0)
        return std::nullopt;
    return qint64(info.st_size);
}

// Opens the folder once so that an unreadable one fails with the file
// system's own reason; the iterator itself reports none.
void checkReadable(const QString &path)
{
    DIR *dir = ::opendir(QFile::encodeName(path).constData());
    if (!dir)
        throw TvFileSystemError(QString::fromLocal8Bit(std::strerror(errno)), path);
    ::closedir(dir);
}

constexpr QDir::Filters kMembers = QDir::Dirs | QDir::Files | QDir::NoSymLinks | QDir::Hidden | QDir::NoDotAndDotDot;

// The file whole, unless it is longer than the subtitle cap or unreadable.
std::optional<QByteArray> readCapped(const QString &path)
{
    QFile file(path);
    if (file.size() > TvUsbMediaBackend::kSubtitleMaxBytes || !file.open(QIODevice::ReadOnly))
        return std::nullopt;
    QByteArray bytes = file.read(TvUsbMediaBackend::kSubtitleMaxBytes + 1);
    if (bytes.size() > TvUsbMediaBackend::kSubtitleMaxBytes || file.error() != QFileDevice::NoError)
        return std::nullopt;
    return bytes;
}

TvServerEntry folderEntry(const QString &id, const QString &name)
{
    return TvServerEntry {id, name, true, std::nullopt, std::nullopt, {}, {}, {}};
}

TvServerEntry fileEntry(const QString &id, const QString &name, std::optional<qint64> size)
{
    return TvServerEntry {id, name, false, id, size, {}, {}, {}};
}

} // namespace

TvUsbMediaBackend::TvUsbMediaBackend(std::shared_ptr<TvMediaBackend> inner, TvStorage *storage, AdultLock *lock)
    : _inner(std::move(inner))
    , _storagePtr(storage)
    , _lockPtr(lock)
{
    Q_ASSERT(_inner);
}

TvStorage &TvUsbMediaBackend::_storage() const
{
    return _storagePtr ? *_storagePtr : TvStorage::instance();
}

AdultLock &TvUsbMediaBackend::_lock() const
{
    return _lockPtr ? *_lockPtr : AdultLock::instance();
}

TvServerConnection TvUsbMediaBackend::connectionOf(const TvVolume &volume)
{
    TvServerConnection connection;
    connection.id = volume.id;
    connection.name = volume.label;
    connection.kind = TvServerKind::usb;
    connection.host = kDiskHost;
    connection.reach = TvServerReach::inside;
    return connection;
}

bool TvUsbMediaBackend::isDiskTop(const QString &treeUri)
{
    const QUrl url(treeUri);
    QString path = url.path(QUrl::FullyDecoded);
    if (path.startsWith(u'/'))
        path.remove(0, 1);
    const QStringList segments = path.split(u'/');
    return segments.size() >= 2 && segments[0] == u"tree" && segments[1].endsWith(u':');
}

// Connections

QList<TvServerConnection> TvUsbMediaBackend::connections() const
{
    QList<TvServerConnection> all;
    for (const TvVolume &volume : _storage().volumes())
        all.append(connectionOf(volume));
    all.append(_inner->connections());
    return all;
}

QCoro::Task<void> TvUsbMediaBackend::loadConnections()
{
    co_await _inner->loadConnections();
    co_await _storage().refresh();
}

QCoro::Task<QList<TvDiscoveredServer>> TvUsbMediaBackend::discover(std::chrono::milliseconds window)
{
    return _inner->discover(window);
}

QCoro::Task<TvServerConnection> TvUsbMediaBackend::addDiscovered(TvDiscoveredServer server)
{
    return _inner->addDiscovered(std::move(server));
}

QCoro::Task<TvSignInResult> TvUsbMediaBackend::addDiscoveredSignIn(TvDiscoveredServer server, QString user,
                                                                   QString password, QString share)
{
    return _inner->addDiscoveredSignIn(std::move(server), std::move(user), std::move(password), std::move(share));
}

QCoro::Task<TvServerConnection> TvUsbMediaBackend::addDiscoveredWith(TvDiscoveredServer server, TvServerReach reach,
                                                                     std::optional<TvOutsideLogin> login)
{
    return _inner->addDiscoveredWith(std::move(server), reach, std::move(login));
}

QCoro::Task<TvServerConnection> TvUsbMediaBackend::addManual(TvManualServer server)
{
    return _inner->addManual(std::move(server));
}

QCoro::Task<TvServerConnection> TvUsbMediaBackend::update(TvServerConnection connection, TvManualServer server)
{
    return _inner->update(std::move(connection), std::move(server));
}

QCoro::Task<void> TvUsbMediaBackend::remove(TvServerConnection connection)
{
    // A disk is no saved server: the inner backend finds nothing to remove.
    return _inner->remove(std::move(connection));
}

// Browsing

bool TvUsbMediaBackend::_shown(const QString &path, const QString &name, bool isDir, bool top) const
{
    if (name.startsWith(u'.'))
        return false;
    if (top && isDir && systemFolder(name))
        return false;
    if (!isDir && !mediaName(name))
        return false;
    return _lock().listsRecordingFile(path, name, isDir);
}

QList<TvServerEntry> TvUsbMediaBackend::_entries(const QString &path, bool top, const std::optional<QString> &ownDir) const
{
    checkReadable(path);
    QList<TvServerEntry> entries;
    // No FollowSymlinks, and links, devices and pipes are filtered out.
    QDirIterator it(path, kMembers);
    while (it.hasNext()) {
        const QFileInfo info = it.nextFileInfo();
        const QString member = info.filePath();
        const QString name = info.fileName();
        const bool isDir = info.isDir();
        // The application's folder is already shown as its own entry.
        if (ownDir && isDir && QDir::cleanPath(member) == QDir::cleanPath(*ownDir))
            continue;
        if (!_shown(member, name, isDir, top))
            continue;
        entries.append(isDir ? folderEntry(member, name) : fileEntry(member, name, sizeOf(member)));
    }
    return entries;
}

QCoro::Task<QList<TvServerEntry>> TvUsbMediaBackend::_documents(QString uri, bool top)
{
    const QList<TvDocument> documents = co_await _storage().listDocuments(uri);
    QList<TvServerEntry> entries;
    for (const TvDocument &document : documents) {
        if (!_shown(document.uri, document.name, document.dir, top))
            continue;
        entries.append(document.dir ? folderEntry(document.uri, document.name)
                                    : fileEntry(document.uri, document.name, document.size));
    }
    co_return entries;
}

QCoro::Task<QList<TvServerEntry>> TvUsbMediaBackend::list(TvServerConnection connection, std::optional<QString> path)
{
    if (!isDisk(connection))
        co_return co_await _inner->list(std::move(connection), std::move(path));
    const std::optional<TvVolume> volume = _storage().byId(connection.id);
    if (!volume)
        throw TvFileSystemError(QStringLiteral("unplugged"), QString());
    if (path && !path->isEmpty()) {
        if (isTvDocumentUri(*path))
            co_return co_await _documents(*path, false);
        co_return _entries(*path, false);
    }
    const TvServerEntry own = folderEntry(volume->dir, kOwnFolderName);
    const TvReadMode mode = co_await _storage().readMode();
    if (mode == TvReadMode::permission && volume->root && co_await _storage().hasReadAccess()) {
        QList<TvServerEntry> entries {own};
        entries.append(_entries(*volume->root, true, volume->dir));
        co_return entries;
    }
    if (mode == TvReadMode::picker) {
        if (const std::optional<QString> tree = co_await _storage().diskTree(*volume)) {
            _trees.insert(connection.id, *tree);
            QList<TvServerEntry> entries {own};
            entries.append(co_await _documents(*tree, isDiskTop(*tree)));
            co_return entries;
        }
        _trees.remove(connection.id);
    }
    // Without read access the disk shows its application folder's content.
    co_return _entries(volume->dir, false);
}

QCoro::Task<std::optional<QString>> TvUsbMediaBackend::resolveUrl(TvServerConnection connection, TvServerEntry entry)
{
    if (!isDisk(connection))
        co_return co_await _inner->resolveUrl(std::move(connection), std::move(entry));
    co_return entry.id;
}

QCoro::Task<bool> TvUsbMediaBackend::openSession(TvServerConnection connection)
{
    if (!isDisk(connection))
        co_return co_await _inner->openSession(std::move(connection));
    co_return false;
}

// Subtitles

std::optional<QString> TvUsbMediaBackend::_folderFor(const TvServerConnection &disk,
                                                     const std::optional<QString> &folder) const
{
    if (folder && !folder->isEmpty())
        return folder;
    if (const auto tree = _trees.constFind(disk.id); tree != _trees.constEnd())
        return *tree;
    return std::nullopt;
}

QCoro::Task<QList<TvSubtitleFile>> TvUsbMediaBackend::_diskSubtitles(TvServerConnection disk, QString folder,
                                                                     QString videoName, QStringList languages)
{
    const std::optional<QString> dir = _folderFor(disk, folder);
    if (!dir)
        co_return {};
    QList<TvSubtitleFile> files;
    if (isTvDocumentUri(*dir)) {
        const QList<TvDocument> documents = co_await _storage().listDocuments(*dir);
        QStringList names;
        QHash<QString, QString> uris; // a later duplicate name wins
        for (const TvDocument &document : documents) {
            if (document.dir)
                continue;
            if (!uris.contains(document.name))
                names.append(document.name);
            uris.insert(document.name, document.uri);
        }
        for (const QString &name : zelvo::subtitlesFor(videoName, names, languages)) {
            if (const std::optional<QByteArray> bytes = co_await _storage().readDocument(uris.value(name)))
                files.append(TvSubtitleFile {name, *bytes});
        }
        co_return files;
    }
    checkReadable(*dir);
    const QStringList names = QDir(*dir).entryList(QDir::Files | QDir::NoSymLinks | QDir::Hidden, QDir::NoSort);
    for (const QString &name : zelvo::subtitlesFor(videoName, names, languages)) {
        if (const std::optional<QByteArray> bytes = readCapped(*dir + u'/' + name))
            files.append(TvSubtitleFile {name, *bytes});
    }
    co_return files;
}

QCoro::Task<QList<TvSubtitleFile>> TvUsbMediaBackend::subtitlesFor(TvServerConnection connection, QString folder,
                                                                   QString videoName, QStringList languages)
{
    if (!isDisk(connection))
        co_return co_await _inner->subtitlesFor(std::move(connection), std::move(folder), std::move(videoName),
                                                std::move(languages));
    try {
        co_return co_await _diskSubtitles(std::move(connection), std::move(folder), std::move(videoName),
                                          std::move(languages));
    } catch (...) {
        co_return {};
    }
}

QCoro::Task<QList<TvServerEntry>> TvUsbMediaBackend::_diskSubtitleList(TvServerConnection disk,
                                                                        std::optional<QString> path)
{
    const std::optional<TvVolume> volume = _storage().byId(disk.id);
    if (!volume)
        co_return {};
    const QString folder = _folderFor(disk, path).value_or(volume->dir);
    // Names of adult channels stay hidden here as in every other listing.
    const auto shown = [this](const QString &id, const QString &name, bool isDir) {
        return !name.startsWith(u'.') && (isDir || isSubtitleFile(name)) && _lock().listsRecordingFile(id, name, isDir);
    };
    QList<TvServerEntry> entries;
    if (isTvDocumentUri(folder)) {
        const QList<TvDocument> documents = co_await _storage().listDocuments(folder);
        for (const TvDocument &document : documents) {
            if (shown(document.uri, document.name, document.dir))
                entries.append(document.dir ? folderEntry(document.uri, document.name)
                                            : fileEntry(document.uri, document.name, std::nullopt));
        }
        co_return entries;
    }
    checkReadable(folder);
    const QFileInfoList members = QDir(folder).entryInfoList(kMembers, QDir::NoSort);
    for (const QFileInfo &member : members) {
        const QString id = member.filePath();
        if (shown(id, member.fileName(), member.isDir()))
            entries.append(member.isDir() ? folderEntry(id, member.fileName())
                                          : fileEntry(id, member.fileName(), std::nullopt));
    }
    co_return entries;
}

QCoro::Task<QList<TvServerEntry>> TvUsbMediaBackend::listSubtitles(TvServerConnection connection,
                                                                   std::optional<QString> path)
{
    if (!isDisk(connection))
        co_return co_await _inner->listSubtitles(std::move(connection), std::move(path));
    try {
        co_return co_await _diskSubtitleList(std::move(connection), std::move(path));
    } catch (...) {
        co_return {};
    }
}

QCoro::Task<std::optional<TvSubtitleFile>> TvUsbMediaBackend::readSubtitle(TvServerConnection connection,
                                                                           TvServerEntry entry)
{
    if (!isDisk(connection))
        co_return co_await _inner->readSubtitle(std::move(connection), std::move(entry));
    std::optional<QByteArray> bytes;
    if (isTvDocumentUri(entry.id)) {
        try {
            bytes = co_await _storage().readDocument(entry.id);
        } catch (...) {
        }
    } else {
        bytes = readCapped(entry.id);
    }
    if (!bytes)
        co_return std::nullopt;
    co_return TvSubtitleFile {entry.name, *bytes};
}

// File actions

bool TvUsbMediaBackend::canManage(const TvServerConnection &connection) const
{
    return !isDisk(connection) && _inner->canManage(connection);
}

bool TvUsbMediaBackend::canMoveInto(const TvServerConnection &connection, const TvServerEntry &entry,
                                    const std::optional<QString> &folder) const
{
    return !isDisk(connection) && _inner->canMoveInto(connection, entry, folder);
}

QCoro::Task<void> TvUsbMediaBackend::deleteEntry(TvServerConnection connection, TvServerEntry entry)
{
    // A disk is no saved server, so the inner backend fails it.
    return _inner->deleteEntry(std::move(connection), std::move(entry));
}

QCoro::Task<QString> TvUsbMediaBackend::moveEntry(TvServerConnection connection, TvServerEntry entry,
                                                  std::optional<QString> folder)
{
    return _inner->moveEntry(std::move(connection), std::move(entry), std::move(folder));
}

// Outside reach

QCoro::Task<TvServerConnection> TvUsbMediaBackend::setReach(TvServerConnection connection, TvServerReach reach,
                                                            std::optional<TvOutsideLogin> login)
{
    return _inner->setReach(std::move(connection), reach, std::move(login));
}

QCoro::Task<TvOutsideCheck> TvUsbMediaBackend::checkOutside(TvOutsideLogin login)
{
    return _inner->checkOutside(std::move(login));
}

QCoro::Task<std::optional<TvOutsideOffer>> TvUsbMediaBackend::findOutside(QString host, std::function<bool()> cancelled,
                                                                          bool fresh)
{
    return _inner->findOutside(std::move(host), std::move(cancelled), fresh);
}

QCoro::Task<QList<TvServerConnection>> TvUsbMediaBackend::sameDeviceAs(TvServerConnection connection)
{
    if (!isDisk(connection))
        co_return co_await _inner->sameDeviceAs(std::move(connection));
    co_return {};
}

// The Home Media page

QString TvUsbMediaBackend::ownFolderOf(const TvServerConnection &disk) const
{
    const QString dir = _storage().byId(disk.id).value_or(TvVolume {}).dir;
    static const QString marker = QStringLiteral("/Android/data/");
    const qsizetype at = dir.indexOf(marker);
    if (at < 0)
        return kDefaultOwnFolder;
    return dir.mid(at + 1);
}

QCoro::Task<std::optional<TvPickFailure>> TvUsbMediaBackend::pickFolder(TvServerConnection disk)
{
    const std::optional<TvVolume> volume = _storage().byId(disk.id);
    if (!volume)
        co_return TvPickFailure::cancelled;
    const TvPickResult picked = co_await _storage().pickDiskTree(*volume);
    if (picked.tree)
        co_return std::nullopt;
    co_return picked.failure.value_or(TvPickFailure::cancelled);
}

QCoro::Task<TvReadAccess> TvUsbMediaBackend::readAccess(TvServerConnection disk)
{
    const TvReadMode mode = co_await _storage().readMode();
    const std::optional<TvVolume> volume = _storage().byId(disk.id);
    // A disk that is gone is never readable, whatever the platform grants.
    bool granted = false;
    if (!volume)
        granted = false;
    else if (mode == TvReadMode::permission)
        granted = co_await _storage().hasReadAccess();
    else if (mode == TvReadMode::picker)
        granted = (co_await _storage().diskTree(*volume)).has_value();
    co_return TvReadAccess {granted, mode};
}

QCoro::Task<bool> TvUsbMediaBackend::requestReadAccess()
{
    return _storage().requestReadAccess();
}

} // namespace zelvo
