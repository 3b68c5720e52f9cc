#pragma once

#include <QString>

namespace zelvo {

enum class LogLevel { debug, info, warning };

// Debug output "[ZELVO][<tag>] <text>". The text passes through redactUrls
// first, so callers may log URLs and server answers as they are.
void zlog(const char *tag, const QString &text, LogLevel level = LogLevel::debug);

// Makes every message of the process pass redactUrls before the handler in
// place sees it: Qt's own (a failed image load names its URL) and those of
// libraries logging through Qt. Installing it again does nothing.
void installRedactingMessageHandler();

} // namespace zelvo
