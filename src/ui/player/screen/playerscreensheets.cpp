// The sheets the screen opens with its own state, the programme guide,
// the automatic internet subtitles and the picture-in-picture wiring.
#include "ui/player/screen/playerscreen.h"

#include "player/pip/mpvpiphost.h"
#include "player/mpv/mpvplayer.h"
#include "state/appstate.h"
#include "ui/kit/l10n.h"
#include "ui/player/sheets/onlinesubsfinder.h"
#include "ui/player/screen/pipwiring.h"

#include <QJSEngine>
#include <QQmlEngine>

namespace zelvo {

// Shared by all player screens and unset until assigned elsewhere; while one is unset, its request
// is answered with no subtitle.
PlayerScreen::NetworkPicker PlayerScreen::networkSubtitlePicker;
PlayerScreen::OnlineScreen PlayerScreen::onlineSubtitlesScreen;

namespace {

// The screen as the picture-in-picture bridge's host.
class PipHost : public QObject, public MpvPipHost {};

// Gives an optional so that it compares directly with _profileId; two empty values count as the
// same account.
std::optional<QString> openProfile()
{
    const std::optional<Profile> &profile = AppState::instance().profile();
    return profile ? std::optional<QString>(profile->id()) : std::nullopt;
}

} // namespace

// Needs dp to exist already, because its changed signal is connected here. The callbacks capture
// the bare screen pointer, which holds because the finder and the wiring are the screen's
// children.
void PlayerScreen::_setUpSheets()
{
    _subs = new SubtitleSession(this);
    _subs->setLanguageCode(L10n::active()->localeName());
    _audioDelay = new AudioDelay(this);
    _guide = new GuideSheetModel(this);
    OnlineSubsFinder::Host host;
    // Each callback asks the screen anew, so the finder sees the player and subtitle state of that
    // moment rather than of set-up.
    host.shown = [this] { return !_gone(); };
    host.hasActivePlayer = [this] { return _activePlayer() != nullptr; };
    host.externalLoaded = [this] { return _subs->hasExternal(); };
    host.load = [this](const FetchedSubtitle &fetched) {
        // Subtitles from the internet always come as UTF-8.
        _subs->useExternal(_activePlayer(), ExternalSubtitle{fetched.name, fetched.bytes, QStringLiteral("utf-8")});
        _notify();
    };
    host.toast = [this](const QString &text) { emit toastRequested(text); };
    _finder = new OnlineSubsFinder(std::move(host), this);
    PipWiring::Hooks hooks;
    hooks.state = [this] {
        PipWiring::ScreenState state;
        state.shown = !_gone();
        state.live = _live;
        state.stopped = _stopped;
        state.noAccount = _noAccount;
        state.background = _inBackground;
        state.autoPipOff = _autoPipOff;
        // Without an active player there is no intent to play, and the null pointer is never
        // followed.
        state.playIntent = _activePlayer() && _activePlayer()->playing();
        state.aspect = _aspect;
        state.player = _activePlayer();
        // Set only while a seek runs; seconds become whole microseconds, so 12.5 gives 12,500,000.
        if (_seekTarget)
            state.seekTarget = std::chrono::microseconds(qint64(*_seekTarget * 1e6));
        return state;
    };
    hooks.cancelHide = [this] { _hideTimer.stop(); };
    hooks.scheduleHide = [this] { _scheduleHide(); };
    hooks.enterFailed = [] {};
    // The bridge's host lives as long as the wiring that disposes it.
    auto *pipHost = new PipHost;
    _pip = new PipWiring(pipHost, std::move(hooks), this);
    // Possible only now, since the wiring has to exist before it can become the parent.
    pipHost->setParent(_pip);
    // The sheets' objects follow the active slot; the finder the title.
    connect(dp.get(), &DualPlayer::changed, this, [this] {
        MpvPlayer *player = _activePlayer();
        _subs->follow(player);
        _audioDelay->follow(player);
    });
    // This signal fires for far more than a new title, so _followTarget has to do nothing when the
    // address is unchanged.
    connect(this, &PlayerScreen::changed, this, &PlayerScreen::_followTarget);
}

// The address alone decides whether the finder gets a new target. An empty _vodUrl turns into
// nullopt, so a title without an address also replaces the previous target.
void PlayerScreen::_followTarget()
{
    if (!_finder || _live)
        return;
    const std::optional<QString> url = _vodUrl.isEmpty() ? std::nullopt : std::optional<QString>(_vodUrl);
    if (_finder->vodUrl() != url)
        _finder->setTarget(_vod, url);
}

void PlayerScreen::_maybeFindOnline(const PlayerTracks &tracks)
{
    if (_live || !_finder)
        return;
    // Brings the target up to date first, so these tracks are not matched with the title before.
    _followTarget();
    _finder->maybeFindOnline(tracks);
}

bool PlayerScreen::_sheetsBlocked() const
{
    return _gone() || !_setUp || !_activePlayer();
}

// Stops the hide timer so the controls stay up under the sheet; sheetClosed() starts it again. The
// other sheet openers follow the same pattern.
void PlayerScreen::openOptions()
{
    if (_sheetsBlocked())
        return;
    _hideTimer.stop();
    // The aspect travels as a plain int, the form in which pickAspect() takes the choice back.
    QVariantMap args{{QStringLiteral("aspect"), int(_aspect)},
                     {QStringLiteral("endOfTitle"), !_live},
                     {QStringLiteral("player"), QVariant::fromValue<QObject *>(_activePlayer())}};
    // A live screen offers no speeds.
    if (!_live)
        args.insert(QStringLiteral("speed"), _speed.rate());
    emit optionsSheetRequested(args);
}

void PlayerScreen::openAudio()
{
    if (_sheetsBlocked())
        return;
    _hideTimer.stop();
    emit audioSheetRequested(_activePlayer());
}

void PlayerScreen::openSubtitles()
{
    if (_sheetsBlocked())
        return;
    _hideTimer.stop();
    emit subtitleSheetRequested(_activePlayer(), !_live);
}

void PlayerScreen::openStreamInfo()
{
    if (_sheetsBlocked())
        return;
    _hideTimer.stop();
    emit streamInfoSheetRequested(_activePlayer());
}

// Must follow each sheet that was opened, or the controls would stay up with their timer stopped.
void PlayerScreen::sheetClosed()
{
    if (!_gone())
        _scheduleHide();
}

void PlayerScreen::pickAspect(int aspect)
{
    // The number is checked before the cast; an aspect added outside these two enumerators would
    // be refused here.
    if (_gone() || aspect < int(VideoAspect::fit) || aspect > int(VideoAspect::ratio21x9))
        return;
    setAspect(VideoAspect(aspect));
    // Comes after setAspect(), so a state read through the hooks already carries the new aspect.
    PipWiring::reshapeAutoPip(_pip);
}

void PlayerScreen::pickSpeed(double rate)
{
    MpvPlayer *player = _activePlayer();
    if (_gone() || !player)
        return;
    _speed.set(player, rate);
    _notify();
}

// Goes from the most specific name to the least: episode, title, channel, then empty. Season 2,
// episode 5 of "Show" gives "Show S02E05"; numbers of three digits are not cut.
QString PlayerScreen::networkSubtitleTitle() const
{
    if (_vod && _vod->item && _vod->episode)
        return QStringLiteral("%1 S%2E%3")
            .arg(_vod->item->name)
            .arg(_vod->episode->season, 2, 10, QLatin1Char('0'))
            .arg(_vod->episode->number, 2, 10, QLatin1Char('0'));
    if (_vod && _vod->item)
        return _vod->item->name;
    return _channel ? _channel->name : QString();
}

void PlayerScreen::subtitleFromNetwork(QQuickItem *context, const QJSValue &give)
{
    _fromNetwork(this, context, give);
}

void PlayerScreen::subtitleFromOnline(QQuickItem *context, const QJSValue &give)
{
    _fromOnline(this, context, give);
}

// The screen or the context item may be destroyed while the picker is open, so both are held as
// QPointers and tested again after the wait. The callback is answered on every normal path, with
// nullopt when nothing was picked or either object is gone.
QCoro::Task<> PlayerScreen::_fromNetwork(QPointer<PlayerScreen> self, QPointer<QQuickItem> context, QJSValue callback)
{
    std::optional<ExternalSubtitle> picked;
    if (self && context && networkSubtitlePicker) {
        QCoro::Task<std::optional<ExternalSubtitle>> picking = networkSubtitlePicker(context, self->networkSubtitleTitle());
        picked = co_await picking;
    }
    giveSubtitle(callback, self ? static_cast<QObject *>(self) : nullptr, self && context ? picked : std::nullopt);
}

// Waits twice, first for the query built from the finder's target, then for the search screen. The
// objects are tested after each wait, and without a query the search screen does not open, yet the
// callback still gets its answer.
QCoro::Task<> PlayerScreen::_fromOnline(QPointer<PlayerScreen> self, QPointer<QQuickItem> context, QJSValue callback)
{
    std::optional<ExternalSubtitle> subtitle;
    std::optional<SubtitleQuery> query;
    if (self) {
        QCoro::Task<std::optional<SubtitleQuery>> building = OnlineSubsFinder::subtitleQuery(self->_finder);
        query = co_await building;
    }
    if (self && context && query && onlineSubtitlesScreen) {
        QCoro::Task<std::optional<FetchedSubtitle>> searching = onlineSubtitlesScreen(context, *query);
        const std::optional<FetchedSubtitle> fetched = co_await searching;
        if (fetched)
            subtitle = ExternalSubtitle{fetched->name, fetched->bytes, QStringLiteral("utf-8")};
    }
    giveSubtitle(callback, self ? static_cast<QObject *>(self) : nullptr, self && context ? subtitle : std::nullopt);
}

void PlayerScreen::openGuide()
{
    _showGuide(this);
}

QCoro::Task<> PlayerScreen::_showGuide(QPointer<PlayerScreen> self)
{
    if (!self || self->_gone() || !self->_guide)
        co_return;
    self->_guide->setInputs(self->_channel, self->_profileId, self->_variant);
    // The inputs must be set before canOpen() is asked. The guide also stays shut when the open
    // account is not the one this screen belongs to.
    if (!self->_guide->canOpen() || openProfile() != self->_profileId)
        co_return;
    self->_hideTimer.stop();
    const bool loaded = co_await GuideSheetModel::load(self->_guide);
    // Loading suspends this coroutine, so the screen may have been closed or destroyed by now.
    if (!self || self->_gone())
        co_return;
    if (!loaded) {
        // No sheet opens after a failed load, so no sheetClosed() will come to restart the timer.
        self->_scheduleHide();
        co_return;
    }
    emit self->guideSheetRequested(self->_guide);
}

} // namespace zelvo
