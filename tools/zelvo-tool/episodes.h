#pragma once

#include <QStringList>

namespace zelvo::tool {

// "episodes": the series page's episode loading run on the JSON of a
// get_series_info answer; one line per episode in display order.
int runEpisodes(const QStringList &args);

} // namespace zelvo::tool
