#pragma once

#include <QString>

namespace zelvo {

// PBKDF2 (RFC 8018) with HMAC-SHA256 over the UTF-8 bytes of password and
// salt text, one 32-byte block, as 64 lower-case hex digits. CPU-bound: run
// it in a background worker. rounds below 1 count as 1.
QString pbkdf2Hex(const QString &password, const QString &salt, int rounds);

// Whether two texts are equal, in time that does not depend on where they
// first differ (only on their lengths).
bool constantTimeEquals(const QString &a, const QString &b);

} // namespace zelvo
