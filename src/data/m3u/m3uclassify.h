#pragma once

#include "data/m3u/m3ubatch.h"

#include <QString>
#include <QStringView>
#include <initializer_list>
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
// stableId of the pieces' concatenation, without making it.
qint64 stableId(std::initializer_list<QStringView> pieces);

// The season, episode and show title of an episode name, or none.
std::optional<EpisodeMarker> episodeOf(QStringView name);

// The parts of an entry URL the classification looks at, as LinkUrl
// normalises them. A URL that does not parse has empty parts. The views
// point into the URL or, when it needed normalising, into the parts' own
// copy: valid while the URL and the parts live.
struct M3uUrlParts {
    QStringView scheme; // lower case
    QStringView host;
    QStringView path;
    QString _storage[3];
};
M3uUrlParts m3uUrlParts(QStringView url);

// The lower-cased text after the last "." of the path's last segment;
// empty without one or when the "." ends the segment.
QString _extension(QStringView path);
bool isVideoExtension(QStringView extension);
// _extension without a copy when the extension is written in lower-case
// ASCII, as nearly all are; scratch holds it otherwise.
QStringView extensionView(QStringView path, QString &scratch);

// episode when the name carries an episode marker, else movie.
M3uKind _vodKind(const M3uRef &entry);
// The classification the entry's own URL, type, duration and extension
// make sure of; none when they leave it open.
std::optional<M3uClass> _sureClass(const M3uRef &entry, const M3uUrlParts &url);
// The classification of an entry _sureClass left open. groupVote is the
// vote of its trimmed group title (more on-demand entries: above 0),
// foldedGroup its group title folded for search.
M3uClass _groupClass(const M3uRef &entry, int groupVote, const QString &foldedGroup);

} // namespace zelvo
