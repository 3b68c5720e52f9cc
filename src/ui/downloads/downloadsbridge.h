#pragma once

namespace zelvo {

// The settings page's "Download Location" row: the stored default comes
// from the download manager, and the row opens this area's destination
// sheet in its default mode (the settings layer lies below this one).
void installDownloadsSettingsBridge();

} // namespace zelvo
