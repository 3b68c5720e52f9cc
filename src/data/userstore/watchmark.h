#pragma once

#include <functional>
#include <optional>
#include <utility>

namespace zelvo {

struct CatalogItem;
class UserStore;

// The watched badge of a catalogue item. No mark: watched false, episodes
// none, finished false.
struct WatchMark {
    bool watched = false;
    // (watched, total) episodes, only for a partly watched series.
    std::optional<std::pair<int, int>> episodes;
    // A movie's progress is at its end, or every known episode is watched.
    bool finished = false;

    // Items that the adult rules hide from watch lists get no mark. The
    // rule lives with the adult lock in a higher layer, which installs it;
    // none hides nothing.
    static inline std::function<bool(const CatalogItem &)> hiddenFromWatched;

    static WatchMark of(const UserStore *store, const CatalogItem &item);

    bool operator==(const WatchMark &) const = default;
};

} // namespace zelvo
