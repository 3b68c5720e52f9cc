// The error card of the player screen and its actions, and the quality
// variants of a live channel: the sheet's rows and the switch to one.
#include "ui/player/screen/playerscreen.h"

#include "data/formatting.h"
#include "data/userstore/userstore.h"
#include "player/playererror.h"
#include "state/accountissue.h"
#include "ui/player/screen/errorcard.h"
#include "state/appstate.h"
#include "ui/kit/l10n.h"
#include "ui/player/screen/playerscreenshared.h"

namespace zelvo {

// Rebuilt from the current fields on each read, so the card follows whatever the last changed
// signal announced. Live and on-demand screens fill different fields: a live channel counts as
// failed once reconnecting was given up, a title through vodFailed().
QVariantMap PlayerScreen::errorCard() const
{
    ErrorCardState state;
    state.noAccount = _noAccount;
    state.failed = _live ? _gaveUp : vodFailed();
    state.dropped = !_live && _endedEarly;
    // The card takes seconds, so a retry point of 90500 ms becomes 90.5. Live streams have no
    // position to return to and pass 0.
    state.retryFrom = !_live && _vod ? double(retryStart(*_vod).count()) / 1000.0 : 0;
    // A file played from this device has no account problem to show.
    if (ownAccount(_profileId) && (_live || !_isLocal))
        state.issue = AccountIssue::from(AppState::instance().accountInfo());
    state.variants = _live && _channel ? int(_channel->variants.size()) : 0;
    return errorCardContent(state, *L10n::active());
}

void PlayerScreen::errorAction(const QString &id)
{
    if (id == QLatin1String("retry"))
        retry();
    else if (id == QLatin1String("otherSource"))
        _pickQuality();
}

void PlayerScreen::_pickQuality()
{
    // A base variant alone leaves nothing to choose from, and the open flag keeps a second press
    // from requesting another sheet.
    if (_gone() || !_channel || _channel->variants.size() < 2 || _qualitySheetOpen)
        return;
    // The controls stay up behind the sheet; qualityPicked starts the hide timer again.
    _hideTimer.stop();
    _qualitySheetOpen = true;
    emit qualitySheetRequested();
}

QString PlayerScreen::qualityTitle() const
{
    return _channel ? qualityTitleOf(*_channel, *L10n::active()) : QString();
}

QVariantList PlayerScreen::qualityRows() const
{
    return _channel ? qualityRowsOf(*_channel, _variant, *L10n::active()) : QVariantList();
}

QString PlayerScreen::qualityTitleOf(const Channel &channel, const AppLocalizations &l)
{
    return l.pick(QStringLiteral("Quality (%1)"), QStringLiteral("Kalite (%1)")).arg(channel.variants.size());
}

QVariantList PlayerScreen::qualityRowsOf(const Channel &channel, int marked, const AppLocalizations &l)
{
    QVariantList rows;
    // Rows keep the order of the variants, because the page answers with a row number that
    // qualityPicked uses directly as the variant index. With marked 1 and three variants, only the
    // middle row is marked.
    for (int i = 0; i < channel.variants.size(); ++i) {
        const LiveVariant &variant = channel.variants.at(i);
        rows << QVariantMap{{QStringLiteral("title"), qualityLabel(l, variant.label)},
                            {QStringLiteral("subtitle"), variant.name},
                            {QStringLiteral("marked"), i == marked}};
    }
    return rows;
}

void PlayerScreen::qualityPicked(int index)
{
    // Cleared before the early return, so the flag never outlasts the answer.
    const bool wasOpen = std::exchange(_qualitySheetOpen, false);
    if (_gone())
        return;
    if (wasOpen)
        _scheduleHide();
    // The index is checked against the channel shown now, which may differ from the one the rows
    // were built for. Both -1 and the playing variant change nothing.
    if (index >= 0 && index != _variant && _channel && index < _channel->variants.size())
        _applyQuality(index);
}

QString PlayerScreen::switchingLine() const
{
    if (!_switchingQuality || _pendingChannel)
        return {};
    const L10nPtr l = L10n::active();
    return l->pick(QStringLiteral("Switching to %1…"), QStringLiteral("%1 kalitesine geçiliyor…"))
        .arg(qualityLabel(*l, *_switchingQuality));
}

QCoro::Task<> PlayerScreen::_applyQuality(int index)
{
    QPointer<PlayerScreen> self(this);
    const ChannelPtr channel = _channel;
    if (!channel || index < 0 || index >= channel->variants.size())
        co_return;
    const std::optional<QString> url = _liveUrl(index);
    if (!url)
        co_return;
    const QString label = channel->variants.at(index).label;
    // Kept even when the switch fails: the next start tries it again.
    if (UserStore *store = AppState::instance().userStore(); store && ownAccount(_profileId))
        store->setPreferredQuality(channel->key, label);
    // Taken before the wait, so a channel change during the switch can be told apart afterwards.
    const int gen = _channelGen;
    _switchingQuality = label;
    _notify();
    bool ok = false;
    try {
        ok = co_await dp->switchTo(*url);
    } catch (const PlayerError &) {
        ok = false;
    }
    // The screen may be destroyed during the wait, so self is tested before any member is read. A
    // screen that is merely leaving still gets its switching line cleared below.
    if (!self || _disposed)
        co_return;
    _switchingQuality.reset();
    _notify();
    if (_gone() || gen != _channelGen)
        co_return;
    if (ok) {
        // Set only after success; until then _variant names the old stream, which the failure path
        // below reopens.
        _variant = index;
        _recovered();
        co_return;
    }
    emit errorToastRequested(L10n::active()->pick(QStringLiteral("This quality can't be opened right now"),
                                                  QStringLiteral("Bu kalite şu an açılamadı")));
    // A sequential attempt closes the old stream first: open it again.
    const std::optional<QString> current = _liveUrl(_variant);
    MpvPlayer *player = _activePlayer();
    // Reopens only if the old stream is no longer there: no player, playback completed, or another
    // URL in the active slot. Otherwise the old picture just continues.
    if (current && (!player || player->completed() || dp->active()->url != *current)) {
        _started = false;
        _openAfresh(*current);
    }
}

} // namespace zelvo
