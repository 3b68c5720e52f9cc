#pragma once

#include "data/m3u/m3uentry.h"

#include <QString>
#include <QStringView>
#include <optional>

namespace zelvo {

// What a playlist entry becomes in the server-shaped lists.
enum class M3uKind { live, movie, episode };

struct M3uClass {
    M3uKind kind = M3uKind::live;
    // The stream id read from an Xtream-style URL path.
    std::optional<qint64> xtreamId;
};

struct EpisodeMarker {
    int season = 1;
    int episode = 0;
    QString showTitle; // the name before the marker; may be empty
};

// 64-bit FNV-1a over the UTF-16 code units (each unit mixed in whole), cut
// to 53 bits so that it survives a trip through a JSON number; never 0.
// Ids of M3U items come from it, so an entry keeps its id, and with it its
// item key, when the playlist is downloaded again.
qint64 stableId(QStringView text);

// The season, episode and show title of an episode name, or none.
std::optional<EpisodeMarker> episodeOf(QStringView name);

// The parts of an entry URL the classification looks at. A URL that does
// not parse has empty parts.
struct M3uUrlParts {
    QString scheme; // lower case
    QString host;
    QString path;
};
M3uUrlParts m3uUrlParts(const QString &url);

// The lower-cased text after the last "." of the path's last segment;
// empty without one or when the "." ends the segment.
QString _extension(QStringView path);
bool isVideoExtension(QStringView extension);

// episode when the name carries an episode marker, else movie.
M3uKind _vodKind(const M3uEntry &entry);
// The classification the entry's own URL, type, duration and extension
// make sure of; none when they leave it open.
std::optional<M3uClass> _sureClass(const M3uEntry &entry, const M3uUrlParts &url);
// The classification of an entry _sureClass left open. groupVote is the
// vote of its trimmed group title (more on-demand entries: above 0),
// foldedGroup its group title folded for search.
M3uClass _groupClass(const M3uEntry &entry, int groupVote, const QString &foldedGroup);

} // namespace zelvo
