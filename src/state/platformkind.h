#pragma once

#include <QString>

namespace zelvo {

// The platform kind that television screens test. Only the television
// start-up sets it ("android-tv"); the desktop entry leaves the default,
// which is never "android-tv".
QString platformKind();
void setPlatformKind(const QString &kind);

} // namespace zelvo
