#pragma once

#include "data/langinfo.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <QVariantList>

#include <optional>

namespace zelvo {

// Which files beside a video are its subtitles, how well their names match
// it, and which player tracks the language preferences ask for. Names are
// file names or paths with "/" between their parts.

// srt, ass, ssa, vtt, sub, smi (and txt when asked for), any letter case.
bool isSubtitleFile(const QString &name, bool txt = false);
// The two-letter language the name ends in ("Movie.tr.srt", "Movie.turkish.srt").
std::optional<QString> subtitleFileLang(const QString &name);
// 100 same name (trailing language and tag words aside), 80 same episode,
// 60 one name begins with the other (4 characters or more), else 0.
int subtitleMatchScore(const QString &video, const QString &subtitle);
// The best matching subtitle among the names, ties broken by the order of
// the wanted languages, then the shorter name, then the earlier one.
std::optional<QString> bestSubtitleFor(const QString &video, const QStringList &names,
                                       const QStringList &languages);
// The best one first, then the others scoring 80 or more, at most 5.
QStringList subtitlesFor(const QString &video, const QStringList &names, const QStringList &languages);
// Best first; equal scores keep their order, those scoring 0 come last.
QStringList rankSubtitles(const QString &video, const QStringList &names);

// One audio or subtitle track as the player reports it; "auto" and "no"
// are the automatic choice and no track.
struct PlayerTrack {
    QString id;
    QString title;
    std::optional<QString> language;
    bool operator==(const PlayerTrack &) const = default;
};

struct PlayerTracks {
    QList<PlayerTrack> audio;
    QList<PlayerTrack> subtitles;
    // From libmpv's "track-list".
    static PlayerTracks fromTrackList(const QVariantList &trackList);
};

struct PreferredTracks {
    std::optional<PlayerTrack> audio;
    std::optional<PlayerTrack> subtitle;
};

// The first wanted audio track (the first not blocked when none is wanted)
// and the first required subtitle track; none leaves the choice alone.
PreferredTracks preferredTracks(const PlayerTracks &tracks, const LangPrefs &prefs);

} // namespace zelvo
