#pragma once

#include <QList>
#include <QString>
#include <QStringList>

#include <chrono>
#include <optional>

namespace zelvo {

// When the up-next card of an on-demand title is due: at the start of a
// chapter that names the end credits, else 10 s before the end. Needs only
// Qt Core (the diagnostic tool builds it in).

using MediaTime = std::chrono::microseconds;

// One chapter of the playing media; an empty title when the source gives none.
struct MediaChapter {
    QString title;
    MediaTime start{0};
    bool operator==(const MediaChapter &) const = default;
};

// A chapter time in seconds on the media's time line, to the microsecond
// (halves away from zero); none for NaN, negative or out-of-range times.
std::optional<MediaTime> chapterStart(double seconds);

// libmpv's "chapter-list" as text: the chapters in list order, skipping
// entries without a usable time; none when the text is not a JSON list
// (an empty text is an empty list).
std::optional<QList<MediaChapter>> parseMpvChapterList(const QString &text);

// The words a chapter title or keyword is compared by: lower case, accents
// folded, letters and digits split apart ("ED2" gives "ed", "2"), split at
// everything else.
QStringList creditsWords(const QString &text);

// True when a chapter title names the end credits (and no opening, mid or
// post-credits part).
bool isCreditsTitle(const QString &title);

// The start of the end-credits chapter: the earliest one after 0, at least
// 20 s before the end, in the last quarter or the last 15 minutes.
std::optional<MediaTime> creditsStart(const QList<MediaChapter> &chapters, MediaTime duration);

// None for titles of 20 s or less; else creditsStart or the end minus 10 s.
std::optional<MediaTime> upNextTrigger(MediaTime duration, const QList<MediaChapter> &chapters);

} // namespace zelvo
