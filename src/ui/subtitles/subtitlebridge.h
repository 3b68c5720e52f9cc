#pragma once

namespace zelvo {

// The internet subtitle pages where the player and the settings page ask
// for them: the player's online search, the settings' subtitle services.
void installSubtitlePages();

} // namespace zelvo
