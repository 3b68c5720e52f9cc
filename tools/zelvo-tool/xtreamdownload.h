#pragma once

#include <QStringList>
#include <cstdio>

namespace zelvo::tool {

// zelvo-tool xtream-download BASE USER PASSWORD DIR: signs in to an
// Xtream-style server and fills DIR as a refresh of such an account does
// ("account.json", then the six lists), printing the account information
// and the size of each list file.
int runXtreamDownload(const QStringList &args);
// The same, writing to the given streams.
int runXtreamDownload(const QStringList &args, std::FILE *out, std::FILE *err);

} // namespace zelvo::tool
