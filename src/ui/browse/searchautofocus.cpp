/*
 * Grants the focus once per run, using up the chance only when every condition holds.
 */
#include "ui/browse/searchautofocus.h"

namespace zelvo {

bool SearchAutofocus::claim(bool focusSetting, bool hasList, int tab, bool routeCurrent, bool textFocused)
{
    if (_done || !focusSetting || !hasList || tab != 0 || !routeCurrent || textFocused)
        return false;
    _done = true;
    return true;
}

} // namespace zelvo
