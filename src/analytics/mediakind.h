#pragma once

#include <QString>

namespace zelvo {

// What a player plays, as usage statistics name it.
enum class MediaKind { live, vod, local };

// The value name, which is also the wire value.
QString wireValue(MediaKind kind);

} // namespace zelvo
