#pragma once

#include <QStringList>

namespace zelvo::tool {

// "sub-match": the score of each subtitle name against a video name, the
// best one for the given languages and the short list.
int runSubMatch(const QStringList &args);
// "sub-decode": a subtitle file's text as the player reads it.
int runSubDecode(const QStringList &args);

} // namespace zelvo::tool
