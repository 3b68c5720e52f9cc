#pragma once

#include <QStringList>

namespace zelvo::tool {

// "shortcuts FILE": reads the player shortcut settings from the JSON object
// in FILE the way the player does and prints what it read as one line of
// compact JSON; anything but a JSON object reads as the defaults.
int runShortcuts(const QStringList &args);

} // namespace zelvo::tool
