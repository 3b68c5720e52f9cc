#include "features/sync/ratingsync.h"

#include "core/log.h"
#include "core/telemetry.h"
#include "data/makerapi.h"
#include "data/userstore/syncservice.h"
#include "state/deviceidentity.h"

#include <QCborArray>
#include <QDateTime>
#include <QJsonArray>
#include <stdexcept>

namespace zelvo {

bool ratingSyncable(const Profile &profile)
{
    if (profile.kind() == ProfileKind::m3u)
        return SyncService::hasAccount(profile);
    return !profile.username().trimmed().isEmpty() && !profile.password().isEmpty();
}

RatingSync::RatingSync(MakerApi *api, DeviceIdentity *identity, Clock clock)
    : SyncRunner(api, identity, std::move(clock), "ratings")
{
    _debounce.setSingleShot(true);
    _debounce.setInterval(kDebounceMs);
    connect(&_debounce, &QTimer::timeout, this, [this] { _quiet(); });
}

RatingSync::~RatingSync()
{
    if (_store)
        _store->onRatingChange = nullptr;
    if (_lifecycle)
        _lifecycle->dispose();
}

void RatingSync::init()
{
    if (_lifecycle)
        return;
    QPointer<RatingSync> self(this);
    _lifecycle = new LifecycleListener(
        {},
        [self] {
            if (self && self->_hasPending())
                self->_quiet();
        },
        [self] {
            if (self)
                self->pull();
        },
        this);
}

void RatingSync::attach(const Profile &profile, UserStore *store)
{
    if (_store)
        _store->onRatingChange = nullptr;
    _debounce.stop();
    _profile = profile;
    _store = store;
    _lastStart.reset();
    if (store)
        store->onRatingChange = [this] { _schedule(); };
    pull(true);
}

void RatingSync::detach()
{
    if (_store)
        _store->onRatingChange = nullptr;
    _store = nullptr;
    _profile.reset();
    _debounce.stop();
}

void RatingSync::_schedule()
{
    _debounce.start();
}

bool RatingSync::_hasPending() const
{
    return _store && (!_store->ratePending().isEmpty() || _store->rateWipe());
}

QCoro::Task<void> RatingSync::pull(bool force)
{
    if (!_store)
        co_return;
    const bool due = force || _hasPending() || !_lastStart || _nowMs() - *_lastStart >= kPullGapMs;
    if (!due)
        co_return;
    QCoro::Task<void> run = _quiet();
    co_await run;
}

QCoro::Task<void> RatingSync::flush()
{
    _debounce.stop();
    QCoro::Task<void> run = _run();
    co_await run;
}

QCoro::Task<void> RatingSync::_once()
{
    QPointer<RatingSync> self(this);
    QPointer<UserStore> store = _store;
    if (!_profile || !store || !ratingSyncable(*_profile))
        co_return;
    const Profile profile = *_profile;
    _lastStart = _nowMs();
    const std::optional<QString> code = co_await SyncService::accountFor(profile);
    if (!self || !code || !store || _store != store)
        co_return;
    if (store->rateAccount() != code) {
        const QString scope = ratingScopeOf(profile);
        // The same login (a changed password) keeps its ratings and sends
        // them again; another login's ratings must not reach this one.
        if (!store->rateAccount() || store->rateScope() == scope)
            store->rateQueueAll();
        else
            store->resetRatings();
        store->setRateState(0, code, scope);
    }

    bool more = true;
    bool resetHandled = false;
    bool wipeOnly = false;
    int rounds = 0;
    while (more && rounds < kMaxRounds) {
        ++rounds;
        QCborArray batch;
        if (!wipeOnly) {
            const QCborArray pending = store->ratePending();
            for (qsizetype i = 0; i < pending.size() && i < kBatch; ++i)
                batch.append(pending.at(i));
        }
        const std::optional<qint64> wipe = store->rateWipe();
        const qint64 t0 = _nowMs();
        const qint64 since = store->rateCursor();
        JsonFields body {{QStringLiteral("account"), *code},
                         {QStringLiteral("since"), double(since)},
                         {QStringLiteral("items"), batch.toJsonArray()}};
        if (wipe)
            body.append({QStringLiteral("wipe"), double(*wipe)});
        _identity().appendProof(body);
        const MakerReply reply =
            co_await _api().post(QStringLiteral("/zelvoiptv/ratings"), std::move(body), MakerApi::kRatingsTimeoutMs);
        if (!self || !store || _store != store)
            co_return;

        if (reply.status == 400 || reply.status == 422) {
            // A refused batch is dropped so that it cannot block later
            // changes; a refused wipe gets one more try on its own.
            Telemetry::breadcrumb(QStringLiteral("ratings batch rejected %1").arg(reply.status), QStringLiteral("rating"));
            store->rateAcknowledge(batch, std::nullopt);
            if (!wipe)
                co_return;
            if (!batch.isEmpty()) {
                wipeOnly = true;
                continue;
            }
            Telemetry::breadcrumb(QStringLiteral("ratings wipe rejected %1, dropped").arg(reply.status),
                                  QStringLiteral("rating"));
            store->rateAcknowledge({}, wipe);
            co_return;
        }
        if (reply.status != 200)
            co_return;
        if (!reply.json)
            throw std::runtime_error("the ratings reply is not a JSON object");
        const QJsonObject &answer = *reply.json;
        _measureClock(answer, t0);
        store->rateAcknowledge(batch, wipe);
        const bool reset = !resetHandled && answer.value(QStringLiteral("reset")).toBool(false);
        if (reset) {
            store->rateQueueAll();
            resetHandled = true;
        }
        const QJsonArray received = answer.value(QStringLiteral("items")).toArray();
        store->applyRemoteRatings(QCborArray::fromJsonArray(received));
        const QJsonValue cursor = answer.value(QStringLiteral("cursor"));
        store->setRateState(cursor.isDouble() ? std::optional<qint64>(qint64(cursor.toDouble())) : std::nullopt);
        if (reset) {
            wipeOnly = false;
            continue;
        }
        const bool saysMore = answer.value(QStringLiteral("more")).toBool(false);
        // "More" after a round that brought nothing and left the cursor
        // where it was would be asked for again at once, without end.
        if (saysMore && received.isEmpty() && !(cursor.isDouble() && qint64(cursor.toDouble()) != since))
            break;
        more = saysMore || (!store->ratePending().isEmpty() && (batch.size() == kBatch || wipeOnly));
        wipeOnly = false;
    }
}

} // namespace zelvo
