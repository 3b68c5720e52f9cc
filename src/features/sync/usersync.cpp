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
#include <QCoroTimer>
#include <QJsonArray>
#include <algorithm>
#include <chrono>
#include <stdexcept>

namespace zelvo {

namespace {

// The server hands a device's own records back among the changes since its
// cursor. Those of the batch just acknowledged, with the same stamp, change
// nothing (a stored entry as new as the received one wins), so they are left
// out before the merge, which would otherwise index the large maps for each
// request of a first sync. Clears are always merged.
class OwnEchoes {
public:
    explicit OwnEchoes(const QCborArray &sent)
    {
        _stamps.reserve(sent.size());
        for (const QCborValue &element : sent)
            _stamps.insert(element.toMap().value(kKey).toString(), element.toMap().value(kTime));
    }

    // The received elements from `from` on, at most `count` of them, as
    // CBOR and without the echoes.
    QCborArray without(const QJsonArray &received, qsizetype from, qsizetype count) const
    {
        QCborArray kept;
        for (qsizetype i = from; i < received.size() && i < from + count; ++i) {
            const QCborValue element = QCborValue::fromJsonValue(received.at(i));
            const QCborValue key = element.toMap().value(kKey);
            if (key.isString() && !key.toString().startsWith(QLatin1String("clear:"))) {
                const auto own = _stamps.constFind(key.toString());
                const QCborValue time = element.toMap().value(kTime);
                if (own != _stamps.cend() && time.isInteger() && *own == time)
                    continue;
            }
            kept.append(element);
        }
        return kept;
    }

private:
    static constexpr QLatin1StringView kKey{"k"};
    static constexpr QLatin1StringView kTime{"t"};
    QHash<QString, QCborValue> _stamps;
};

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
    bool stalled = false;
    int rounds = 0;
    while (more && rounds < kMaxRounds) {
        ++rounds;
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
        const QJsonArray received = answer.value(QStringLiteral("items")).toArray();
        QCoro::Task<bool> merging = _merge(store, received, batch);
        const bool merged = co_await merging;
        if (!self || !merged)
            co_return;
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
        const bool saysMore = answer.value(QStringLiteral("more")).toBool(false);
        // "More" after a round that brought nothing and left the cursor
        // where it was would be asked for again at once, without end.
        if (saysMore && received.isEmpty() && !(cursor.isDouble() && qint64(cursor.toDouble()) != since)) {
            stalled = true;
            break;
        }
        more = saysMore || (batch.size() == kBatch && !store->syncPending(1).isEmpty());
        if (!more && store->syncSettleLists())
            more = true;
    }
    if (stalled || more) {
        // The run ended with the server still holding more, or saying so:
        // the next one waits, longer after each such run, and is not made
        // at once for a trigger that came meanwhile.
        _backoffUntil = _nowMs() + std::min(kMaxBackoffMs, kBackoffMs << std::min(_backoffs, 8));
        ++_backoffs;
        _skipAgain();
    } else {
        _backoffs = 0;
        _backoffUntil = 0;
    }
    const QDateTime now = QDateTime::fromMSecsSinceEpoch(_nowMs());
    store->setSyncState({.syncedAt = now});
    _lastSync = now;
    Q_EMIT lastSyncChanged();
}

QCoro::Task<void> UserDataSync::_trigger()
{
    if (_nowMs() < _backoffUntil)
        co_return;
    QCoro::Task<void> run = syncNow();
    co_await run;
}

QCoro::Task<bool> UserDataSync::_merge(QPointer<UserStore> store, QJsonArray received, QCborArray sent)
{
    QPointer<UserDataSync> self(this);
    const OwnEchoes echoes(sent);
    for (qsizetype from = 0; from < received.size(); from += kMergeSlice) {
        if (from > 0) {
            // Each slice in a turn of its own: twenty thousand elements
            // merged at once held the window still for seconds.
            co_await QCoro::sleepFor(std::chrono::milliseconds(0));
            if (!store)
                co_return false;
            if (!self || _store != store) {
                store->endRemote();
                co_return false;
            }
        }
        store->applyRemoteSlice(echoes.without(received, from, kMergeSlice));
    }
    store->endRemote();
    co_return true;
}

} // namespace zelvo
