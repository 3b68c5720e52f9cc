#pragma once

#include <QByteArray>
#include <QCoroTask>
#include <QList>
#include <QString>

namespace zelvo {

struct ZipEntry {
    QString name; // the path inside the archive
    QByteArray bytes;
};

// The subtitle entries (srt, ass, ssa, vtt, sub, smi; none under
// "__MACOSX") of a ZIP archive in archive order, walked through its local
// headers only, the first kMaxZipEntries of them. Stored data is taken as
// it is, method 8 raw-inflated; an entry that does not inflate, or
// inflates past 16 MiB (or past 64 MiB for the archive), is left out.
// Throws std::runtime_error when a name runs past the end.
QList<ZipEntry> unzipSubtitles(const QByteArray &bytes);
// The same on a worker thread: a hostile archive is seconds of work.
QCoro::Task<QList<ZipEntry>> unzipSubtitlesAside(QByteArray bytes);

inline constexpr qint64 kMaxZipEntry = 16 * 1024 * 1024;
inline constexpr qint64 kMaxZipTotal = 64 * 1024 * 1024;
inline constexpr qsizetype kMaxZipEntries = 300;

} // namespace zelvo
