/*
 * Turns key presses in the network player into actions through one ordered table.
 * networkPlayerKey() packs the key, modifiers and repeat flag into a KeyPress and runs the table
 * with the caller's context and actions. The context decides which rows apply, so one key can have
 * several meanings: rows for the open panel come first, then those for the end card, then the
 * general ones. The table keeps no playback state; what a row needs comes in with the context.
 */
#include "ui/homemedia/networkplayerkeys.h"

#include "player/keytable.h"

namespace zelvo {

// Named apart: the files of the folder compile together.
namespace networkkeyrules {

using Rule = KeyRule<NetworkKeyContext, NetworkKeyActions>;
using Context = const NetworkKeyContext &;
using Actions = NetworkKeyActions &;
using Press = const KeyPress &;

bool panelOpen(Context c) { return c.panelOpen; }
bool endCardShown(Context c) { return c.endCardShown; }

// First match wins. Held keys repeat the seeks and the volume; any other
// held key goes on to the window, but a held Escape stays here.
const std::vector<Rule> &rules()
{
    // The order carries meaning. The second panelOpen row has an empty key list and passes on what
    // Escape and C did not take, so no later row is reached while the panel is open. Escape stands
    // in three rows, and the unconditional one must stay below the endCardShown one, or the card
    // could no longer be dismissed with it.
    static const std::vector<Rule> table{
        // The open panel takes Escape and C; every other key goes on to it.
        {.keys = {Qt::Key_Escape, Qt::Key_C},
         .when = panelOpen,
         .action = [](Context, Actions a, Press) { a.closePanel(); }},
        {.keys = {}, .when = panelOpen, .press = KeyAnswer::pass, .repeat = KeyAnswer::pass},
        {.keys = {Qt::Key_Return, Qt::Key_Enter},
         .when = endCardShown,
         .action = [](Context, Actions a, Press) { a.playNextNow(); }},
        {.keys = {Qt::Key_Escape},
         .when = endCardShown,
         .action = [](Context, Actions a, Press) { a.dismissNextUp(); }},
        {.keys = {Qt::Key_Left, Qt::Key_J},
         .action =
             [](Context c, Actions a, Press p) {
                 // If skip() gives 10, this seeks by -10 and the row for Right and L by 10. A held
                 // key keeps seeking, as its repeat answer is act.
                 a.seekBy(-p.skip(c.singleSkipSeconds, c.doubleSkipSeconds));
                 a.showControls();
             },
         .repeat = KeyAnswer::act},
        {.keys = {Qt::Key_Right, Qt::Key_L},
         .action =
             [](Context c, Actions a, Press p) {
                 a.seekBy(p.skip(c.singleSkipSeconds, c.doubleSkipSeconds));
                 a.showControls();
             },
         .repeat = KeyAnswer::act},
        {.keys = {Qt::Key_Up}, .action = [](Context, Actions a, Press) { a.nudgeVolume(5); }, .repeat = KeyAnswer::act},
        {.keys = {Qt::Key_Down},
         .action = [](Context, Actions a, Press) { a.nudgeVolume(-5); },
         .repeat = KeyAnswer::act},
        {.keys = {Qt::Key_Space, Qt::Key_K, Qt::Key_MediaTogglePlayPause, Qt::Key_MediaPlay, Qt::Key_MediaPause},
         .action =
             [](Context, Actions a, Press) {
                 // Held keys pass in this row, since acting on each repeat would flip between
                 // playing and paused.
                 a.togglePlay();
                 a.showControls();
             },
         .repeat = KeyAnswer::pass},
        {.keys = {Qt::Key_MediaNext},
         .action =
             [](Context, Actions a, Press) {
                 a.nextFile();
                 a.showControls();
             },
         .repeat = KeyAnswer::pass},
        {.keys = {Qt::Key_MediaPrevious},
         .action =
             [](Context, Actions a, Press) {
                 a.previousFile();
                 a.showControls();
             },
         .repeat = KeyAnswer::pass},
        {.keys = {Qt::Key_M}, .action = [](Context, Actions a, Press) { a.toggleMute(); }, .repeat = KeyAnswer::pass},
        {.keys = {Qt::Key_F},
         .action = [](Context, Actions a, Press) { a.toggleFullscreen(); },
         .repeat = KeyAnswer::pass},
        {.keys = {Qt::Key_C}, .action = [](Context, Actions a, Press) { a.openPanel(); }, .repeat = KeyAnswer::pass},
        {.keys = {Qt::Key_A}, .action = [](Context, Actions a, Press) { a.cycleAspect(); }, .repeat = KeyAnswer::pass},
        {.keys = {Qt::Key_Escape},
         .action =
             [](Context c, Actions a, Press) {
                 // Escape works in steps: in fullscreen the first press only leaves it, and a
                 // later press, with windowFullscreen false, goes back.
                 if (c.windowFullscreen)
                     a.leaveFullscreen();
                 else
                     a.back();
             }},
    };
    return table;
}

} // namespace networkkeyrules

bool networkPlayerKey(const NetworkKeyContext &context, NetworkKeyActions &actions, int key,
                      Qt::KeyboardModifiers modifiers, bool repeat)
{
    return runKeyTable(networkkeyrules::rules(), context, actions, KeyPress{key, modifiers, repeat});
}

} // namespace zelvo
