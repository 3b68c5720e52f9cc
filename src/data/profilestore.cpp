/*
 * Reads the account list from secure storage, edits it and writes it back as one JSON text. load()
 * and change() queue behind each other through _last, so one at a time touches the storage and the
 * lists. A read goes from readSaved() through apply() to setEntries(); upsert(), upsertAll() and
 * remove() merely build an Edit and leave the reading, writing and signalling to change().
 * _entries is what gets written and _profiles is derived from it. _read decides whether change()
 * must read before it may write.
 */
#include "data/profilestore.h"

#include "data/jsonfile.h"
#include "data/turn.h"
#include "data/profilestoreerror.h"
#include "l10n/applocalizations.h"

#include <QCoroFuture>
#include <QJsonArray>
#include <QJsonDocument>
#include <QPointer>
#include <QPromise>
#include <QtDebug>

namespace zelvo {

using Status = SecureStorage::Status;

// With neither an error nor entries, nothing is stored: apply() counts that as a successful read
// and leaves the list in memory alone.
struct ProfileStore::ReadResult {
    std::optional<ProfileStoreError> error; // set when nothing usable was read
    std::optional<QList<Entry>> entries;    // none when nothing is stored
    bool setAside = false;                  // a damaged list was kept aside
};

namespace {

void warn(const QString &text)
{
    qWarning().noquote() << QStringLiteral("[ZELVO][profiles] ") + text;
}

// For example, the object {"a":1} is written as [{"a":1}], 9 bytes, and the 7 bytes between the
// brackets are returned.
QByteArray compact(const QJsonValue &value)
{
    // A document holds only lists and objects: wrap and unwrap.
    const QByteArray list = QJsonDocument(QJsonArray{value}).toJson(QJsonDocument::Compact);
    return list.mid(1, list.size() - 2);
}


} // namespace

ProfileStore::ProfileStore(QObject *parent)
    : QObject(parent)
{
}

// The storage is borrowed, not owned, and must outlive the store.
ProfileStore::ProfileStore(SecureStorage &storage, QObject *parent)
    : QObject(parent)
    , _storage(&storage)
{
}

SecureStorage &ProfileStore::storage() const
{
    // Looked up at each use and not in the constructor, so creating a store does not yet touch the
    // process-wide storage.
    return _storage ? *_storage : SecureStorage::instance();
}

QString ProfileStore::setAsideSentence(const AppLocalizations &l)
{
    return l.pick(QStringLiteral("Your saved IPTV accounts could not be read, so the account list starts "
                                 "empty. Please add your accounts again."),
                  QStringLiteral("Kayıtlı IPTV hesaplarınız okunamadı, bu yüzden hesap listesi boş "
                                 "başlıyor. Lütfen hesaplarınızı yeniden ekleyin."));
}

// Returns a copy, which stays valid when the list changes. If the saved list holds an id twice,
// the first one counts, as in put().
std::optional<Profile> ProfileStore::byId(const QString &id) const
{
    for (const Profile &profile : _profiles) {
        if (profile.id() == id)
            return profile;
    }
    return std::nullopt;
}

QCoro::Task<ProfileStore::ReadResult> ProfileStore::readSaved()
{
    const SecureStorage::Result stored = co_await storage().read(QString(storageKey));
    if (stored.status == Status::notFound)
        co_return ReadResult{};
    // Any other failure says nothing about what is stored, so it must not pass for an empty list:
    // the next change would then overwrite the accounts.
    if (!stored.ok()) {
        warn(QStringLiteral("cannot read the saved accounts: %1").arg(stored.message));
        co_return ReadResult{ProfileStoreError(ProfileStoreError::Reason::unreadable,
                                               stored.status, stored.message),
                             std::nullopt};
    }
    // Blank text is treated like a missing key, not as damage, so no copy is set aside.
    if (stored.value.trimmed().isEmpty())
        co_return ReadResult{};

    // The parser and the scan for element texts work on the same bytes, so their results can be
    // matched by index.
    const QByteArray text = stored.value.toUtf8();
    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(text, &parseError);
    if (parseError.error != QJsonParseError::NoError || !document.isArray()) {
        // Its content holds passwords: only say what is wrong with it.
        const QString why = parseError.error != QJsonParseError::NoError
            ? parseError.errorString()
            : QStringLiteral("not a list");
        ReadResult aside = co_await setAsideDamaged(stored.value, why);
        co_return aside;
    }

    QList<Entry> entries;
    const QJsonArray elements = document.array();
    const QList<QByteArray> texts = JsonFile::arrayElementTexts(text);
    for (qsizetype i = 0; i < elements.size(); ++i) {
        if (auto profile = Profile::fromJson(elements.at(i))) {
            // A readable account keeps no source text; the next save writes it from toJson().
            entries.append(Entry{std::move(*profile), {}});
            continue;
        }
        // Only the position is logged, counted from 1, as the element itself may hold a password.
        warn(QStringLiteral("saved account %1 of %2 is not readable; skipped")
                 .arg(i + 1)
                 .arg(elements.size()));
        // The scan agrees with the parser on every list the parser takes;
        // should it not, the element is kept as the parser read it.
        entries.append(Entry{std::nullopt, texts.size() == elements.size() ? texts.at(i)
                                                                           : compact(elements.at(i))});
    }
    co_return ReadResult{std::nullopt, std::move(entries)};
}

QCoro::Task<ProfileStore::ReadResult> ProfileStore::setAsideDamaged(QString text, QString why)
{
    // No list can ever be read from this text, and every change would be
    // refused for good: keep it where it can still be recovered, then
    // start empty. Without a copy it stays where it is.
    SecureStorage &target = storage();
    // The copy is written before the original is removed, so at each moment at least one of the
    // two keys holds the text.
    const SecureStorage::Result kept = co_await target.write(QString(setAsideKey), text);
    if (!kept.ok()) {
        warn(QStringLiteral("the saved account list is damaged (%1); it could not be kept aside (%2), "
                            "so it is left untouched").arg(why, kept.message));
        // Returned as an error, this keeps _read false, so change() throws instead of writing over
        // the only copy.
        co_return ReadResult{ProfileStoreError(ProfileStoreError::Reason::damaged, kept.status, why),
                             std::nullopt};
    }
    warn(QStringLiteral("the saved account list is damaged (%1); it is kept under \"%2\" and the list "
                        "starts empty").arg(why, QString(setAsideKey)));
    // A failed removal is not an error, since the copy exists by now. Until a save replaces the
    // old text, another load finds the damage again and sets it aside once more.
    const SecureStorage::Result removed = co_await target.remove(QString(storageKey));
    if (!removed.ok() && removed.status != Status::notFound)
        warn(QStringLiteral("the damaged account list could not be removed (%1); the next save replaces it")
                 .arg(removed.message));
    // The empty list is given explicitly, not as none, so that apply() clears the accounts in
    // memory.
    co_return ReadResult{std::nullopt, QList<Entry>(), true};
}

void ProfileStore::setEntries(QList<Entry> entries)
{
    // Both lists are replaced together here and nowhere else, which keeps _profiles in step with
    // _entries. Unreadable elements stay out of _profiles but hold their place in _entries.
    _entries = std::move(entries);
    _profiles.clear();
    for (const Entry &entry : std::as_const(_entries)) {
        if (entry.profile)
            _profiles.append(*entry.profile);
    }
}

void ProfileStore::apply(const ReadResult &result)
{
    if (result.error)
        return;
    // Set before the signal, so a listener of changed() already finds isRead() true.
    _read = true;
    if (result.setAside)
        _setAside = true;
    // Reading the same list again sends no signal. A list set aside does send one, even if the
    // list in memory was empty already, so that listeners get to call takeSetAside().
    if (result.entries && (*result.entries != _entries || result.setAside)) {
        setEntries(*result.entries);
        Q_EMIT changed();
    }
}

QCoro::Task<bool> ProfileStore::load()
{
    // The turn is taken before anything is awaited, so the order of the calls decides the order of
    // the work.
    Turn turn(_last);
    // The store can be destroyed while this coroutine is suspended. self is null then, and it is
    // tested after each wait before a member is touched.
    QPointer<ProfileStore> self(this);
    if (std::optional<QFuture<void>> previous = turn.pending())
        co_await *previous;
    if (!self)
        co_return false;
    const ReadResult result = co_await readSaved();
    if (!self)
        co_return false;
    // A failed reload also withdraws an earlier success: the accounts stay visible, but the next
    // change has to read the storage again first.
    if (result.error)
        _read = false;
    apply(result);
    co_return !result.error;
}

QCoro::Task<void> ProfileStore::change(Edit edit)
{
    Turn turn(_last);
    QPointer<ProfileStore> self(this);
    if (std::optional<QFuture<void>> previous = turn.pending())
        co_await *previous;
    if (!self)
        co_return;
    // After a failed or missing load the read is made here, within the same turn. If it fails, the
    // exception leaves before anything is edited or written.
    if (!_read) {
        const ReadResult result = co_await readSaved();
        if (!self)
            co_return;
        if (result.error)
            throw *result.error;
        // This may already send changed() for the list just read; the edit then sends its own.
        apply(result);
    }

    // Copied after the waiting and the read, so the edit builds on the newest list. If the write
    // fails, only this copy is lost.
    QList<Entry> next = _entries;
    edit(next);
    // Joined by hand because a kept element has to go back byte for byte, which a QJsonArray would
    // not do. An account A and the kept text {"v": 2} give [A,{"v": 2}], with the space still in
    // it.
    QByteArray list = "[";
    for (const Entry &entry : std::as_const(next)) {
        if (list.size() > 1)
            list += ',';
        list += entry.profile ? QJsonDocument(entry.profile->toJson()).toJson(QJsonDocument::Compact)
                              : entry.text;
    }
    list += ']';

    SecureStorage &target = storage();
    const SecureStorage::Result written = co_await target.write(QString(storageKey), QString::fromUtf8(list));
    if (!written.ok()) {
        warn(QStringLiteral("cannot save the accounts: %1").arg(written.message));
        throw ProfileStoreError(ProfileStoreError::Reason::writeFailed, written.status,
                                written.message);
    }
    // The write has succeeded even if the store is gone; only the update in memory and the signal
    // fall away.
    if (!self)
        co_return;
    // Memory follows the storage, so listeners never see an account that was not saved.
    setEntries(std::move(next));
    Q_EMIT changed();
}

namespace {

void requireSafeId(const Profile &profile)
{
    if (Profile::isSafeId(profile.id()))
        return;
    warn(QStringLiteral("refused an account whose id cannot name a file"));
    // The status is ok because the storage was not involved; the reason alone tells what failed.
    throw ProfileStoreError(ProfileStoreError::Reason::invalidId, SecureStorage::Status::ok,
                            QStringLiteral("the id is not 1 to 64 letters, digits, \"_\" or \"-\""));
}

} // namespace

void ProfileStore::put(QList<Entry> &entries, const Profile &profile)
{
    // Replacing in place keeps the user's order. Unreadable elements have no profile and are
    // passed over, so they are never overwritten.
    for (Entry &entry : entries) {
        if (entry.profile && entry.profile->id() == profile.id()) {
            entry.profile = profile;
            return;
        }
    }
    entries.append(Entry{profile, {}});
}

// Each edit is made in its own statement: g++ 12 destroys a capturing
// lambda written inside a co_await expression twice.
QCoro::Task<void> ProfileStore::upsert(Profile profile)
{
    // Checked before change() is called, so a refused account takes no turn and causes no read or
    // write. The exception reaches the caller when the task is awaited.
    requireSafeId(profile);
    // The edit holds its own copy of the account, as it may run much later, after the loads and
    // changes ahead of it.
    Edit edit = [profile](QList<Entry> &entries) { put(entries, profile); };
    QCoro::Task<void> changing = change(std::move(edit));
    co_await changing;
}

QCoro::Task<void> ProfileStore::upsertAll(QList<Profile> profiles)
{
    // An empty list ends here, without a write and without changed().
    if (profiles.isEmpty())
        co_return;
    // All ids are checked before the first edit, so one bad id refuses the whole batch and none of
    // it is saved.
    for (const Profile &profile : std::as_const(profiles))
        requireSafeId(profile);
    // The batch is one edit, hence one write and one signal. If it holds an id twice, the later
    // account replaces the earlier one in its place.
    Edit edit = [profiles](QList<Entry> &entries) {
        for (const Profile &profile : profiles)
            put(entries, profile);
    };
    QCoro::Task<void> changing = change(std::move(edit));
    co_await changing;
}

QCoro::Task<void> ProfileStore::remove(QString id)
{
    // Removes every account with the id, while put() replaces just the first. Unreadable elements
    // stay, whatever id their text holds. An unknown id removes nothing, yet the list is still
    // written and changed() sent.
    Edit edit = [id](QList<Entry> &entries) {
        entries.removeIf([&id](const Entry &entry) { return entry.profile && entry.profile->id() == id; });
    };
    QCoro::Task<void> changing = change(std::move(edit));
    co_await changing;
}

} // namespace zelvo
