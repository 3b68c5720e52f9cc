#pragma once

#include <QString>
#include <QStringList>

#include <optional>

namespace zelvo {

// What a folder or file name says about its title.
struct PosterName {
    bool episode = false;      // the name carries an episode marker (S01E02, 1x02)
    bool seasonFolder = false; // a folder named for a season ("Season 1", "S02", "2. Sezon")
    QString name;              // the cleaned title
    std::optional<int> year;
    bool operator==(const PosterName &) const = default;
};

// The title and year of a server entry's name: the video extension, a
// leading list number, dots and underscores go; an episode marker cuts the
// name there (and means no year); otherwise the last plausible year (not
// at the very start, at most next year) cuts it.
PosterName posterNameOf(const QString &name, bool isFolder);

// The title without bracketed parts, edition words, "Episode <n>" and a
// trailing part number 1; empty when nothing was removed.
QString plainPosterTitle(const QString &title);

// Folded to lower-case ASCII letters and digits separated by single spaces.
QString _norm(const QString &text);
// Up to three such spellings of a title, in order, without repeats: as it
// is, with "&" read as "and", and without "episode <n>".
QStringList _forms(const QString &text);
// 1 - Levenshtein distance / longer length over UTF-16 units; 1 for equal
// texts, 0 when either is empty. Both sides are cut to
// kSimilarityCap units first: the distance is quadratic, and a title a
// server sends may be any size.
double _similarity(const QString &a, const QString &b);
inline constexpr qsizetype kSimilarityCap = 256;
// The uncut edit distance (the benchmark's reference).
int _levenshtein(QStringView a, QStringView b);

} // namespace zelvo
