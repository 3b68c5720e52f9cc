/*
 * Turns a key press in the player into a call on PlayerKeyActions by way of one ordered table.
 * playerKey wraps the key, its modifiers and the repeat flag in a KeyPress and runs the table
 * against the context; a rule's condition decides whether it applies and its action does the work.
 * The order carries meaning: rules for the open list stand before those for the up-next card, and
 * the general keys come last. The table keeps no player state, so whatever a rule has to know must
 * be in the context.
 */
#include "ui/player/playerkeys.h"

#include "player/keytable.h"

namespace zelvo {

// Named apart: the files of the folder compile together.
namespace playerkeyrules {

using Rule = KeyRule<PlayerKeyContext, PlayerKeyActions>;
using Context = const PlayerKeyContext &;
using Actions = PlayerKeyActions &;
using Press = const KeyPress &;

bool listOpen(Context c) { return c.listOpen; }
bool nextUpShown(Context c) { return c.nextUpShown; }
bool onDemand(Context c) { return !c.live; }
bool live(Context c) { return c.live; }
// Tests live as well as the spot, so the episode rules stay out of a live channel even if the spot
// flag is set.
bool episodeSpot(Context c) { return !c.live && c.episodeSpot; }

void seekBack(Context c, Actions a, Press p)
{
    // The same skip value as in seekAhead with its sign turned, so equal presses move equally far
    // both ways.
    a.seekBy(-p.skip(c.singleSkipSeconds, c.doubleSkipSeconds));
    a.showControls();
}

void seekAhead(Context c, Actions a, Press p)
{
    a.seekBy(p.skip(c.singleSkipSeconds, c.doubleSkipSeconds));
    a.showControls();
}

// First match wins. Held keys repeat the seeks and the volume; the toggles
// go on to the window when held.
const std::vector<Rule> &rules()
{
    // Built on the first call and shared from then on. The lambdas capture nothing and receive
    // context and actions as arguments, so the table is not tied to one screen.
    static const std::vector<Rule> table{
        // The open list takes Escape, and C outside its search field; every
        // other key goes on to the list.
        {.keys = {Qt::Key_Escape}, .when = listOpen, .action = [](Context, Actions a, Press) { a.closeList(); }},
        {.keys = {Qt::Key_C},
         .when = [](Context c) { return c.listOpen && !c.editing; },
         .action = [](Context, Actions a, Press) { a.closeList(); }},
        {.keys = {}, .when = listOpen, .press = KeyAnswer::pass, .repeat = KeyAnswer::pass},
        {.keys = {Qt::Key_Return, Qt::Key_Enter},
         .when = nextUpShown,
         .action = [](Context, Actions a, Press) { a.playNext(); }},
        {.keys = {Qt::Key_Escape}, .when = nextUpShown, .action = [](Context, Actions a, Press) { a.dismissNextUp(); }},
        {.keys = {Qt::Key_C}, .action = [](Context, Actions a, Press) { a.openList(); }},
        // On demand: skips, episodes and the volume.
        {.keys = {Qt::Key_Left, Qt::Key_J}, .when = onDemand, .action = seekBack, .repeat = KeyAnswer::act},
        {.keys = {Qt::Key_Right, Qt::Key_L}, .when = onDemand, .action = seekAhead, .repeat = KeyAnswer::act},
        {.keys = {Qt::Key_N, Qt::Key_MediaNext},
         .when = episodeSpot,
         .action = [](Context, Actions a, Press) { a.goEpisode(1); }},
        {.keys = {Qt::Key_P, Qt::Key_MediaPrevious},
         .when = episodeSpot,
         .action = [](Context, Actions a, Press) { a.goEpisode(-1); }},
        {.keys = {Qt::Key_Up},
         .when = onDemand,
         .action = [](Context, Actions a, Press) { a.nudgeVolume(5); },
         .repeat = KeyAnswer::act},
        {.keys = {Qt::Key_Down},
         .when = onDemand,
         .action = [](Context, Actions a, Press) { a.nudgeVolume(-5); },
         .repeat = KeyAnswer::act},
        // Live: zapping; the sideways arrows do nothing.
        {.keys = {Qt::Key_Up, Qt::Key_PageUp, Qt::Key_ChannelUp},
         .when = live,
         .action = [](Context, Actions a, Press) { a.zap(-1); }},
        {.keys = {Qt::Key_Down, Qt::Key_PageDown, Qt::Key_ChannelDown},
         .when = live,
         .action = [](Context, Actions a, Press) { a.zap(1); }},
        {.keys = {Qt::Key_Left, Qt::Key_Right}, .when = live},
        {.keys = {Qt::Key_Space, Qt::Key_K, Qt::Key_MediaTogglePlayPause, Qt::Key_MediaPlay, Qt::Key_MediaPause},
         .action = [](Context, Actions a, Press) {
             // Held repeats are passed on, because acting on them would flip between pause and
             // play.
             a.playPause();
             a.showControls();
         },
         .repeat = KeyAnswer::pass},
        {.keys = {Qt::Key_M}, .action = [](Context, Actions a, Press) { a.toggleMute(); }, .repeat = KeyAnswer::pass},
        {.keys = {Qt::Key_F},
         .action = [](Context, Actions a, Press) { a.toggleFullscreen(); },
         .repeat = KeyAnswer::pass},
        {.keys = {Qt::Key_A}, .action = [](Context, Actions a, Press) { a.cycleAspect(); }, .repeat = KeyAnswer::pass},
        {.keys = {Qt::Key_Escape},
         .action = [](Context c, Actions a, Press) {
             // Escape gets here only with the list closed and no up-next card, whose rules stand
             // earlier. In full screen the first press leaves it and the next one goes back.
             if (c.windowFullscreen)
                 a.leaveFullscreen();
             else
                 a.back();
         }},
    };
    return table;
}

} // namespace playerkeyrules

// With the list open, Space stops at the rule without keys and is passed on; with it closed, it
// falls through to play and pause. Left on a live channel stops at a rule that has no action.
bool playerKey(const PlayerKeyContext &context, PlayerKeyActions &actions, int key, Qt::KeyboardModifiers modifiers,
               bool repeat)
{
    return runKeyTable(playerkeyrules::rules(), context, actions, KeyPress{key, modifiers, repeat});
}

} // namespace zelvo
