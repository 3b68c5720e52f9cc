#pragma once

// A folder tree on disk that the poster store lists, as a browser lists a
// server: entries in name order, videos by their extension; each listed
// folder is recorded.
#include "features/posters/mediaposters.h"

#include <QDir>
#include <QFile>
#include <QStringList>
#include <QTemporaryDir>

namespace zelvo::test {

class PosterTree {
public:
    // Makes the files (and their folders); a path ending in "/" is a folder.
    void add(const QStringList &paths)
    {
        for (const QString &path : paths) {
            if (path.endsWith(u'/')) {
                QDir().mkpath(_dir.filePath(path));
                continue;
            }
            QDir().mkpath(QFileInfo(_dir.filePath(path)).absolutePath());
            QFile file(_dir.filePath(path));
            file.open(QIODevice::WriteOnly);
        }
    }
    QString path(const QString &relative) const { return QDir::cleanPath(_dir.filePath(relative)); }

    MediaPosters::Lister lister()
    {
        return [this](QString folder) -> QCoro::Task<QList<PosterEntry>> {
            listed.append(folder);
            QList<PosterEntry> out;
            const QFileInfoList infos =
                QDir(folder).entryInfoList(QDir::AllEntries | QDir::NoDotAndDotDot, QDir::Name | QDir::DirsLast);
            for (const QFileInfo &info : infos) {
                static const QStringList videos{"mkv", "mp4", "avi"};
                out.append(PosterEntry{info.absoluteFilePath(), info.fileName(), info.isDir(),
                                       !info.isDir() && videos.contains(info.suffix().toLower())});
            }
            co_return out;
        };
    }

    QStringList listed;

private:
    QTemporaryDir _dir;
};

} // namespace zelvo::test
