/*
 * Keeps the home servers as one JSON list in the secure storage, with passwords under separate
 * keys that the list only names. load(), upsert() and remove() each wait for the call queued
 * before them on _last, so their steps do not interleave. Reading yields entries that hold either
 * a server or the text of one that could not be read; saving writes both kinds back. A change
 * saves the list first, then updates memory and emits changed(). New passwords are written before
 * the list and dropped ones deleted after it, so that the list does not name a password that is
 * missing.
 */
#include "data/servers/mediasourcestore.h"

#include "core/log.h"
#include "data/jsonfile.h"
#include "data/turn.h"
#include "data/servers/conndestination.h"

#include <QCborArray>
#include <QCoroFuture>
#include <QPointer>
#include <QPromise>
#include <QRegularExpression>

namespace zelvo {

using Status = SecureStorage::Status;

// No error with no entries is a valid empty list. With an error, changes are refused, because a
// save would replace a list that was never read.
struct MediaSourceStore::ReadResult {
    std::optional<MediaSourceStoreError> error; // set when nothing usable was read
    QList<Entry> entries;
};

namespace {

void warnServers(const QString &text)
{
    zlog("servers", text, LogLevel::warning);
}


// A password written by a change, and what the key held before, so that a
// change that fails later can put it back.
struct WrittenSecret {
    QString key;
    std::optional<QString> before;
};

// Puts back, last first, what the passwords written by a failed change replaced.
QCoro::Task<void> restoreSecrets(SecureStorage &storage, QList<WrittenSecret> done)
{
    // The index is signed, so an empty list starts at -1 and the loop does not run. A failure is
    // logged and the remaining keys are still tried.
    for (qsizetype i = done.size() - 1; i >= 0; --i) {
        const WrittenSecret secret = done.at(i);
        SecureStorage::Result undone;
        if (secret.before)
            undone = co_await storage.write(secret.key, *secret.before);
        else
            undone = co_await storage.remove(secret.key);
        if (!undone.ok() && undone.status != Status::notFound)
            warnServers(QStringLiteral("could not put back the password under \"%1\": %2").arg(secret.key, undone.message));
    }
}

} // namespace

MediaSourceStore::MediaSourceStore(QObject *parent)
    : QObject(parent)
{
}

// Only the address is kept: the caller owns the storage and must keep it alive as long as the
// store uses it.
MediaSourceStore::MediaSourceStore(SecureStorage &storage, QObject *parent)
    : QObject(parent)
    , _storagePtr(&storage)
{
}

SecureStorage &MediaSourceStore::_storage() const
{
    return _storagePtr ? *_storagePtr : SecureStorage::instance();
}

// Saved lists contain this text in secretRef, and _readSecret() compares with it: another prefix
// would cut existing servers off from their passwords.
QString MediaSourceStore::secretKey(const QString &id)
{
    return QStringLiteral("server_secret_") + id;
}

// A valid id contains no "_", so id "a" with "_out" added cannot form the home key of another
// valid id.
QString MediaSourceStore::outsideSecretKey(const QString &id)
{
    return QStringLiteral("server_secret_") + id + QStringLiteral("_out");
}

bool MediaSourceStore::isValidId(const QString &id)
{
    // Anchored at both ends: "$" alone would let a trailing newline through.
    static const QRegularExpression valid(
        QRegularExpression::anchoredPattern(QStringLiteral("[A-Za-z0-9-]{1,64}")));
    return valid.match(id).hasMatch();
}

std::optional<MediaConnection> MediaSourceStore::byId(const QString &id) const
{
    for (const MediaConnection &server : _servers) {
        if (server.id == id)
            return server;
    }
    return std::nullopt;
}

// Derives _servers from the entries so that the two agree: _servers is the readable part of
// _entries, in the same order. No signal is sent here; callers emit changed().
void MediaSourceStore::_setEntries(QList<Entry> entries)
{
    QList<MediaConnection> servers;
    for (const Entry &entry : std::as_const(entries)) {
        if (entry.server)
            servers.append(*entry.server);
    }
    _entries = std::move(entries);
    _servers = std::move(servers);
}

// Takes a list as if it had been read, without touching the storage. Setting _read lets later
// changes pass _requireRead(). The new entries hold servers only, so unreadable texts kept until
// now are gone from memory.
void MediaSourceStore::_adopt(QList<MediaConnection> servers)
{
    QList<Entry> entries;
    for (MediaConnection &server : servers)
        entries.append(Entry{std::move(server), {}});
    _setEntries(std::move(entries));
    _read = true;
    _readError.reset();
    _loaded = true;
    Q_EMIT changed();
}

QCoro::Task<MediaSourceStore::ReadResult> MediaSourceStore::_readSaved()
{
    // Arguments and awaited tasks are named in statements of their own: g++ 12
    // destroys some temporaries of a co_await expression twice.
    const QString key(storageKey);
    const SecureStorage::Result stored = co_await _storage().read(key);
    if (stored.status == Status::notFound)
        co_return ReadResult{};
    // Unlike notFound, this does not mean an empty list: a saved text may well be there, so the
    // error goes up and blocks changes.
    if (!stored.ok()) {
        warnServers(QStringLiteral("cannot read the saved servers: %1").arg(stored.message));
        co_return ReadResult{MediaSourceStoreError::storage(stored), {}};
    }
    if (stored.value.trimmed().isEmpty())
        co_return ReadResult{};

    const QByteArray text = stored.value.toUtf8();
    QString parseError;
    const std::optional<QCborValue> decoded = JsonFile::decode(text, &parseError);
    if (!decoded || !decoded->isArray()) {
        const QString why = decoded ? QStringLiteral("not a list") : parseError;
        QCoro::Task<ReadResult> settingAside = _setAside(stored.value, why);
        ReadResult aside = co_await settingAside;
        co_return aside;
    }

    ReadResult result;
    const QCborArray elements = decoded->toArray();
    // The original bytes of the elements, so that an unreadable one goes back as it was saved
    // rather than re-encoded.
    const QList<QByteArray> texts = JsonFile::arrayElementTexts(text);
    for (qsizetype i = 0; i < elements.size(); ++i) {
        const QCborValue element = elements.at(i);
        // With three elements whose second has "port": "80", the result has three entries in
        // order. The second holds only text, does not appear among the servers, and is written
        // back in its place by the next save.
        std::optional<MediaConnection> server;
        if (element.isMap())
            server = MediaConnection::fromJson(element.toMap());
        if (server) {
            result.entries.append(Entry{std::move(server), {}});
            continue;
        }
        warnServers(QStringLiteral("saved server %1 of %2 is not readable; skipped, and kept as it is")
                 .arg(i + 1)
                 .arg(elements.size()));
        // The scan agrees with the parser on every list the parser takes;
        // should it not, the element is kept as the parser read it.
        result.entries.append(
            Entry{std::nullopt, texts.size() == elements.size() ? texts.at(i) : JsonFile::encode(element)});
    }
    co_return result;
}

QCoro::Task<MediaSourceStore::ReadResult> MediaSourceStore::_setAside(QString text, QString why)
{
    // No server can ever be read from this text: keep it where it can still
    // be recovered, then start empty. Without a copy nothing may overwrite it.
    SecureStorage &storage = _storage();
    const QString asideKey(setAsideKey);
    const SecureStorage::Result kept = co_await storage.write(asideKey, text);
    if (!kept.ok()) {
        warnServers(QStringLiteral("the saved server list is damaged (%1); it could not be kept aside (%2), "
                            "so it is left untouched")
                 .arg(why, kept.message));
        // The error reaches _readError, so upsert() and remove() throw instead of saving over the
        // damaged text.
        co_return ReadResult{MediaSourceStoreError::storage(kept), {}};
    }
    warnServers(QStringLiteral("the saved server list is damaged (%1); it is kept under \"%2\" and the list "
                        "starts empty")
             .arg(why, QString(setAsideKey)));
    const QString key(storageKey);
    const SecureStorage::Result removed = co_await storage.remove(key);
    if (!removed.ok() && removed.status != Status::notFound)
        warnServers(QStringLiteral("the damaged server list could not be removed (%1); the next save replaces it")
                 .arg(removed.message));
    co_return ReadResult{};
}

// A failed read is not thrown: it ends in _readError with the list empty. Calling load() again is
// the way to retry, as _requireRead() only throws the stored error.
QCoro::Task<void> MediaSourceStore::load()
{
    Turn turn(_last);
    QPointer<MediaSourceStore> self(this);
    if (std::optional<QFuture<void>> previous = turn.pending())
        co_await *previous;
    // The store can be destroyed while this coroutine is suspended, so members are used again only
    // after this check.
    if (!self)
        co_return;
    ReadResult result = co_await _readSaved();
    if (!self)
        co_return;
    if (result.error) {
        _readError = result.error;
        _read = false;
        _setEntries({});
    } else {
        _readError.reset();
        _read = true;
        _setEntries(std::move(result.entries));
    }
    // _loaded says that a read was attempted, _read that its result may be changed and saved;
    // after an error only the first is true.
    _loaded = true;
    Q_EMIT changed();
}

QCoro::Task<void> MediaSourceStore::_requireRead()
{
    if (_read)
        co_return;
    if (_readError)
        throw *_readError;
    // A change before the first load: read the list first, or the change
    // would write over it.
    QPointer<MediaSourceStore> self(this);
    // Calls _readSaved() rather than load(), which would queue behind the very change that is
    // waiting for it.
    ReadResult result = co_await _readSaved();
    if (!self)
        throw MediaSourceStoreError::storage({Status::error, {}, QStringLiteral("store destroyed")});
    if (result.error) {
        _readError = result.error;
        throw *result.error;
    }
    _read = true;
    _setEntries(std::move(result.entries));
    _loaded = true;
    Q_EMIT changed();
}

QCoro::Task<void> MediaSourceStore::_persist(QList<Entry> entries)
{
    QByteArray list = "[";
    for (const Entry &entry : std::as_const(entries)) {
        // Length 1 is the bare "[", so the first entry gets no comma: no entries give "[]", two
        // give "[A,B]".
        if (list.size() > 1)
            list += ',';
        // Joined as text instead of built as a JSON array, so that kept elements go out as they
        // came in.
        list += entry.server ? entry.server->toJsonText() : entry.text;
    }
    list += ']';
    const QString key(storageKey);
    const QString text = QString::fromUtf8(list);
    const SecureStorage::Result written = co_await _storage().write(key, text);
    if (!written.ok()) {
        warnServers(QStringLiteral("cannot save the servers: %1").arg(written.message));
        throw MediaSourceStoreError::storage(written);
    }
}

QCoro::Task<std::optional<QString>> MediaSourceStore::_readSecret(QString id, QString ref)
{
    if (ref.isEmpty())
        co_return std::nullopt;
    // Only the server's own keys: a reference that came from elsewhere must
    // not hand another secret of the program to this server.
    if (ref != secretKey(id) && ref != outsideSecretKey(id)) {
        warnServers(QStringLiteral("server %1 names a password key that is not its own; no password used").arg(id));
        co_return std::nullopt;
    }
    const SecureStorage::Result stored = co_await _storage().read(ref);
    if (stored.ok())
        co_return stored.value;
    if (stored.status != Status::notFound)
        warnServers(QStringLiteral("cannot read the password of server %1: %2").arg(id, stored.message));
    co_return std::nullopt;
}

// An outside view works here too: it keeps the server's id and carries the outside key in
// secretRef, which _readSecret() accepts.
QCoro::Task<std::optional<QString>> MediaSourceStore::password(const MediaConnection &connection)
{
    // Copied before the first suspension: the caller's value may not outlive it.
    QString id = connection.id;
    QString ref = connection.secretRef;
    std::optional<QString> secret = co_await _readSecret(std::move(id), std::move(ref));
    co_return secret;
}

QCoro::Task<std::optional<QString>> MediaSourceStore::outsidePassword(MediaConnection connection)
{
    if (!connection.outside)
        co_return std::nullopt;
    std::optional<QString> secret = co_await _readSecret(connection.id, connection.outside->secretRef);
    co_return secret;
}

// Checks, waits its turn, writes new passwords, saves the list, then deletes dropped passwords.
// Each password argument has three meanings: none leaves the reference in connection as passed, an
// empty text removes the password, other text stores it. outsidePassword is ignored when there is
// no outside endpoint. If a password write or the list save fails, the passwords already written
// are put back and the error is thrown.
QCoro::Task<MediaConnection> MediaSourceStore::upsert(MediaConnection connection,
                                                      std::optional<QString> password,
                                                      std::optional<QString> outsidePassword)
{
    // Both checks come before anything is written.
    if (!isValidId(connection.id))
        throw MediaSourceStoreError::invalidArgument(
            QStringLiteral("id"), QStringLiteral("an id is 1 to 64 letters, digits or \"-\""), connection.id);
    if (connection.outside && !connection.outside->secure())
        throw MediaSourceStoreError::invalidArgument(
            QStringLiteral("outside"), QStringLiteral("an outside address must be https"), connection.outside->url);

    Turn turn(_last);
    QPointer<MediaSourceStore> self(this);
    if (std::optional<QFuture<void>> previous = turn.pending())
        co_await *previous;
    if (!self)
        co_return connection;
    co_await _requireRead();

    const QString key = secretKey(connection.id);
    const QString outKey = outsideSecretKey(connection.id);
    QList<std::pair<QString, QString>> writes;
    // Deleted only once the list that no longer names them is saved.
    QStringList deletes;

    if (password) {
        if (!password->isEmpty()) {
            writes.append({key, *password});
            connection.secretRef = key;
        } else {
            deletes.append(key);
            connection.secretRef.clear();
        }
    }
    if (!connection.outside) {
        // The endpoint was dropped, so its password goes as well, but only when the saved server
        // names this id's own outside key.
        const std::optional<MediaConnection> saved = byId(connection.id);
        if (saved && saved->outside && saved->outside->secretRef == outKey)
            deletes.append(outKey);
    } else if (outsidePassword) {
        if (!outsidePassword->isEmpty()) {
            writes.append({outKey, *outsidePassword});
            connection = connection.withReach(connection.reach, connection.outside->withSecret(outKey));
        } else {
            deletes.append(outKey);
            connection = connection.withReach(connection.reach, connection.outside->withSecret(QString()));
        }
    }

    SecureStorage &storage = _storage();
    QList<WrittenSecret> written;
    std::optional<MediaSourceStoreError> failure;
    for (const auto &[secretName, secret] : std::as_const(writes)) {
        // The old value is read first because undoing the write depends on it; if it cannot be
        // read, nothing is written over it.
        const SecureStorage::Result before = co_await storage.read(secretName);
        if (!before.ok() && before.status != Status::notFound) {
            warnServers(QStringLiteral("cannot read the password under \"%1\": %2").arg(secretName, before.message));
            failure = MediaSourceStoreError::storage(before);
            break;
        }
        const SecureStorage::Result done = co_await storage.write(secretName, secret);
        if (!done.ok()) {
            warnServers(QStringLiteral("cannot save the password under \"%1\": %2").arg(secretName, done.message));
            failure = MediaSourceStoreError::storage(done);
            break;
        }
        // Recorded only after the write succeeded. If the key held A and now holds B, A is noted
        // here and is written back should the list save fail.
        written.append({secretName, before.ok() ? std::optional<QString>(before.value) : std::nullopt});
    }
    if (!self)
        co_return connection;

    if (!failure) {
        // Changed on a copy, so that _entries still shows the old list while the save is running
        // or if it fails.
        QList<Entry> next = _entries;
        bool replaced = false;
        for (Entry &entry : next) {
            // A known id keeps its place in the list. Entries without a server are passed over,
            // even if their text has the same id.
            if (entry.server && entry.server->id == connection.id) {
                entry.server = connection;
                replaced = true;
                break;
            }
        }
        if (!replaced)
            next.append(Entry{connection, {}});
        try {
            QCoro::Task<void> persisting = _persist(next);
            co_await persisting;
            if (!self)
                co_return connection;
            _setEntries(std::move(next));
            Q_EMIT changed();
        } catch (const MediaSourceStoreError &error) {
            // Kept for later because C++ allows no co_await inside a catch handler, and putting
            // the passwords back has to wait on the storage.
            failure = error;
        }
    }
    if (failure) {
        QCoro::Task<void> restoring = restoreSecrets(storage, written);
        co_await restoring;
        throw *failure;
    }

    for (const QString &gone : std::as_const(deletes)) {
        const SecureStorage::Result removed = co_await storage.remove(gone);
        // Logged but not thrown: the list is already saved, so the change itself has succeeded.
        if (!removed.ok() && removed.status != Status::notFound)
            warnServers(QStringLiteral("could not delete the password under \"%1\": %2").arg(gone, removed.message));
    }
    co_return MediaConnection(connection);
}

// An unknown id is no error: the same list is saved again and changed() is emitted.
QCoro::Task<void> MediaSourceStore::remove(QString id)
{
    Turn turn(_last);
    QPointer<MediaSourceStore> self(this);
    if (std::optional<QFuture<void>> previous = turn.pending())
        co_await *previous;
    if (!self)
        co_return;
    co_await _requireRead();

    // A saved reference may name a foreign key; only this id's two keys may be deleted.
    const QStringList own{secretKey(id), outsideSecretKey(id)};
    QStringList deletes;
    if (const std::optional<MediaConnection> saved = byId(id)) {
        if (own.contains(saved->secretRef))
            deletes.append(saved->secretRef);
        if (saved->outside && own.contains(saved->outside->secretRef) && !deletes.contains(saved->outside->secretRef))
            deletes.append(saved->outside->secretRef);
    }

    QList<Entry> next = _entries;
    // Takes out all readable entries with this id, while texts that could not be read stay in the
    // list.
    next.removeIf([&id](const Entry &entry) { return entry.server && entry.server->id == id; });
    // The list first: should it fail, the passwords it names are still there.
    QCoro::Task<void> persisting = _persist(next);
    co_await persisting;
    if (!self)
        co_return;
    _setEntries(std::move(next));
    Q_EMIT changed();

    SecureStorage &storage = _storage();
    for (const QString &gone : std::as_const(deletes)) {
        const SecureStorage::Result removed = co_await storage.remove(gone);
        if (!removed.ok() && removed.status != Status::notFound)
            warnServers(QStringLiteral("could not delete the password under \"%1\": %2").arg(gone, removed.message));
    }
}

// Without a store there is no password. When _connection is an outside view, password() reads the
// outside key.
QCoro::Task<std::optional<QString>> ConnDestination::loadSecret() const
{
    if (!_store)
        co_return std::nullopt;
    std::optional<QString> secret = co_await _store->password(_connection);
    co_return secret;
}

} // namespace zelvo
