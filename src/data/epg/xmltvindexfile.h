#pragma once

#include <QString>

namespace zelvo {

class XmltvScanner;

// The guide index file of an account, "epg_index.json": {"v": 1, "at"
// (written, epoch ms), "src" (the guide address), "key" (the guide key it
// was made for), "ch" (channel id to [start, stop, title] arrays sorted by
// start), "alias" (name key to channel id)}, in that order.
inline constexpr const char *xmltvIndexFileName = "epg_index.json";

// Writes the closed scanner's programmes under a temporary name beside path
// (owner-only) and replaces path with it in one step, so that readers see the old index or
// the new one. Answers the number of programmes written; throws
// std::runtime_error when writing or renaming fails (the old index stays).
qint64 writeXmltvIndex(const XmltvScanner &scanner, const QString &path, qint64 key, const QString &url);

} // namespace zelvo
