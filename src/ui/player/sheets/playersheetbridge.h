#pragma once

namespace zelvo {

// The settings page's subtitle rows open the player's own sheets: the
// encoding picker and the subtitle style sheet (the settings layer lies
// below the player's and reaches them only through its hooks).
void installPlayerSheetBridge();

} // namespace zelvo
