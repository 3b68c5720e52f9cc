#pragma once

#include "data/profile.h"
#include "data/securestorage.h"

#include <QByteArray>
#include <QCoroTask>
#include <QFuture>
#include <QList>
#include <QObject>
#include <functional>
#include <optional>
#include <utility>

namespace zelvo {

class AppLocalizations;

// The user's IPTV accounts, in order of addition, kept as one JSON list in
// secure storage under "profiles_v1".
//
// A list that could not be read is never overwritten: until a read succeeds
// (load() or the read that every change retries first), changes throw
// ProfileStoreError and write nothing, so a locked keyring at start cannot
// wipe the saved accounts. A stored text that can never be read (not JSON,
// or not a list) would block every change for good: it is kept aside
// under "profiles_v1.bad" (replacing an older copy) and the list starts
// empty; only when that copy cannot be written does it stay and block.
//
// Loads and changes run one at a time, in the order they were called: a
// change is made on a copy of the list, written, and only then becomes the
// list in memory, so a load never puts back a list older than a change
// made after it, and a failed write leaves nothing behind for the next one.
class ProfileStore : public QObject {
    Q_OBJECT
public:
    static constexpr QLatin1StringView storageKey{"profiles_v1"};
    static constexpr QLatin1StringView setAsideKey{"profiles_v1.bad"};

    // On the process-wide secure storage.
    explicit ProfileStore(QObject *parent = nullptr);
    explicit ProfileStore(SecureStorage &storage, QObject *parent = nullptr);

    const QList<Profile> &profiles() const { return _profiles; }
    std::optional<Profile> byId(const QString &id) const;
    // Whether the saved list has been read; changes are refused until it is.
    bool isRead() const { return _read; }
    // True once after a damaged list was kept aside, so that the user is
    // told about it once; false afterwards.
    bool takeSetAside() { return std::exchange(_setAside, false); }
    // What the user is told then, in plain words.
    static QString setAsideSentence(const AppLocalizations &l);

    // Reads the saved list. False when it could not be read: the list then
    // stays as it was and the store stays unread. Elements that are not
    // accounts are not used, but are written back as they were.
    QCoro::Task<bool> load();

    // Each completes after the write and then tells the listeners. Each
    // throws ProfileStoreError, leaving the list as it was, when an id
    // cannot name files (Profile::isSafeId), the saved list cannot be read
    // or the write fails.
    QCoro::Task<void> upsert(Profile profile);
    QCoro::Task<void> upsertAll(QList<Profile> profiles);
    QCoro::Task<void> remove(QString id);

Q_SIGNALS:
    void changed();

private:
    // One element of the saved list: an account, or the JSON text of an
    // element this build cannot read (a newer version's account), kept as
    // it was spelled so that the next write loses nothing.
    struct Entry {
        std::optional<Profile> profile;
        QByteArray text;
        bool operator==(const Entry &) const = default;
    };
    using Edit = std::function<void(QList<Entry> &)>;
    struct ReadResult;

    SecureStorage &storage() const;
    QCoro::Task<ReadResult> readSaved();
    QCoro::Task<ReadResult> setAsideDamaged(QString text, QString why);
    void apply(const ReadResult &result);
    QCoro::Task<void> change(Edit edit);
    // Replaces the first account with the same id in its place, or appends.
    static void put(QList<Entry> &entries, const Profile &profile);
    void setEntries(QList<Entry> entries);

    SecureStorage *_storage = nullptr;
    QList<Entry> _entries;
    QList<Profile> _profiles; // the accounts of _entries
    bool _read = false;
    bool _setAside = false;
    // Finishes when the last load or change that was called has ended.
    std::optional<QFuture<void>> _last;
};

} // namespace zelvo
