#pragma once

#include "data/profile.h"
#include "data/securestorage.h"

#include <QCoroTask>
#include <QList>
#include <QObject>
#include <optional>

namespace zelvo {

// The user's IPTV accounts, in order of addition, kept as one JSON list in
// secure storage under "profiles_v1".
//
// A list that could not be read is never overwritten: until a read succeeds
// (load() or the read that every change retries first), changes throw
// ProfileStoreError and write nothing, so a locked keyring at start cannot
// wipe the saved accounts.
class ProfileStore : public QObject {
    Q_OBJECT
public:
    static constexpr QLatin1StringView storageKey{"profiles_v1"};

    // On the process-wide secure storage.
    explicit ProfileStore(QObject *parent = nullptr);
    explicit ProfileStore(SecureStorage &storage, QObject *parent = nullptr);

    const QList<Profile> &profiles() const { return _profiles; }
    std::optional<Profile> byId(const QString &id) const;
    // Whether the saved list has been read; changes are refused until it is.
    bool isRead() const { return _read; }

    // Reads the saved list. False when it could not be read: the list then
    // stays as it was and the store stays unread. Elements that are not
    // accounts are skipped.
    QCoro::Task<bool> load();

    // Each completes after the write and then tells the listeners; each
    // throws ProfileStoreError when the saved list cannot be read or the
    // write fails (the list in memory has then changed, unannounced).
    QCoro::Task<void> upsert(Profile profile);
    QCoro::Task<void> upsertAll(QList<Profile> profiles);
    QCoro::Task<void> remove(QString id);

Q_SIGNALS:
    void changed();

private:
    struct ReadResult;
    SecureStorage &storage() const;
    QCoro::Task<ReadResult> readSaved();
    void apply(const ReadResult &result);
    QCoro::Task<bool> readBeforeChange();
    void put(const Profile &profile);
    QCoro::Task<void> persist();

    SecureStorage *_storage = nullptr;
    QList<Profile> _profiles;
    bool _read = false;
};

} // namespace zelvo
