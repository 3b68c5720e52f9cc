#pragma once

#include <QStringList>

namespace zelvo::tool {

// "redact": copies standard input to standard output line by line, each
// line passed through redactUrls, so logs can be shared without secrets.
int runRedact(const QStringList &args);

} // namespace zelvo::tool
