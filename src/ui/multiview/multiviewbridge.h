#pragma once

namespace zelvo {

// The settings page's multiview row: the real setup chooser and the name
// of the layout in force, in place of the page's stand-ins.
void installMultiviewSettingsBridge();

} // namespace zelvo
