// The live side of the player screen: which variant a channel opens on,
// switching channels while the old picture stays, and zapping through the
// list with the adult lock asked for guarded channels.
#include "ui/player/screen/playerscreen.h"

#include "core/log.h"
#include "data/settings/settingsstore.h"
#include "data/sources/channelguide.h"
#include "data/userstore/userstore.h"
#include "features/adult/adultlock.h"
#include "player/playererror.h"
#include "state/appstate.h"
#include "ui/kit/l10n.h"
#include "ui/player/screen/playerscreenshared.h"

#include <QCoroTimer>
#include <QElapsedTimer>
#include <QJsonObject>
#include <QStringDecoder>

#include <chrono>

namespace zelvo {

namespace {

using namespace std::chrono_literals;

constexpr auto kFramePoll = 40ms;

// Compares by key, so two objects of the same channel count as equal; a null on either side never
// matches, not even another null.
bool sameChannel(const ChannelPtr &a, const ChannelPtr &b)
{
    return a && b && a->key == b->key;
}

} // namespace

// True when the player has a single connection or switching is sequential everywhere; _runChannel
// then opens the remembered quality first instead of upgrading to it later. False without a
// player.
bool PlayerScreen::_sequential() const
{
    return dp && (dp->singleConnection() || DualPlayer::sequentialOnly());
}

// True once the active slot drew a frame within limitMs; false on time-out,
// without an active slot, or when the start is no longer current.
QCoro::Task<bool> PlayerScreen::_frameWithin(int limitMs, int gen)
{
    QPointer<PlayerScreen> self(this);
    QElapsedTimer waited;
    waited.start();
    while (waited.elapsed() < limitMs) {
        // Checked again after every sleep, since the screen may be destroyed, closed or moved on
        // to another channel meanwhile. self comes first because the other checks read members.
        if (!self || _gone() || gen != _channelGen || !dp || !dp->active())
            co_return false;
        if (dp->active()->hasFirstFrame())
            co_return true;
        co_await QCoro::sleepFor(kFramePoll);
    }
    co_return false;
}

// Keeps the controls only when the caller asks for it and they are showing, and then schedules
// their hiding; otherwise they go at once. With accessible navigation on they are left as they
// are.
void PlayerScreen::_openQuietly(bool keepControls)
{
    _pauseTimer.stop();
    if (accessibleNavigation())
        return;
    if (keepControls && _controls) {
        _scheduleHide();
        return;
    }
    _hideTimer.stop();
    if (_controls) {
        _controls = false;
        _notify();
    }
}

// Sets the variant back to 0 and drops both guide titles, so the old channel's programme can't
// show under the new name. A caller that opened another variant must set _variant after this call.
void PlayerScreen::_onChannelShown(ChannelPtr channel, bool record)
{
    _channel = std::move(channel);
    _variant = 0;
    _epgNow.reset();
    _epgNext.reset();
    if (record)
        _recordRecent(_channel);
}

void PlayerScreen::_recordRecent(const ChannelPtr &channel)
{
    AppState &state = AppState::instance();
    UserStore *store = state.userStore();
    // Without loaded settings the history counts as switched on.
    const bool history = !state.hasSettings() || state.settings().recordHistory();
    if (history && store && ownAccount(_profileId) && channel)
        store->addRecent(RecentEntry{channel->key, 0, std::nullopt, std::nullopt});
}

std::optional<QString> PlayerScreen::_variantUrl(const ChannelPtr &channel, int variant) const
{
    IptvSource *source = AppState::instance().source();
    if (!source || !channel || channel->variants.isEmpty() || !ownAccount(_profileId))
        return std::nullopt;
    // An index out of range goes to the nearest variant: with 3 variants, 5 becomes 2 and -1
    // becomes 0. The empty check above must come first, since clamp needs an upper bound that is
    // not below the lower one.
    variant = std::clamp(variant, 0, int(channel->variants.size()) - 1);
    return source->liveUrl(channel->variants.at(variant).streamId);
}

void PlayerScreen::_startChannel(ChannelPtr channel, bool initial, bool keepControls)
{
    if (!channel)
        return;
    // The base URL doubles as the account check. It is asked for before anything else changes, so
    // a refusal only sets the no-account flag and leaves the running channel's fields alone.
    const std::optional<QString> base = _variantUrl(channel, 0);
    if (!base) {
        _noAccount = true;
        _notify();
        return;
    }
    _openQuietly(keepControls);
    _runChannel(std::move(channel), initial, *base);
}

// Carries one channel start to its end. A first start opens the stream, a later one switches while
// the old channel stays shown; both then start the watchdog and the guide, and may move up to the
// remembered quality. After a wait, fields are written only if gen still matches, because a newer
// start owns them otherwise.
QCoro::Task<> PlayerScreen::_runChannel(ChannelPtr channel, bool initial, QString base)
{
    QPointer<PlayerScreen> self(this);
    // The remembered quality of this channel, when a variant carries it.
    int index = -1;
    UserStore *store = AppState::instance().userStore();
    if (store && ownAccount(_profileId)) {
        if (const std::optional<QString> preferred = store->preferredQuality(channel->key)) {
            for (int i = 0; i < channel->variants.size(); ++i) {
                if (channel->variants.at(i).label == *preferred) {
                    index = i;
                    break;
                }
            }
        }
    }
    // index is -1 without a match and 0 when the base variant is itself the remembered one; in
    // both cases the base simply opens. Only an index above 0 in sequential mode goes first.
    const bool preferredFirst = _sequential() && index > 0;
    int shownVariant = preferredFirst ? index : 0;
    const QString url = preferredFirst ? _variantUrl(channel, index).value_or(base) : base;

    // Raising the counter ends older runs, which notice the mismatch after their next wait. It
    // happens before the first wait of this run, so of two quick starts only the later one goes
    // on.
    const int gen = ++_channelGen;
    // Taken before the fields change: a failed switch needs the old channel and variant to work
    // out which stream to return to.
    const ChannelPtr previous = initial ? nullptr : _channel;
    const int oldVariant = _variant;
    _stopped = false;
    if (!previous)
        // The recent entry waits for the first frame (below).
        _onChannelShown(channel, false);
    else
        _pendingChannel = channel;
    _gaveUp = false;
    _reconnectAttempt = 0;
    _notify();

    // The first start's open threw: the link is one the player refuses (a
    // scheme it does not play, a local file) or no player started.
    bool openFailed = false;
    if (!previous) {
        _started = false;
        try {
            co_await dp->open(url);
        } catch (const PlayerError &error) {
            zlog("player", QStringLiteral("the channel did not open: ") + error.message());
            openFailed = true;
        }
        if (!self || _gone() || gen != _channelGen)
            co_return;
        if (preferredFirst) {
            // A remembered quality that draws nothing within 12 s, or leaves an error, gives way
            // to the base variant. openFailed is cleared for that second open, so it tells only
            // how the last attempt went.
            const bool drawn = co_await _frameWithin(kPreferredFirstMs, gen);
            if (!self || _gone() || gen != _channelGen)
                co_return;
            if (!drawn || !dp->error().isEmpty()) {
                shownVariant = 0;
                _started = false;
                openFailed = false;
                try {
                    co_await dp->open(base);
                } catch (const PlayerError &error) {
                    zlog("player", QStringLiteral("the channel did not open: ") + error.message());
                    openFailed = true;
                }
                if (!self || _gone() || gen != _channelGen)
                    co_return;
            }
        }
        _variant = shownVariant;
        _notify();
        // Not awaited, so the watchdog and the guide need not wait for the first frame; the task
        // checks gen itself before it records.
        _recordWhenDrawn(gen);
    } else {
        bool ok = false;
        try {
            ok = co_await dp->switchTo(url);
            // The checks stand before the second switch because a run that was overtaken during
            // the first one must not move the player again.
            if (!ok && preferredFirst && self && !_gone() && gen == _channelGen) {
                shownVariant = 0;
                ok = co_await dp->switchTo(base);
            }
        } catch (const PlayerError &) {
            ok = false;
        }
        if (!self || _gone() || gen != _channelGen)
            co_return;
        // Cleared on success and failure alike, so the opening line goes away. An overtaken run
        // has already left above and can't clear the newer run's channel.
        _pendingChannel = nullptr;
        if (!ok) {
            emit errorToastRequested(L10n::active()->pick(
                QStringLiteral("%1 couldn't be opened. You're still on the current channel.").arg(channel->name),
                QStringLiteral("%1 açılamadı. Şu anki kanalda kalındı.").arg(channel->name)));
            const std::optional<QString> old = _variantUrl(previous, oldVariant);
            const PlayerSlot *active = dp->active();
            // An active slot that still carries the old URL is left alone; the old stream is
            // opened again only when that slot is gone or holds another URL.
            if (old && (!active || active->url != *old)) {
                _started = false;
                try {
                    co_await dp->open(*old);
                } catch (const PlayerError &) {
                }
            }
            if (self && !_gone())
                _notify();
            co_return;
        }
        // A switch succeeds only once the new stream draws.
        _onChannelShown(channel, true);
        _variant = shownVariant;
        _notify();
    }

    if (gen != _channelGen || _gone())
        co_return;
    _startWatchdog();
    _loadEpg(channel, gen);
    if (openFailed) {
        // Nothing plays that a watchdog could judge: the reconnect attempts
        // run at once and end on the error card when none opens.
        _reconnectLive(false);
        co_return;
    }
    // Either the remembered quality already had its turn, or there is none beyond the base
    // variant.
    if (preferredFirst || index <= 0)
        co_return;
    // Outside sequential mode the base variant shows first, then the
    // remembered quality takes over.
    co_await _frameWithin(kUpgradeMs, gen);
    if (!self || _gone() || gen != _channelGen)
        co_return;
    const std::optional<QString> better = _variantUrl(channel, index);
    if (!better)
        co_return;
    bool upgraded = false;
    try {
        upgraded = co_await dp->switchTo(*better);
    } catch (const PlayerError &) {
    }
    if (!self || _gone() || gen != _channelGen)
        co_return;
    if (upgraded) {
        _variant = index;
        // A failed upgrade that left no active slot or an error goes back to the base variant.
        // _variant was not raised, so it still names the right one.
        _notify();
    } else if (!dp->active() || !dp->error().isEmpty()) {
        try {
            co_await dp->open(base);
        } catch (const PlayerError &) {
        }
    } else {
        // The base stream may have ended meanwhile.
        _afterSwitch();
    }
}

// Waits for the first frame, so a channel that never draws leaves no recent entry. _channel is
// read after the wait; the gen check makes sure it still belongs to the start that asked.
QCoro::Task<> PlayerScreen::_recordWhenDrawn(int gen)
{
    QPointer<PlayerScreen> self(this);
    const bool drawn = co_await dp->activeFirstFrame();
    if (!self || _gone() || gen != _channelGen || !drawn)
        co_return;
    _recordRecent(_channel);
}

// Opens the current channel's stream again from scratch (a restart).
QCoro::Task<> PlayerScreen::_openAfresh(QString url)
{
    QPointer<PlayerScreen> self(this);
    // Reads the counter without raising it: reopening belongs to the current start, and a later
    // channel change outdates it.
    const int gen = _channelGen;
    try {
        co_await dp->open(url);
    } catch (const PlayerError &) {
        // DualPlayer keeps the error text for the screen to show.
    }
    if (!self || _gone() || gen != _channelGen)
        co_return;
    _startWatchdog();
    _notify();
}

QString PlayerScreen::guideTitle(const QString &raw)
{
    // Valid Base64 alone proves nothing: TmV3cw== decodes to News, but the plain title News is
    // valid Base64 too. Its bytes 35 EC 2C are not UTF-8, so the second check below returns it
    // unchanged.
    const auto decoded = QByteArray::fromBase64Encoding(raw.toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded || raw.isEmpty())
        return raw;
    // Stateless makes a character cut off at the end count as an error instead of waiting for more
    // input.
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString text = utf8.decode(*decoded);
    return utf8.hasError() ? raw : text;
}

QString PlayerScreen::guideLine() const
{
    if (!_live || !_epgNow)
        return {};
    const L10nPtr l10n = L10n::active();
    if (!_epgNext)
        return l10n->pick(QStringLiteral("Now: %1"), QStringLiteral("Şimdi: %1")).arg(*_epgNow);
    // Both titles go in through one arg call, so a %2 inside the first title stays text and is not
    // replaced by the second.
    return l10n->pick(QStringLiteral("Now: %1  •  Next: %2"), QStringLiteral("Şimdi: %1  •  Sonra: %2"))
        .arg(*_epgNow, *_epgNext);
}

QString PlayerScreen::statusLine() const
{
    const L10nPtr l10n = L10n::active();
    if (_pendingChannel)
        return l10n->pick(QStringLiteral("Opening %1…"), QStringLiteral("%1 açılıyor…")).arg(_pendingChannel->name);
    // The 5 is written out in both texts and has to follow kReconnectAttempts if that changes.
    if (_live && _reconnecting)
        return l10n->pick(QStringLiteral("Reconnecting (%1/5)"), QStringLiteral("Yeniden bağlanıyor (%1/5)"))
            .arg(_reconnectAttempt);
    return {};
}

QCoro::Task<> PlayerScreen::_loadEpg(ChannelPtr channel, int gen)
{
    const std::optional<QString> profileId = _profileId;
    // Looks the source up on each call instead of holding a pointer, so asking again after a wait
    // gives the current source or null. It captures a copy of the profile id and not the screen,
    // which may go away first.
    const auto sourceNow = [profileId]() -> IptvSource * {
        return ownAccount(profileId) ? AppState::instance().source() : nullptr;
    };
    if (!sourceNow() || !channel || channel->variants.isEmpty())
        co_return;
    QPointer<PlayerScreen> self(this);
    QCoro::Task<QList<QJsonObject>> asking = channelShortEpg(sourceNow, channel, _variant, 2);
    const QList<QJsonObject> entries = co_await asking;
    if (!self || _gone() || gen != _channelGen || entries.isEmpty())
        co_return;
    // The first entry counts as now and the second as next; with a single entry _epgNext is not
    // touched.
    _epgNow = guideTitle(entries.at(0).value(QStringLiteral("title")).toString());
    if (entries.size() > 1)
        _epgNext = guideTitle(entries.at(1).value(QStringLiteral("title")).toString());
    _notify();
}

void PlayerScreen::_zap(int step)
{
    // Counts from the channel being opened rather than the one still shown, so quick presses add
    // up: a second step forward while channel 4 opens starts from 4, not from 3.
    const ChannelPtr current = _pendingChannel ? _pendingChannel : _channel;
    if (_channels.isEmpty() || !current || _gone())
        return;
    const bool keep = _controls;
    const ChannelPtr target = AdultLock::instance().zapTarget(_channels, current, step);
    // A guarded target only raises the PIN question; nothing opens until pinAnswered. A target
    // equal to the current channel is not started again.
    if (target && AdultLock::instance().guards(*target))
        _zapAsking(target, step);
    else if (target && !sameChannel(target, current))
        _startChannel(target, false, keep);
    if (_controls)
        _scheduleHide();
}

void PlayerScreen::_zapAsking(ChannelPtr target, int step)
{
    // Remembers the channel the zap began on, so a refusal can search on from there even if the
    // screen has moved meanwhile.
    _zapAsk = ZapAsk{target, step, _pendingChannel ? _pendingChannel : _channel};
    emit pinRequested(target->key);
}

void PlayerScreen::pinAnswered(bool given)
{
    if (!_zapAsk)
        return;
    // Emptied before acting, so a second answer to the same question ends at the check above.
    const ZapAsk asked = *std::exchange(_zapAsk, std::nullopt);
    ChannelPtr target = asked.target;
    if (!given) {
        if (_gone() || !asked.current)
            return;
        target = AdultLock::instance().zapTarget(_channels, asked.current, asked.step, true);
    }
    // Read anew, since the channel may have changed while the PIN was asked; a target already
    // showing or opening is not started again.
    const ChannelPtr now = _pendingChannel ? _pendingChannel : _channel;
    if (!_gone() && target && !sameChannel(target, now))
        _startChannel(target, false);
}

} // namespace zelvo
