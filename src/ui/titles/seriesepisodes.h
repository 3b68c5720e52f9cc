#pragma once

#include "data/catalog/catalog.h"
#include "data/userstore/seriespointer.h"

#include <QJsonObject>
#include <QList>
#include <QString>
#include <QVariantMap>
#include <optional>
#include <utility>

namespace zelvo {

class AppLocalizations;
class UserStore;

// The episodes of one season, seasons in the order they first occur in
// the sorted episode list (so ascending).
using SeasonList = QList<std::pair<int, QList<Episode>>>;

// What the series page reads from a series information answer: the
// "info" block (empty when it is no object), every episode sorted, and
// the episodes grouped by season.
struct SeriesEpisodes {
    QJsonObject info;
    QList<Episode> episodes;
    SeasonList seasons;

    static SeriesEpisodes read(const QJsonObject &answer);
    QStringList ids() const;
    const QList<Episode> *season(int number) const;
};

// The season shown first: the pointer's when the series has it, else the
// first one, else none.
std::optional<int> initialSeason(const SeasonList &seasons, const std::optional<SeriesPointer> &pointer);

// Episode rows are 104 px high; a list opened at the row of index i shows
// three tenths of the row before it. Index 0 and none start at the top.
constexpr double kEpisodeRowHeight = 104;
double episodeScrollOffset(int index);
// Position of the episode in the season's list, -1 when absent.
int episodeIndex(const QList<Episode> *season, const QString &episodeId);

// One episode row as its view draws it: the title line, the metadata
// texts, the plot and the progress marks of the stored progress.
QVariantMap episodeTile(const AppLocalizations &l, const UserStore *store, const Episode &episode, bool current);

} // namespace zelvo
