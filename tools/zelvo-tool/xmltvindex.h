#pragma once

#include <QStringList>
#include <cstdio>

namespace zelvo::tool {

// zelvo-tool xmltv-index GUIDE_FILE_OR_URL ACCOUNT_DIR: indexes an XMLTV
// guide (a file, plain or gzip, or an http(s) address) for the channels of
// the M3U account folder's "m3u_index.json", writes the folder's
// "epg_index.json" and prints the channel and programme counts.
int runXmltvIndex(const QStringList &args);
// The same, writing to the given streams.
int runXmltvIndex(const QStringList &args, std::FILE *out, std::FILE *err);

} // namespace zelvo::tool
