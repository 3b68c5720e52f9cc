/*
 * Reports the options of one multiview tile to the page as a map and carries out play, skip,
 * aspect and speed requests on it. A request acts on the media player in the tile's active slot,
 * which is looked up on each call because a switch can replace it. Choices that outlast a player
 * are kept in the tile, and _follow connects them to the present one. Indices run from 0 to 3,
 * whatever number of tiles is shown.
 */
#include "ui/multiview/multiviewscreen.h"

#include "data/settings/playershortcuts.h"
#include "data/settings/settingsstore.h"
#include "player/mpv/mpvseek.h"
#include "state/appstate.h"
#include "ui/kit/l10n.h"

#include <QPointer>

#include <algorithm>

namespace zelvo {

namespace {

// Falls back to 5 seconds while there are no settings.
int skipSeconds()
{
    AppState &state = AppState::instance();
    return state.hasSettings() ? state.settings().playerShortcuts().singleSkipSeconds() : 5;
}

} // namespace

QVariantMap MultiviewScreen::tileOptions(int index) const
{
    if (index < 0 || index > 3)
        return {};
    const MultiviewTile &t = _tiles[index];
    MpvPlayer *m = t.media();
    if (!m || !t.item)
        return {};
    // A subtitle file's code page is guessed by the interface language.
    t.subs->setLanguageCode(L10n::active()->localeName());
    // The delay and session entries are bare pointers to objects the tile goes on owning, so the
    // page must not use them once the tile has dropped them.
    return QVariantMap{
        {QStringLiteral("index"), index},
        {QStringLiteral("name"), t.name},
        {QStringLiteral("onDemand"), !t.live()},
        {QStringLiteral("playing"), m->playing()},
        {QStringLiteral("skip"), skipSeconds()},
        {QStringLiteral("player"), QVariant::fromValue<QObject *>(m)},
        {QStringLiteral("delay"), QVariant::fromValue<QObject *>(t.audioDelay.get())},
        {QStringLiteral("session"), QVariant::fromValue<QObject *>(t.subs.get())},
        {QStringLiteral("aspect"), int(t.aspect)},
        // Live tiles get no speed choice.
        {QStringLiteral("speed"), t.live() ? -1.0 : t.speed.rate()},
    };
}

QObject *MultiviewScreen::tilePlayer(int index) const
{
    return index >= 0 && index <= 3 ? _tiles[index].media() : nullptr;
}

bool MultiviewScreen::tileOption(int index, const QString &word)
{
    if (index < 0 || index > 3 || _gone())
        return false;
    MultiviewTile &t = _tiles[index];
    MpvPlayer *m = t.media();
    if (!m)
        return false;
    if (word == u"play") {
        // Setting pause to the current playing state toggles it: a playing tile gets true, a
        // paused one false.
        m->setProperty(QStringLiteral("pause"), m->playing());
        return true;
    }
    if (word != u"back" && word != u"fwd")
        return false;
    const double step = skipSeconds() * (word == u"back" ? -1.0 : 1.0);
    // An unknown position or duration is passed as 0, and skipTarget reads duration 0 as having no
    // upper limit.
    mpvSeek(QPointer<MpvPlayer>(m), skipTarget(m->position().value_or(0), step, m->duration().value_or(0)),
            SeekMode::exact);
    return true;
}

// With a step of -10, position 4 gives 0. With +10, position 95 gives 100 if the duration is 100,
// but 105 if it is 0.
double MultiviewScreen::skipTarget(double position, double step, double duration)
{
    const double target = std::max(0.0, position + step);
    return duration > 0 ? std::min(target, duration) : target;
}

void MultiviewScreen::setTileAspect(int index, int aspect)
{
    if (index < 0 || index > 3 || aspect < 0 || aspect >= VideoAspectFit::all().size())
        return;
    MultiviewTile &t = _tiles[index];
    t.aspect = VideoAspect(aspect);
    t.aspectOn = nullptr;
    _follow();
    emit changed();
}

void MultiviewScreen::setTileSpeed(int index, double rate)
{
    if (index < 0 || index > 3 || rate <= 0)
        return;
    MultiviewTile &t = _tiles[index];
    if (t.live())
        return;
    t.speed.set(t.media(), rate);
}

// The tile's delays, rate and aspect go to whichever player is its active
// one now: after a switch or a Try again that is a new libmpv instance.
void MultiviewScreen::_follow()
{
    for (MultiviewTile &t : _tiles) {
        MpvPlayer *m = t.media();
        if (!m)
            continue;
        t.subs->follow(m);
        t.audioDelay->follow(m);
        t.speed.follow(m);
        // aspectOn remembers the player served last, so repeated calls don't apply the aspect to
        // the same player again.
        if (t.aspectOn != m) {
            t.aspectOn = m;
            if (t.aspect != VideoAspect::fit)
                VideoAspectFit::apply(QPointer<MpvPlayer>(m), t.aspect);
        }
    }
}

} // namespace zelvo
