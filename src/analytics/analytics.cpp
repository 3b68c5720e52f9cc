/*
 * Turns application events into whitelisted statistics and hands them to a sender that is dropped
 * once consent is seen to be withdrawn. Starts run one after another on the future chain in
 * _chain: a start loads the state file, creates the sender, then reports the first open, the
 * active day and the session. User events pass through _userEvent, which settles the day first,
 * and _capture, which filters them. Losing consent tears the sender down at once, outside the
 * chain. Hiding and showing the application decide when queued events are flushed and when a new
 * session begins.
 */
#include "analytics/analytics.h"

#include "core/lifecyclelistener.h"
#include "core/log.h"
#include "data/jsonfile.h"
#include "data/settings/settingsstore.h"
#include "data/userstore/userstore.h"

#include <QCoroFuture>
#include <QDate>
#include <QDir>
#include <QHash>
#include <QStringList>

namespace zelvo {

namespace {

// Keys in the state file. Renaming kFirstOpenSent would make existing installations send
// first_open again.
const QString kFirstOpenSent = QStringLiteral("firstOpenSent");
const QString kInstallDay = QStringLiteral("installDay");
const QString kLastActiveDay = QStringLiteral("lastActiveDay");

using PropRules = QHash<QString, QStringList>;

// Every event that may leave the device, with each property it may carry
// and that property's allowed values.
const QHash<QString, PropRules> &whitelist()
{
    static const QStringList kinds{QStringLiteral("live"), QStringLiteral("vod"),
                                   QStringLiteral("local")};
    // An event with an empty rule set, such as active_day, may be sent but can carry no property.
    static const QHash<QString, PropRules> rules{
        {QStringLiteral("first_open"),
         {{QStringLiteral("lang"), {QStringLiteral("tr"), QStringLiteral("en"), QStringLiteral("other")}}}},
        {QStringLiteral("active_day"), {}},
        {QStringLiteral("retention_day"),
         {{QStringLiteral("day"), {QStringLiteral("1"), QStringLiteral("7"), QStringLiteral("30")}}}},
        {QStringLiteral("session_started"), {}},
        {QStringLiteral("playlist_added"),
         {{QStringLiteral("source_type"),
           {QStringLiteral("m3u_url"), QStringLiteral("m3u_file"), QStringLiteral("xtream"),
            QStringLiteral("local")}},
          {QStringLiteral("size"),
           {QStringLiteral("lt100"), QStringLiteral("100_1k"), QStringLiteral("gt1k")}}}},
        {QStringLiteral("playback_started"),
         {{QStringLiteral("media_kind"), kinds},
          {QStringLiteral("device_class"),
           {QStringLiteral("phone"), QStringLiteral("tablet"), QStringLiteral("tv"),
            QStringLiteral("desktop")}}}},
        {QStringLiteral("playback_30_seconds"), {{QStringLiteral("media_kind"), kinds}}},
        {QStringLiteral("favorite_added"), {{QStringLiteral("media_kind"), kinds}}},
        {QStringLiteral("tv_session_started"),
         {{QStringLiteral("tv_platform"), {QStringLiteral("android_tv"), QStringLiteral("tizen")}}}},
    };
    return rules;
}

// The slot is a function-local static that hands out the pointer itself, so a test can empty it
// and instance() can fill it again.
std::unique_ptr<Analytics> &analyticsSlot()
{
    static std::unique_ptr<Analytics> instance;
    return instance;
}

std::optional<QDate> parseDay(const QString &text)
{
    const QStringList parts = text.split(QLatin1Char('-'));
    if (parts.size() != 3)
        return std::nullopt;
    int numbers[3];
    for (int i = 0; i < 3; ++i) {
        bool ok = false;
        numbers[i] = parts[i].toInt(&ok);
        if (!ok)
            return std::nullopt;
    }
    // Months and days out of range roll over into the next ones.
    const QDate year(numbers[0], 1, 1);
    // QDate knows no year 0, so "0000-01-01" reads as no day.
    if (!year.isValid())
        return std::nullopt;
    // Month and day count from one, hence the subtractions: "2024-02-30" is 1 January plus 1 month
    // plus 29 days, which is 1 March 2024.
    return year.addMonths(numbers[1] - 1).addDays(numbers[2] - 1);
}

} // namespace

Analytics &Analytics::instance()
{
    auto &analytics = analyticsSlot();
    if (!analytics)
        analytics = std::make_unique<Analytics>();
    return *analytics;
}

void Analytics::resetInstanceForTest() { analyticsSlot().reset(); }

// The factory gets the platform first while StatsSender takes the channel first, so the two
// arguments swap places. The chain begins as a finished future, which lets the first job run
// without a wait.
Analytics::Analytics()
    : _senderFactory([](const QString &platform, const QString &channel) {
        return new StatsSender(channel, platform);
    })
    , _chain(QtFuture::makeReadyFuture())
{
}

Analytics::~Analytics()
{
    if (_sender)
        _sender->stop();
}

// The inputs are stored before _onConsent runs, because the start it queues reads them. A repeated
// call first cuts the old settings connection, so one change does not run _onConsent twice.
QCoro::Task<void> Analytics::init(ConsentGetter consent, SettingsStore *settings,
                                  AnalyticsContext context, QString root)
{
    _consent = std::move(consent);
    _context = std::move(context);
    _root = std::move(root);
    if (_settingsChanged)
        disconnect(_settingsChanged);
    _settings = settings;
    if (settings)
        _settingsChanged = connect(settings, &SettingsStore::changed, this, &Analytics::_onConsent);
    // The hook looks the instance up on each call instead of capturing this, so it keeps working
    // after the instance was replaced. Kinds other than "live" and "vod" are not counted.
    UserStore::favoriteAddedHook = [](const QString &kind) {
        if (kind == QLatin1String("live"))
            Analytics::instance().favoriteAdded(MediaKind::live);
        else if (kind == QLatin1String("vod"))
            Analytics::instance().favoriteAdded(MediaKind::vod);
    };
    _onConsent();
    // Copied after _onConsent, so the wait covers a start queued there; jobs queued later are not
    // waited for.
    QFuture<void> started = _chain;
    co_await started;
}

void Analytics::_onConsent()
{
    // No getter and no answer yet both count as a refusal.
    const bool consent = _consent ? _consent().value_or(false) : false;
    if (!consent) {
        // Nothing to tear down. A start still waiting in the chain asks for the consent again
        // itself.
        if (!_sender)
            return;
        StatsSender *sender = _sender;
        // Cleared before the teardown, so running() is already false for whatever the calls below
        // set off.
        _sender = nullptr;
        _disposeLifecycle();
        _hiddenAt.reset();
        _pendingPlaylists.clear();
        // The queue goes unsent; stop() cannot fail in a way that matters here.
        sender->stop();
        sender->deleteLater();
        return;
    }
    // _starting covers the time between queuing a start and having a sender. Without it, two quick
    // change notifications would queue two starts and make two senders.
    if (!_sender && !_starting) {
        _starting = true;
        _enqueue([this] { return _start(); });
    }
}

// Appends a job by making its own future the new end of the chain and the old end the thing it
// waits for. With A queued, then B, B waits for A's future and _chain holds B's.
void Analytics::_enqueue(std::function<QCoro::Task<void>()> job)
{
    auto done = std::make_shared<QPromise<void>>();
    done->start();
    QFuture<void> previous = std::exchange(_chain, done->future());
    _runJob(std::move(previous), std::move(job), std::move(done));
}

// The parameters are taken by value because the coroutine can outlive the call in _enqueue.
QCoro::Task<void> Analytics::_runJob(QFuture<void> previous,
                                     std::function<QCoro::Task<void>()> job,
                                     std::shared_ptr<QPromise<void>> done)
{
    // The object may be destroyed during the wait; the job is then skipped.
    QPointer<Analytics> self(this);
    co_await previous;
    if (self) {
        try {
            co_await job();
        } catch (const std::exception &e) {
            zlog("analytics", QStringLiteral("analytics job failed: ") + QString::fromUtf8(e.what()));
        } catch (...) {
            zlog("analytics", QStringLiteral("analytics job failed"));
        }
    }
    // Reached after a failed or skipped job too. Otherwise the jobs behind it, and an init() that
    // awaits the chain, would never go on.
    done->finish();
}

// Clears _starting whether the steps finish, return early or throw a std::exception, so a later
// consent change can queue another start.
QCoro::Task<void> Analytics::_start()
{
    QPointer<Analytics> self(this);
    try {
        co_await _startSteps();
    } catch (const std::exception &e) {
        zlog("analytics", QStringLiteral("analytics start failed: ") + QString::fromUtf8(e.what()));
    }
    if (self)
        _starting = false;
}

QCoro::Task<void> Analytics::_startSteps()
{
    // Asked again at each stage, since the answer can change while the job waits in the chain or
    // the file loads.
    const auto consentGiven = [this] { return _consent && _consent().value_or(false); };
    if (!consentGiven() || !_senderFactory || !_context || !_root)
        co_return;
    QPointer<Analytics> self(this);
    // The file object outlives a withdrawn consent, so a later start skips the load and its wait.
    if (!_file) {
        _file = std::make_unique<JsonFile>(QDir(*_root).filePath(kStateFileName), kStateDebounceMs);
        co_await _file->load();
        if (!self)
            co_return;
    }
    if (!consentGiven())
        co_return;
    StatsSender *sender = _senderFactory(_context->platform(), _context->channel());
    if (!sender)
        co_return;
    sender->setParent(this);
    sender->start();
    // From here running() is true. The captures below would be dropped if they came earlier.
    _sender = sender;
    if (!_lifecycle) {
        // The first two callbacks both lead to _onHide, which copes with being called twice for
        // one absence.
        _lifecycle = new LifecycleListener([this] { _onHide(); }, [this] { _onHide(); },
                                           [this] { _onShow(); }, this);
    }
    if (!_file->data().value(kFirstOpenSent).isTrue()) {
        _capture(QStringLiteral("first_open"), {{QStringLiteral("lang"), _context->lang()}});
        _file->data().insert(kFirstOpenSent, true);
        // The install day is the day of the first start with consent, not of the installation
        // itself. It is set before _checkDay, which then finds a distance of 0 days and sends no
        // retention event.
        _file->data().insert(kInstallDay, _day(_now()));
        _file->save();
    }
    _checkDay();
    _newSession();
}

void Analytics::_disposeLifecycle()
{
    if (!_lifecycle)
        return;
    _lifecycle->dispose();
    _lifecycle->deleteLater();
    _lifecycle = nullptr;
}

// Sends active_day when the local day differs from the stored one, which includes a clock that was
// set back.
void Analytics::_checkDay()
{
    if (!running() || !_file)
        return;
    const QString today = _day(_now());
    QCborMap &data = _file->data();
    const QCborValue last = data.value(kLastActiveDay);
    if (last.isString() && last.toString() == today)
        return;
    data.insert(kLastActiveDay, today);
    std::optional<QString> installDay;
    // When the install day is missing, today takes its place. The local installDay stays empty, so
    // no retention is worked out this time.
    const QCborValue install = data.value(kInstallDay);
    if (install.isString())
        installDay = install.toString();
    else
        data.insert(kInstallDay, today);
    _file->save();
    _capture(QStringLiteral("active_day"));
    if (!installDay)
        return;
    const std::optional<int> days = daysBetween(*installDay, today);
    // Installed on "2024-03-01" and used on "2024-03-08" gives 7 and is sent. If the next use is
    // on "2024-03-09", the 8 matches nothing and day 7 is not made up for.
    if (days && (*days == 1 || *days == 7 || *days == 30))
        _capture(QStringLiteral("retention_day"), {{QStringLiteral("day"), QString::number(*days)}});
}

std::optional<int> Analytics::daysBetween(const QString &from, const QString &to)
{
    const std::optional<QDate> a = parseDay(from);
    const std::optional<QDate> b = parseDay(to);
    if (!a || !b)
        return std::nullopt;
    // Negative when the second day is the earlier one.
    return int(a->daysTo(*b));
}

// Local time, so the day turns at the user's midnight. The zero padding keeps the text fit for
// comparing with the stored day.
QString Analytics::_day(const QDateTime &time)
{
    const QDate date = time.toLocalTime().date();
    return QString::asprintf("%04d-%02d-%02d", date.year(), date.month(), date.day());
}

void Analytics::_newSession()
{
    _capture(QStringLiteral("session_started"));
    if (_context && _context->tvPlatform())
        _capture(QStringLiteral("tv_session_started"),
                 {{QStringLiteral("tv_platform"), *_context->tvPlatform()}});
}

void Analytics::_onHide()
{
    // Keeps the first time if hide is reported twice, so the absence is measured from its
    // beginning.
    if (!_hiddenAt)
        _hiddenAt = _now();
    if (!running())
        return;
    // Comes before the flush so that waiting playlist events can go out with it.
    _sendPendingPlaylists();
    _sender->setForeground(false);
    _sender->flush(); // not awaited; a failed batch stays queued
}

void Analytics::_onShow()
{
    // Taken out even when nothing is running, so the next hide records a fresh time.
    const std::optional<QDateTime> hiddenAt = std::exchange(_hiddenAt, std::nullopt);
    if (!running())
        return;
    _sender->setForeground(true);
    _checkDay();
    // The limit itself counts: hidden at 10:00 and shown at 10:29 continues the session, shown at
    // 10:30 starts a new one.
    if (hiddenAt && hiddenAt->msecsTo(_now()) >= kNewSessionAfterMs)
        _newSession();
}

void Analytics::_userEvent(const QString &name, const Props &props)
{
    if (!running())
        return;
    // An application left open past midnight gets its active_day here, ahead of the first event of
    // the new day.
    _checkDay();
    _capture(name, props);
}

void Analytics::_capture(const QString &name, const Props &props)
{
    if (!running())
        return;
    const std::optional<StatsEvent> event = filtered(name, props);
    if (!event) {
        zlog("analytics", QStringLiteral("event not on the whitelist dropped"));
        return;
    }
    // The one call in this class that hands an event to the sender, so each has passed filtered().
    _sender->capture(event->name, event->props);
}

std::optional<StatsEvent> Analytics::filtered(const QString &name, const Props &props)
{
    const auto rules = whitelist().constFind(name);
    if (rules == whitelist().constEnd())
        return std::nullopt;
    StatsEvent event{name, {}};
    for (const auto &[prop, value] : props) {
        if (!value)
            continue;
        const auto allowed = rules->constFind(prop);
        // A value that is not allowed costs only its property: playback_started with media_kind
        // "radio" and device_class "tv" still goes out, with the device class alone.
        if (allowed != rules->constEnd() && allowed->contains(*value))
            event.props.append({prop, *value});
    }
    return event;
}

// The bounds: 99 gives "lt100", 100 and 1000 give "100_1k", 1001 gives "gt1k".
QString Analytics::_sizeBand(int itemCount)
{
    if (itemCount < 100)
        return QStringLiteral("lt100");
    if (itemCount <= 1000)
        return QStringLiteral("100_1k");
    return QStringLiteral("gt1k");
}

void Analytics::playlistAdded(PlaylistSource source, std::optional<int> itemCount,
                              std::optional<QString> profileId)
{
    if (!running())
        return;
    // Sent at once when the count is known, or when there is no id to match a later catalogue
    // with. In the second case size has no value and filtered() drops it.
    if (itemCount || !profileId) {
        std::optional<QString> size;
        if (itemCount)
            size = _sizeBand(*itemCount);
        _userEvent(QStringLiteral("playlist_added"),
                   {{QStringLiteral("source_type"), wireValue(source)}, {QStringLiteral("size"), size}});
        return;
    }
    // Adding the same account again replaces its source in place, so the list holds one entry per
    // id.
    for (auto &pending : _pendingPlaylists) {
        if (pending.first == *profileId) {
            pending.second = source;
            return;
        }
    }
    _pendingPlaylists.append({*profileId, source});
}

void Analytics::catalogLoaded(const QString &profileId, int itemCount)
{
    for (qsizetype i = 0; i < _pendingPlaylists.size(); ++i) {
        if (_pendingPlaylists[i].first == profileId) {
            // Taken off the list first, so a later catalogue of the same account sends nothing
            // more. The call below passes a count, which keeps it from being queued again.
            const PlaylistSource source = _pendingPlaylists.takeAt(i).second;
            playlistAdded(source, itemCount);
            return;
        }
    }
}

void Analytics::_sendPendingPlaylists()
{
    // The list is emptied up front, so a catalogue that arrives after the hide adds no second
    // event. These events go without a size.
    const auto pending = std::exchange(_pendingPlaylists, {});
    for (const auto &[profileId, source] : pending) {
        if (!running())
            return;
        _userEvent(QStringLiteral("playlist_added"),
                   {{QStringLiteral("source_type"), wireValue(source)}});
    }
}

void Analytics::favoriteAdded(MediaKind kind)
{
    _userEvent(QStringLiteral("favorite_added"), {{QStringLiteral("media_kind"), wireValue(kind)}});
}

void Analytics::playbackStarted(MediaKind kind)
{
    // Must precede the use of _context, which is empty until init(). A running sender implies that
    // it is set.
    if (!running())
        return;
    _userEvent(QStringLiteral("playback_started"),
               {{QStringLiteral("media_kind"), wireValue(kind)},
                {QStringLiteral("device_class"), _context->deviceClass()}});
}

void Analytics::playback30Seconds(MediaKind kind)
{
    _userEvent(QStringLiteral("playback_30_seconds"), {{QStringLiteral("media_kind"), wireValue(kind)}});
}

} // namespace zelvo
