#pragma once

#include <QString>

namespace zelvo {

enum class LogLevel { debug, info, warning };

// Debug output "[ZELVO][<tag>] <text>". The text passes through redactUrls
// first, so callers may log URLs and server answers as they are.
void zlog(const char *tag, const QString &text, LogLevel level = LogLevel::debug);

} // namespace zelvo
