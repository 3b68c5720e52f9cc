/*
 * Reads, writes and removes text values by key, either through qtkeychain jobs or in a map in
 * memory. Each operation is a coroutine that reports failure in its Result's status instead of
 * throwing one of its own. Callers reach the current storage through instance(), which shares one
 * slot with setInstanceForTest().
 */
#include "data/securestorage.h"

#include <QCoroSignal>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusVariant>
#include <qt6keychain/keychain.h>

namespace zelvo {

namespace {

std::unique_ptr<SecureStorage> &secureStorageSlot()
{
    // Built on the first call and handed out by reference, so instance() and setInstanceForTest()
    // fill the same pointer.
    static std::unique_ptr<SecureStorage> storage;
    return storage;
}

// Leaves the value empty even on success; read() fills it in from the job afterwards.
SecureStorage::Result resultOf(const QKeychain::Job &job)
{
    using S = SecureStorage::Status;
    switch (job.error()) {
    case QKeychain::NoError:
        return {S::ok, {}, {}};
    case QKeychain::EntryNotFound:
        return {S::notFound, {}, job.errorString()};
    // With no secret service running qtkeychain says OtherError, never
    // NoBackendAvailable; a locked or refused keyring is unavailable too.
    case QKeychain::NoBackendAvailable:
    case QKeychain::AccessDenied:
    case QKeychain::AccessDeniedByUser:
    case QKeychain::OtherError:
        return {S::unavailable, {}, job.errorString()};
    default:
        return {S::error, {}, job.errorString()};
    }
}

template <typename JobT>
QCoro::Task<SecureStorage::Result> runJob(JobT *job)
{
    // By default a qtkeychain job deletes itself once finished. With that on, the unique_ptr would
    // delete it a second time, and resultOf() could read a job that is gone.
    job->setAutoDelete(false);
    std::unique_ptr<JobT> owner(job);
    job->start();
    co_await qCoro(job, &QKeychain::Job::finished);
    co_return resultOf(*job);
}

// For an entry of a locked keyring whose unlock prompt could not be shown
// or was dismissed, the secret service answers "not found": no answer about
// the entry at all, and a caller taking it for one would store over it.
// Whether the keyring that entries go to (the "default" alias) is locked.
QCoro::Task<bool> defaultKeyringLocked()
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected())
        co_return false;
    QDBusMessage get = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.secrets"), QStringLiteral("/org/freedesktop/secrets/aliases/default"),
        QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Get"));
    get << QStringLiteral("org.freedesktop.Secret.Collection") << QStringLiteral("Locked");
    // Waits at most 3000 ms, so a service that does not answer cannot hold up a read for long.
    QDBusPendingCallWatcher watcher(bus.asyncCall(get, 3000));
    if (!watcher.isFinished())
        co_await qCoro(&watcher, &QDBusPendingCallWatcher::finished);
    const QDBusPendingReply<QDBusVariant> reply = watcher;
    // The property arrives wrapped in a D-Bus variant. An error or a timeout makes the reply
    // invalid and counts as not locked, so the caller's "not found" then stands.
    co_return reply.isValid() && reply.value().variant().toBool();
}

} // namespace

SecureStorage &SecureStorage::instance()
{
    auto &storage = secureStorageSlot();
    if (!storage)
        storage = std::make_unique<KeychainStorage>();
    return *storage;
}

// Destroys the storage set before, so references taken from instance() earlier must no longer be
// used. After a null pointer the next instance() creates a KeychainStorage again.
void SecureStorage::setInstanceForTest(std::unique_ptr<SecureStorage> storage)
{
    secureStorageSlot() = std::move(storage);
}

KeychainStorage::KeychainStorage(QString service)
    : _service(std::move(service))
{
}

QCoro::Task<SecureStorage::Result> KeychainStorage::read(QString key)
{
    // Does not go through runJob(), which destroys the job and returns only its Result: the text
    // has to be taken from the job while it still exists.
    auto *job = new QKeychain::ReadPasswordJob(_service);
    job->setKey(key);
    job->setAutoDelete(false);
    std::unique_ptr<QKeychain::ReadPasswordJob> owner(job);
    job->start();
    co_await qCoro(job, &QKeychain::Job::finished);
    Result result = resultOf(*job);
    if (result.ok())
        result.value = job->textData();
    // Only "not found" is checked again. With a locked default keyring it becomes unavailable, so
    // the caller does not take the entry for a missing one.
    if (result.status == Status::notFound) {
        const bool locked = co_await defaultKeyringLocked();
        if (locked)
            co_return Result{Status::unavailable, {}, QStringLiteral("the keyring is locked")};
    }
    co_return result;
}

QCoro::Task<SecureStorage::Result> KeychainStorage::write(QString key, QString value)
{
    auto *job = new QKeychain::WritePasswordJob(_service);
    job->setKey(key);
    job->setTextData(value);
    co_return co_await runJob(job);
}

QCoro::Task<SecureStorage::Result> KeychainStorage::remove(QString key)
{
    auto *job = new QKeychain::DeletePasswordJob(_service);
    job->setKey(key);
    co_return co_await runJob(job);
}

QCoro::Task<SecureStorage::Result> MemorySecureStorage::read(QString key)
{
    // A status set in failReads is returned before the map is looked at, even for a key that
    // exists.
    if (failReads)
        co_return Result{*failReads, {}, QStringLiteral("read refused")};
    const auto it = values.constFind(key);
    if (it == values.constEnd())
        co_return Result{Status::notFound, {}, {}};
    co_return Result{Status::ok, *it, {}};
}

QCoro::Task<SecureStorage::Result> MemorySecureStorage::write(QString key, QString value)
{
    if (failWrites)
        co_return Result{*failWrites, {}, QStringLiteral("write refused")};
    values.insert(key, value);
    // Counts only writes that reached the map; a refused one returns earlier. Storing the same
    // value again counts too.
    ++writeCount;
    co_return Result{};
}

QCoro::Task<SecureStorage::Result> MemorySecureStorage::remove(QString key)
{
    if (failRemoves)
        co_return Result{*failRemoves, {}, QStringLiteral("remove refused")};
    // Nothing removed means the key was absent, which is reported as notFound and not as success.
    if (!values.remove(key))
        co_return Result{Status::notFound, {}, {}};
    co_return Result{};
}

} // namespace zelvo
