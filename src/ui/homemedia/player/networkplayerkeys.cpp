#include "ui/homemedia/player/networkplayerkeys.h"

#include "player/screens/keytable.h"

namespace zelvo {

// Named apart: the files of the folder compile together.
namespace networkkeyrules {

using Rows = KeyRows<NetworkKeyContext, NetworkKeyActions>;
using Actions = NetworkKeyActions;
using Context = const NetworkKeyContext &;

bool panelOpen(Context c) { return c.panelOpen; }
bool endCardShown(Context c) { return c.endCardShown; }

// First match wins. Held, the skips and the volume repeat; any other held
// key goes on to the window, but a held Escape stays here.
const std::vector<Rows::Rule> &rules()
{
    static const std::vector<Rows::Rule> table{
        // The open panel takes Escape and C; every other key goes on to it.
        {.keys = {Qt::Key_Escape, Qt::Key_C},
         .when = panelOpen,
         .action = [](Context, Actions &a, const KeyPress &) { a.closePanel(); }},
        {.keys = {}, .when = panelOpen, .press = KeyAnswer::pass, .repeat = KeyAnswer::pass},
        {.keys = {Qt::Key_Return, Qt::Key_Enter},
         .when = endCardShown,
         .action = [](Context, Actions &a, const KeyPress &) { a.playNextNow(); }},
        {.keys = {Qt::Key_Escape}, .when = endCardShown, .action = [](Context, Actions &a, const KeyPress &) {
             a.dismissNextUp();
         }},
        Rows::skip<-1>({Qt::Key_Left, Qt::Key_J}),
        Rows::skip<1>({Qt::Key_Right, Qt::Key_L}),
        Rows::volume<5>(Qt::Key_Up),
        Rows::volume<-5>(Qt::Key_Down),
        Rows::pressShowingControls<&Actions::togglePlay>(Rows::playPauseKeys()),
        Rows::pressShowingControls<&Actions::nextFile>({Qt::Key_MediaNext}),
        Rows::pressShowingControls<&Actions::previousFile>({Qt::Key_MediaPrevious}),
        Rows::press<&Actions::toggleMute>({Qt::Key_M}),
        Rows::press<&Actions::toggleFullscreen>({Qt::Key_F}),
        Rows::press<&Actions::openPanel>({Qt::Key_C}),
        Rows::press<&Actions::cycleAspect>({Qt::Key_A}),
        Rows::escape(),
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
