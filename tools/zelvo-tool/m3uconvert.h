#pragma once

#include <QStringList>

namespace zelvo::tool {

// zelvo-tool m3u-convert PLAYLIST_FILE OUTDIR: parses a local playlist and
// converts it as an M3U account's download does, leaving the six list
// files and "m3u_index.json" in OUTDIR and printing each file's size.
// Exit 1 when the file is no playlist or cannot be converted, 2 on wrong
// arguments.
int runM3uConvert(const QStringList &args);

} // namespace zelvo::tool
