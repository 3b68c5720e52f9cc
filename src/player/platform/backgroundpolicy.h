#pragma once

#include <QString>
#include <QStringList>

#include <optional>
#include <utility>

namespace zelvo {

// What a player screen does to its playback when the application is
// hidden. The desktop player screen always applies `none`.
enum class HideAction { none };

// The picture-in-picture window's aspect ratio (width part, height part)
// for a video of that display size and rotation in degrees; 16:9 when the
// size is unknown.
std::pair<int, int> pipAspect(std::optional<int> width, std::optional<int> height, std::optional<int> rotation);

// True when an account's list of allowed output formats names none (blank
// entries do not count; an absent list names none).
bool pipHlsUnlisted(const std::optional<QStringList> &formats);

} // namespace zelvo
