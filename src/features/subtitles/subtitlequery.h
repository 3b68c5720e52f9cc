#pragma once

#include "features/subtitles/subtitletypes.h"

#include <QCoroTask>

#include <functional>

namespace zelvo {

// A query from a video's file name: title, then season and episode from an
// "S01E02" or "1x02" marker, else the year; fileName is the argument as it
// is, originalTitle and tmdbId stay empty.
SubtitleQuery queryFromFileName(const QString &fileName, const QStringList &languages,
                                const std::optional<QString> &movieHash);

// The title without a source prefix ("|TR|", "[HD]", "TR:"), bracketed
// years, quality and dubbing tags, dots and underscores.
QString cleanQueryTitle(const QString &text);

// The first year 1900-2099 standing between brackets, blanks or dots (or
// at an end); none otherwise.
std::optional<int> yearIn(const QString &text);

// Reads `length` bytes at `offset`; none or a throw is a failed read.
using HashBlockReader = std::function<QCoro::Task<std::optional<QByteArray>>(qint64 offset, qint64 length)>;

// The OpenSubtitles movie hash: the size plus the 64-bit little-endian
// words of the first and the last 64 KiB, as 16 lower-case hex digits.
// None below 128 KiB or on any failed or short read; never throws.
QCoro::Task<std::optional<QString>> openSubtitlesHash(qint64 size, HashBlockReader read);

// The hash of a local file (no "://") or of an http(s) URL (one HEAD for
// the size, two ranged GETs that must answer 206). A local file that
// cannot be measured or opened throws std::runtime_error; everything else
// gives none on failure, another scheme included.
QCoro::Task<std::optional<QString>> openSubtitlesHashOf(QString location);

} // namespace zelvo
