// The network player's sheets (options, audio), its picture-in-picture
// calls and the error card with Try again.
#include "ui/homemedia/player/networkplayer.h"

#include "player/mpv/mpvplayer.h"
#include "ui/kit/l10n.h"
#include "ui/player/sheets/audiodelay.h"
#include "ui/player/screen/pipwiring.h"

namespace zelvo {

// ---- options and audio ---------------------------------------------------

void NetworkPlayerScreen::_openOptions()
{
    // The sheet is handed the running player itself, so nothing opens on a screen that is gone or
    // before a player exists.
    if (_gone() || !hasPlayer())
        return;
    // While the sheet is open the controls must not hide beneath it. sheetClosed() is the
    // counterpart that starts the countdown again.
    _hideTimer.stop();
    // No lock and no portrait mode on this screen; the end of the title
    // stays a sleep timer choice.
    emit optionsSheetRequested({{QStringLiteral("aspect"), int(_aspect)},
                                {QStringLiteral("speed"), _speed.rate()},
                                {QStringLiteral("endOfTitle"), true},
                                {QStringLiteral("player"), QVariant::fromValue<QObject *>(_activePlayer())}});
}

void NetworkPlayerScreen::_openAudio()
{
    MpvPlayer *player = _activePlayer();
    if (_gone() || !player)
        return;
    _hideTimer.stop();
    emit audioSheetRequested(player);
}

void NetworkPlayerScreen::sheetClosed()
{
    if (!_gone())
        _scheduleHide();
}

void NetworkPlayerScreen::pickAspect(int aspect)
{
    // The number comes in as a plain int, so it is checked before the cast. The check relies on
    // fit being the lowest and ratio21x9 the highest value of VideoAspect; a ratio added outside
    // those two would be ignored here.
    if (_gone() || aspect < int(VideoAspect::fit) || aspect > int(VideoAspect::ratio21x9))
        return;
    // A choice made in the sheet needs no toast: the sheet shows it.
    _aspect = VideoAspect(aspect);
    // With no player the choice is still kept in _aspect, and just the applying is skipped.
    if (MpvPlayer *player = _activePlayer())
        VideoAspectFit::apply(player, _aspect);
    _notify();
    // Has to follow the assignment above, because the picture-in-picture state hook reads _aspect
    // when it is called.
    _reshapeAutoPip();
}

void NetworkPlayerScreen::pickSpeed(double rate)
{
    MpvPlayer *player = _activePlayer();
    // Unlike the aspect, a speed is dropped when there is no player to set it on.
    if (_gone() || !player)
        return;
    _speed.set(player, rate);
    _notify();
}

QObject *NetworkPlayerScreen::audioDelayObject() const
{
    return _audioDelay;
}

// ---- picture-in-picture --------------------------------------------------

PipWiring *NetworkPlayerScreen::_pipWiring()
{
    // Built on first use and then shared. _mpvPipAuto() depends on _pip staying null until then.
    if (_pip)
        return _pip;
    PipWiring::Hooks hooks;
    // A function rather than stored values, so each call reads the screen as it is at that moment.
    hooks.state = [this] {
        PipWiring::ScreenState state;
        state.shown = !_gone();
        state.stopped = _stopped;
        state.background = _life && _life->hidden();
        // A stopped title counts as not meant to play, even if _playing is still set.
        state.playIntent = _playing && !_stopped;
        state.aspect = _aspect;
        state.player = _activePlayer();
        // The seek target is in seconds: 12.5 becomes 12500000 microseconds. Without a pending
        // seek the field keeps its default.
        if (_seekTarget)
            state.seekTarget = std::chrono::microseconds(qint64(*_seekTarget * 1e6));
        return state;
    };
    hooks.cancelHide = [this] { _hideTimer.stop(); };
    hooks.scheduleHide = [this] { _scheduleHide(); };
    // The desktop never offers the button, so a refusal has nothing to explain.
    hooks.enterFailed = [] {};
    _pip = new PipWiring(this, std::move(hooks), this);
    return _pip;
}

void NetworkPlayerScreen::_enterPip()
{
    PipWiring::enterPip(_pipWiring());
}

void NetworkPlayerScreen::_armAutoPip(bool on)
{
    PipWiring::armAutoPip(_pipWiring(), on);
}

void NetworkPlayerScreen::_reshapeAutoPip()
{
    PipWiring::reshapeAutoPip(_pipWiring());
}

void NetworkPlayerScreen::_syncMpvPip()
{
    // Without this check a late call during teardown would build new wiring for a disposed screen.
    if (!_disposed)
        _pipWiring()->syncMpvPip();
}

bool NetworkPlayerScreen::_mpvPipAuto(bool playing) const
{
    // Being const, this does not create the wiring; no wiring yet simply means no.
    return _pip && _pip->mpvPipAuto(playing);
}

// ---- error card ----------------------------------------------------------

QVariantMap NetworkPlayerScreen::errorCard() const
{
    // An empty map tells the view that there is no error to show.
    if (!failed())
        return {};
    const L10nPtr l10n = L10n::active();
    // The player's own error text stays in the log.
    const QVariantList actions{
        QVariantMap{{QStringLiteral("id"), QStringLiteral("retry")},
                    {QStringLiteral("label"), l10n->pick(QStringLiteral("Try again"), QStringLiteral("Tekrar dene"))},
                    {QStringLiteral("primary"), true},
                    {QStringLiteral("autofocus"), true}},
        QVariantMap{{QStringLiteral("id"), QStringLiteral("back")},
                    {QStringLiteral("label"), l10n->pick(QStringLiteral("Back"), QStringLiteral("Geri"))},
                    {QStringLiteral("primary"), false},
                    {QStringLiteral("autofocus"), false}}};
    return {{QStringLiteral("title"), errorText()},
            {QStringLiteral("body"), _title},
            {QStringLiteral("icon"), QStringLiteral("error")},
            {QStringLiteral("actions"), actions}};
}

void NetworkPlayerScreen::_retry()
{
    if (_gone() || !dp)
        return;
    // Copied before the teardown below, so that the reopened title can start where this one broke
    // off.
    const double from = _position;
    // The old connections go first, so that late signals from the failed run cannot disturb the
    // new one.
    for (const QMetaObject::Connection &sub : std::as_const(_subs))
        disconnect(sub);
    _subs.clear();
    if (_seeks)
        _seeks->cancel();
    // A title that failed at position 0 is reopened with no start position; one that failed at
    // 93.4 seconds asks for 93.4.
    const std::optional<double> start = from > 0 ? std::optional<double>(from) : std::nullopt;
    _openDetached(this, _url, start, true);
    _notify();
}

} // namespace zelvo
