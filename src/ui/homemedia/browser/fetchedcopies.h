#pragma once

#include <QString>

#include <optional>

namespace zelvo {

// The folder the files that cannot be streamed are copied into before they
// play: "<the application's cache folder>/zelvoiptv_net", private to the
// user (0700), one folder per copy.
class FetchedCopies {
public:
    // The root's path; nothing is created.
    static QString root();
    // Creates the root 0700 when it is missing. Refuses (answers why) a
    // root that is a symbolic link, no folder, or owned by another user:
    // someone else could read or plant what goes in there.
    static std::optional<QString> prepareRoot(const QString &root);
    // Deletes the root's children except the one holding `keep` (a path;
    // backslashes count as slashes) and answers how many went. Links are
    // removed as links, never followed. Never fails: errors count as kept.
    static int pruneFetched(const QString &root, const std::optional<QString> &keep = std::nullopt);
};

} // namespace zelvo
