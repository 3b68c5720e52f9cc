#pragma once

#include <QStringList>

namespace zelvo::tool {

// "sub-hash": the OpenSubtitles movie hash of a local file or an http(s)
// URL, or "none".
int runSubHash(const QStringList &args);
// "sub-query": the subtitle query made from a file name, one field a line.
int runSubQuery(const QStringList &args);

} // namespace zelvo::tool
