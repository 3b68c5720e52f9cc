#pragma once

#include <QStringList>

namespace zelvo::tool {

// ts-keyframes FILE: the byte offset of each keyframe packet of a transport
// stream, as the live relay's replay finds them.
int runTsKeyframes(const QStringList &args);

} // namespace zelvo::tool
