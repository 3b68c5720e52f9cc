#include "features/sync/usersync.h"

#include "core/lifecyclelistener.h"
#include "core/log.h"
#include "data/makerapi.h"
#include "data/settings/settingsstore.h"
#include "data/userstore/userstore.h"
#include "state/deviceidentity.h"

#include <QCborArray>
#include <QCborMap>
#include <QCborValue>
#include <QHash>
#include <QJsonArray>
#include <stdexcept>

namespace zelvo {

namespace {

// The server hands a device's own records back among the changes since its
// cursor. Those of the batch just acknowledged, with the same stamp, change
// nothing (a stored entry as new as the received one wins), so they are left
// out before the merge, which would otherwise index the large maps for each
// request of a first sync. Clears are always merged.
QCborArray withoutOwnEchoes(const QJsonArray &received, const QCborArray &sent)
{
    const QLatin1StringView keyField("k"), timeField("t");
    QHash<QString, QCborValue> stamps;
    stamps.reserve(sent.size());
    for (const QCborValue &element : sent)
        stamps.insert(element.toMap().value(keyField).toString(), element.toMap().value(timeField));
    QCborArray kept;
    for (const QJsonValue &item : received) {
        const QCborValue element = QCborValue::fromJsonValue(item);
        const QCborValue key = element.toMap().value(keyField);
        if (key.isString() && !key.toString().startsWith(QLatin1String("clear:"))) {
            const auto own = stamps.constFind(key.toString());
            const QCborValue time = element.toMap().value(timeField);
            if (own != stamps.cend() && time.isInteger() && *own == time)
                continue;
        }
        kept.append(element);
    }
    return kept;
}

} // namespace

UserDataSync::UserDataSync(MakerApi *api, DeviceIdentity *identity, Clock clock)
    : SyncRunner(api, identity, std::move(clock), "sync")
{
    _debounce.setSingleShot(true);
    _debounce.setInterval(kDebounceMs);
    connect(&_debounce, &QTimer::timeout, this, [this] { _quiet(); });
    _period.setInterval(kPeriodMs);
    connect(&_period, &QTimer::timeout, this, [this] { _quiet(); });
}

UserDataSync::~UserDataSync()
{
    if (_store)
        _store->onSyncChange = nullptr;
    if (_lifecycle)
        _lifecycle->dispose();
}

bool UserDataSync::enabled() const
{
    return _settings && _settings->syncHistory();
}

std::optional<QDateTime> UserDataSync::lastSyncAt() const
{
    return _store ? _store->syncedAt() : std::nullopt;
}

void UserDataSync::init(SettingsStore *settings, bool desktop)
{
    _settings = settings;
    _desktop = desktop;
    if (_lifecycle)
        return;
    QPointer<UserDataSync> self(this);
    _lifecycle = new LifecycleListener(
        {},
        [self] {
            if (self && self->enabled())
                self->_quiet();
        },
        [self] {
            if (!self)
                return;
            // A desktop window comes back often: not within a minute of a run.
            if (self->_desktop && self->_lastStart && self->_nowMs() - *self->_lastStart < kDesktopResumeGapMs)
                return;
            self->_quiet();
        },
        this);
}

void UserDataSync::attach(const Profile &profile, UserStore *store)
{
    if (_store)
        _store->onSyncChange = nullptr;
    _profile = profile;
    _store = store;
    if (store)
        store->onSyncChange = [this] { _schedule(); };

    QPointer<UserDataSync> self(this);
    QPointer<UserStore> attached(store);
    [](QPointer<UserDataSync> self, QPointer<UserStore> attached, Profile profile) -> QCoro::Task<void> {
        std::optional<QString> code;
        try {
            code = co_await SyncService::accountFor(profile);
        } catch (...) {
            co_return;
        }
        if (!self || !attached || self->_store != attached || !code)
            co_return;
        DeviceIdentity &identity = self->_identity();
        if (identity.syncAccount() != code) {
            identity.setSyncAccount(code);
            identity.checkin(true);
        }
    }(self, attached, profile);

    _period.start();
    _quiet();
}

void UserDataSync::detach()
{
    if (_store)
        _store->onSyncChange = nullptr;
    _profile.reset();
    _store = nullptr;
    _period.stop();
    _debounce.stop();
}

void UserDataSync::_schedule()
{
    if (enabled())
        _debounce.start();
}

QCoro::Task<void> UserDataSync::syncNow()
{
    if (!enabled())
        co_return;
    if (!running())
        _lastStart = _nowMs();
    QCoro::Task<void> run = _run();
    co_await run;
}

QCoro::Task<void> UserDataSync::_once()
{
    QPointer<UserDataSync> self(this);
    QPointer<UserStore> store = _store;
    if (!_profile || !store)
        co_return;
    const std::optional<QString> code = co_await SyncService::accountFor(*_profile);
    if (!self || !code || !store || _store != store)
        co_return;
    if (store->syncAccount() != code) {
        store->setSyncState({.account = code, .cursor = 0});
        store->syncQueueAll();
    }

    bool more = true;
    bool resetHandled = false;
    while (more) {
        const QCborArray batch = store->syncPending(kBatch);
        const qint64 since = store->syncCursor();
        const qint64 t0 = _nowMs();
        JsonFields body {{QStringLiteral("account"), *code},
                         {QStringLiteral("since"), double(since)},
                         {QStringLiteral("items"), batch.toJsonArray()}};
        _identity().appendProof(body);
        const MakerReply reply =
            co_await _api().post(QStringLiteral("/zelvoiptv/sync"), std::move(body), MakerApi::kSyncTimeoutMs);
        if (!self)
            co_return;
        if (reply.status != 200)
            co_return;
        if (!reply.json)
            throw std::runtime_error("the sync reply is not a JSON object");
        const QJsonObject &answer = *reply.json;
        _measureClock(answer, t0);
        if (!store || _store != store)
            co_return;
        store->syncAcknowledge(batch);

        const QJsonValue cursor = answer.value(QStringLiteral("cursor"));
        const QJsonValue epoch = answer.value(QStringLiteral("epoch"));
        const std::optional<QString> storedEpoch = store->syncEpoch();
        bool reset = false;
        if (!resetHandled) {
            reset = answer.value(QStringLiteral("reset")).toBool(false)
                    || (cursor.isDouble() && qint64(cursor.toDouble()) < since)
                    || (epoch.isString() && storedEpoch && *storedEpoch != epoch.toString());
        }
        if (reset)
            store->syncQueueAll(true);
        store->applyRemote(withoutOwnEchoes(answer.value(QStringLiteral("items")).toArray(), batch));
        UserStore::SyncState state;
        if (reset)
            state.cursor = 0;
        else if (cursor.isDouble())
            state.cursor = qint64(cursor.toDouble());
        if (epoch.isString())
            state.epoch = epoch.toString();
        store->setSyncState(state);
        if (reset) {
            resetHandled = true;
            continue;
        }
        more = answer.value(QStringLiteral("more")).toBool(false)
               || (batch.size() == kBatch && !store->syncPending(1).isEmpty());
        if (!more && store->syncSettleLists())
            more = true;
    }
    const QDateTime now = QDateTime::fromMSecsSinceEpoch(_nowMs());
    store->setSyncState({.syncedAt = now});
    _lastSync = now;
    Q_EMIT lastSyncChanged();
}

} // namespace zelvo
