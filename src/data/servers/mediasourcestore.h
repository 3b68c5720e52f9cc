#pragma once

#include "data/securestorage.h"
#include "data/servers/mediaconnection.h"
#include "data/servers/mediasourcestoreerror.h"

#include <QByteArray>
#include <QCoroTask>
#include <QFuture>
#include <QLatin1StringView>
#include <QList>
#include <QObject>
#include <optional>

namespace zelvo {

// The saved home-network servers, in saved order, and their passwords, all
// in secure storage: the list as one JSON text under "servers_v1", each
// password under a key of its own ("server_secret_<id>" inside,
// "server_secret_<id>_out" outside) that the saved server names.
//
// The list is replaced whole on every change, so a reader holding the old
// one keeps a consistent snapshot. Loads and changes run one at a time in
// the order they were called; a change is made on a copy, written, and only
// then becomes the list, so a failed write leaves memory as it was.
//
// Nothing that was saved is lost to a read: a saved server this build
// cannot read is left out of the list but written back as it was, in its
// place, by the next save; a saved text that is no list at all is kept
// under "servers_v1.bad". While the list could not be read from storage,
// changes are refused (the next save would overwrite it).
class MediaSourceStore : public QObject {
    Q_OBJECT
public:
    static constexpr QLatin1StringView storageKey{"servers_v1"};
    static constexpr QLatin1StringView setAsideKey{"servers_v1.bad"};

    // On the process-wide secure storage.
    explicit MediaSourceStore(QObject *parent = nullptr);
    explicit MediaSourceStore(SecureStorage &storage, QObject *parent = nullptr);

    // The only keys the store keeps passwords of server id under.
    static QString secretKey(const QString &id);
    static QString outsideSecretKey(const QString &id);
    // 1 to 64 letters, digits and "-": ids name secure-storage keys.
    static bool isValidId(const QString &id);

    // Reads the saved list (an absent key or any failure gives an empty
    // list), marks the store loaded and notifies.
    virtual QCoro::Task<void> load();
    bool loaded() const { return _loaded; }
    const QList<MediaConnection> &servers() const { return _servers; }
    std::optional<MediaConnection> byId(const QString &id) const;

    // The stored inside / outside password of a connection, or none (also
    // when the reference is not one of that server's own keys, or storage
    // fails).
    virtual QCoro::Task<std::optional<QString>> password(const MediaConnection &connection);
    QCoro::Task<std::optional<QString>> outsidePassword(MediaConnection connection);

    // Saves a new or changed server and answers it as saved, its password
    // references set. A password that is not given leaves the reference as
    // it arrived; an empty one removes the stored password. Throws
    // MediaSourceStoreError: invalid "id" or "outside" (nothing written),
    // or a storage failure (memory and the saved list as they were).
    QCoro::Task<MediaConnection> upsert(MediaConnection connection,
                                        std::optional<QString> password = std::nullopt,
                                        std::optional<QString> outsidePassword = std::nullopt);
    // Deletes a server and both its passwords. Throws MediaSourceStoreError
    // on a storage failure.
    QCoro::Task<void> remove(QString id);

Q_SIGNALS:
    void changed();

protected:
    // Makes servers the list (loaded, notified), as a load does.
    void _adopt(QList<MediaConnection> servers);

private:
    // One saved element: a server, or the JSON text of one this build
    // cannot read, kept as it was spelled.
    struct Entry {
        std::optional<MediaConnection> server;
        QByteArray text;
    };
    struct ReadResult;

    SecureStorage &_storage() const;
    QCoro::Task<ReadResult> _readSaved();
    QCoro::Task<ReadResult> _setAside(QString text, QString why);
    void _setEntries(QList<Entry> entries);
    // Throws the last read's failure, reading first when nothing was read.
    QCoro::Task<void> _requireRead();
    QCoro::Task<void> _persist(QList<Entry> entries);
    QCoro::Task<std::optional<QString>> _readSecret(QString id, QString ref);

    SecureStorage *_storagePtr = nullptr;
    QList<MediaConnection> _servers;
    QList<Entry> _entries;
    bool _loaded = false;
    // Whether the saved list has been read; the failure when the last read
    // failed.
    bool _read = false;
    std::optional<MediaSourceStoreError> _readError;
    std::optional<QFuture<void>> _last;
};

} // namespace zelvo
