#pragma once

#include <QString>
#include <optional>

namespace zelvo {

class SettingsStore;

// The user's background picture ("backdropImage") when it can be found:
// the stored path itself, or else a file of the same name in the present
// support folder (the stored path may name an earlier support folder).
// Only local files count; nothing when no settings, no stored path or no
// such file.
std::optional<QString> backdropImageFile(const SettingsStore *settings, const QString &supportDir);

// The same for the application's settings and support folder.
std::optional<QString> backdropImageFile();

} // namespace zelvo
