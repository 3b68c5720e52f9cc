#pragma once

#include <QStringList>

namespace zelvo::tool {

// "credits": where the end credits start and the up-next card is due for a
// title of the given length with the chapters of a libmpv "chapter-list".
int runCredits(const QStringList &args);

} // namespace zelvo::tool
