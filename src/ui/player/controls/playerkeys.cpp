#include "ui/player/controls/playerkeys.h"

#include "player/screens/keytable.h"

namespace zelvo {

// Named apart: the files of the folder compile together.
namespace playerkeyrules {

using Rows = KeyRows<PlayerKeyContext, PlayerKeyActions>;
using Actions = PlayerKeyActions;
using Context = const PlayerKeyContext &;

bool listOpen(Context c) { return c.listOpen; }
bool nextUpShown(Context c) { return c.nextUpShown; }
bool onDemand(Context c) { return !c.live; }
bool live(Context c) { return c.live; }
bool episodeSpot(Context c) { return !c.live && c.episodeSpot; }

// First match wins. A press acts and a held key is swallowed unless a row
// says otherwise: held, the skips and the volume repeat, the toggles go on
// to the window.
const std::vector<Rows::Rule> &rules()
{
    static const std::vector<Rows::Rule> table{
        // The open list takes Escape, and C outside its search field; every
        // other key goes on to the list.
        {.keys = {Qt::Key_Escape}, .when = listOpen, .action = [](Context, Actions &a, const KeyPress &) {
             a.closeList();
         }},
        {.keys = {Qt::Key_C},
         .when = [](Context c) { return c.listOpen && !c.editing; },
         .action = [](Context, Actions &a, const KeyPress &) { a.closeList(); }},
        {.keys = {}, .when = listOpen, .press = KeyAnswer::pass, .repeat = KeyAnswer::pass},
        {.keys = {Qt::Key_Return, Qt::Key_Enter},
         .when = nextUpShown,
         .action = [](Context, Actions &a, const KeyPress &) { a.playNext(); }},
        {.keys = {Qt::Key_Escape}, .when = nextUpShown, .action = [](Context, Actions &a, const KeyPress &) {
             a.dismissNextUp();
         }},
        {.keys = {Qt::Key_C}, .action = [](Context, Actions &a, const KeyPress &) { a.openList(); }},
        // On demand: skips, episodes and the volume.
        Rows::skip<-1>({Qt::Key_Left, Qt::Key_J}, onDemand),
        Rows::skip<1>({Qt::Key_Right, Qt::Key_L}, onDemand),
        {.keys = {Qt::Key_N, Qt::Key_MediaNext},
         .when = episodeSpot,
         .action = [](Context, Actions &a, const KeyPress &) { a.goEpisode(1); }},
        {.keys = {Qt::Key_P, Qt::Key_MediaPrevious},
         .when = episodeSpot,
         .action = [](Context, Actions &a, const KeyPress &) { a.goEpisode(-1); }},
        Rows::volume<5>(Qt::Key_Up, onDemand),
        Rows::volume<-5>(Qt::Key_Down, onDemand),
        // Live: zapping; the sideways arrows do nothing.
        {.keys = {Qt::Key_Up, Qt::Key_PageUp, Qt::Key_ChannelUp},
         .when = live,
         .action = [](Context, Actions &a, const KeyPress &) { a.zap(-1); }},
        {.keys = {Qt::Key_Down, Qt::Key_PageDown, Qt::Key_ChannelDown},
         .when = live,
         .action = [](Context, Actions &a, const KeyPress &) { a.zap(1); }},
        {.keys = {Qt::Key_Left, Qt::Key_Right}, .when = live},
        Rows::pressShowingControls<&Actions::playPause>(Rows::playPauseKeys()),
        Rows::press<&Actions::toggleMute>({Qt::Key_M}),
        Rows::press<&Actions::toggleFullscreen>({Qt::Key_F}),
        Rows::press<&Actions::cycleAspect>({Qt::Key_A}),
        Rows::escape(),
    };
    return table;
}

} // namespace playerkeyrules

bool playerKey(const PlayerKeyContext &context, PlayerKeyActions &actions, int key, Qt::KeyboardModifiers modifiers,
               bool repeat)
{
    // BackSpace outside a text field is the desktop's other back key: it
    // does all that Escape does.
    const int asKey = key == Qt::Key_Backspace && !context.editing ? int(Qt::Key_Escape) : key;
    return runKeyTable(playerkeyrules::rules(), context, actions, KeyPress{asKey, modifiers, repeat});
}

} // namespace zelvo
