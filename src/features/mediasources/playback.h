#pragma once

#include <QString>
#include <optional>

namespace zelvo {

// How the player gets one file: a URL it opens, or the answer that the file
// must be downloaded first. Exactly one holds.
struct Playback {
    std::optional<QString> url;
    bool needsDownload = false;

    static Playback of(QString url) { return Playback {std::move(url), false}; }
    static Playback download() { return Playback {std::nullopt, true}; }
    bool operator==(const Playback &) const = default;
};

} // namespace zelvo
