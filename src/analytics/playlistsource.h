#pragma once

#include "data/profile.h"

#include <QString>

namespace zelvo {

// How an account's lists reach the device, as usage statistics name it.
enum class PlaylistSource { m3uUrl, m3uFile, xtream };

// "m3u_url", "m3u_file" or "xtream".
QString wireValue(PlaylistSource source);

// xtream for an Xtream-style account; for an M3U account m3uFile when its
// playlist link has the scheme "file", else m3uUrl.
PlaylistSource playlistSourceOf(const Profile &profile);

} // namespace zelvo
