#include "data/profilestore.h"

#include "data/profilestoreerror.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QPointer>
#include <QtDebug>

namespace zelvo {

using Status = SecureStorage::Status;

struct ProfileStore::ReadResult {
    std::optional<ProfileStoreError> error; // set when nothing usable was read
    std::optional<QList<Profile>> profiles; // none when nothing is stored
};

namespace {

void warn(const QString &text)
{
    qWarning().noquote() << QStringLiteral("[ZELVO][profiles] ") + text;
}

} // namespace

ProfileStore::ProfileStore(QObject *parent)
    : QObject(parent)
{
}

ProfileStore::ProfileStore(SecureStorage &storage, QObject *parent)
    : QObject(parent)
    , _storage(&storage)
{
}

SecureStorage &ProfileStore::storage() const
{
    return _storage ? *_storage : SecureStorage::instance();
}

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
    if (!stored.ok()) {
        warn(QStringLiteral("cannot read the saved accounts: %1").arg(stored.message));
        co_return ReadResult{ProfileStoreError(ProfileStoreError::Reason::unreadable,
                                               stored.status, stored.message),
                             std::nullopt};
    }
    if (stored.value.trimmed().isEmpty())
        co_return ReadResult{};

    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(stored.value.toUtf8(), &parseError);
    if (parseError.error != QJsonParseError::NoError || !document.isArray()) {
        // Its content holds passwords: only say what is wrong with it.
        const QString why = parseError.error != QJsonParseError::NoError
            ? parseError.errorString()
            : QStringLiteral("not a list");
        warn(QStringLiteral("the saved account list is damaged (%1); it is left untouched").arg(why));
        co_return ReadResult{ProfileStoreError(ProfileStoreError::Reason::damaged, Status::ok, why),
                             std::nullopt};
    }

    QList<Profile> profiles;
    const QJsonArray elements = document.array();
    for (qsizetype i = 0; i < elements.size(); ++i) {
        if (auto profile = Profile::fromJson(elements.at(i)))
            profiles.append(std::move(*profile));
        else
            warn(QStringLiteral("saved account %1 of %2 is not readable; skipped")
                     .arg(i + 1)
                     .arg(elements.size()));
    }
    co_return ReadResult{std::nullopt, std::move(profiles)};
}

void ProfileStore::apply(const ReadResult &result)
{
    if (result.error)
        return;
    _read = true;
    if (result.profiles && *result.profiles != _profiles) {
        _profiles = *result.profiles;
        Q_EMIT changed();
    }
}

QCoro::Task<bool> ProfileStore::load()
{
    QPointer<ProfileStore> self(this);
    const ReadResult result = co_await readSaved();
    if (!self)
        co_return false;
    if (result.error)
        _read = false;
    apply(result);
    co_return !result.error;
}

// False when the store went away meanwhile.
QCoro::Task<bool> ProfileStore::readBeforeChange()
{
    if (_read)
        co_return true;
    QPointer<ProfileStore> self(this);
    const ReadResult result = co_await readSaved();
    if (!self)
        co_return false;
    // Another change may have read the list meanwhile and changed it since:
    // that list is the newer one.
    if (_read)
        co_return true;
    if (result.error)
        throw *result.error;
    apply(result);
    co_return true;
}

void ProfileStore::put(const Profile &profile)
{
    for (Profile &existing : _profiles) {
        if (existing.id() == profile.id()) {
            existing = profile;
            return;
        }
    }
    _profiles.append(profile);
}

QCoro::Task<void> ProfileStore::persist()
{
    QJsonArray list;
    for (const Profile &profile : std::as_const(_profiles))
        list.append(profile.toJson());
    const QString text = QString::fromUtf8(QJsonDocument(list).toJson(QJsonDocument::Compact));

    QPointer<ProfileStore> self(this);
    const SecureStorage::Result written = co_await storage().write(QString(storageKey), text);
    if (!written.ok()) {
        warn(QStringLiteral("cannot save the accounts: %1").arg(written.message));
        throw ProfileStoreError(ProfileStoreError::Reason::writeFailed, written.status,
                                written.message);
    }
    if (self)
        Q_EMIT self->changed();
}

QCoro::Task<void> ProfileStore::upsert(Profile profile)
{
    const bool alive = co_await readBeforeChange();
    if (!alive)
        co_return;
    put(profile);
    co_await persist();
}

QCoro::Task<void> ProfileStore::upsertAll(QList<Profile> profiles)
{
    if (profiles.isEmpty())
        co_return;
    const bool alive = co_await readBeforeChange();
    if (!alive)
        co_return;
    for (const Profile &profile : std::as_const(profiles))
        put(profile);
    co_await persist();
}

QCoro::Task<void> ProfileStore::remove(QString id)
{
    const bool alive = co_await readBeforeChange();
    if (!alive)
        co_return;
    _profiles.removeIf([&](const Profile &profile) { return profile.id() == id; });
    co_await persist();
}

} // namespace zelvo
