/*
 * Keeps the cache folder for downloaded copies private and empties it. prepareRoot has to succeed
 * before anything is written below the root, and pruneFetched then removes old copies, sparing at
 * most the folder that holds one given file. The class stores nothing: what exists on disk is the
 * only state.
 */
#include "ui/homemedia/browser/fetchedcopies.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

#include <sys/stat.h>
#include <unistd.h>

namespace zelvo {

QString FetchedCopies::root()
{
    return QStandardPaths::writableLocation(QStandardPaths::CacheLocation) + QStringLiteral("/zelvoiptv_net");
}

std::optional<QString> FetchedCopies::prepareRoot(const QString &root)
{
    const QByteArray path = QFile::encodeName(root);
    struct stat st {};
    // lstat looks at the path itself, so a link is seen as a link and not as its target.
    if (::lstat(path.constData(), &st) != 0) {
        if (!QDir().mkpath(QFileInfo(root).absolutePath()))
            return QStringLiteral("cannot create ") + QFileInfo(root).absolutePath();
        // EEXIST is accepted because something may have created the path since the first lstat;
        // the second lstat lets the checks below judge what is really there.
        if (::mkdir(path.constData(), 0700) != 0 && errno != EEXIST)
            return QStringLiteral("cannot create ") + root;
        if (::lstat(path.constData(), &st) != 0)
            return QStringLiteral("cannot read ") + root;
    }
    if (S_ISLNK(st.st_mode))
        return root + QStringLiteral(" is a symbolic link");
    if (!S_ISDIR(st.st_mode))
        return root + QStringLiteral(" is not a folder");
    if (st.st_uid != ::geteuid())
        return root + QStringLiteral(" belongs to another user");
    // The mask picks the group and other bits: 0755 leaves 055 and is tightened, 0700 leaves 0 and
    // is left alone. chmod follows links, so the link check has to come first.
    if ((st.st_mode & 077) != 0 && ::chmod(path.constData(), 0700) != 0)
        return QStringLiteral("cannot make ") + root + QStringLiteral(" private");
    return std::nullopt;
}

int FetchedCopies::pruneFetched(const QString &root, const std::optional<QString> &keep)
{
    const QFileInfo rootInfo(root);
    // A root that is a link is not ours to empty.
    if (rootInfo.isSymLink() || !rootInfo.isDir())
        return 0;
    QString kept = keep ? *keep : QString();
    kept.replace(QLatin1Char('\\'), QLatin1Char('/'));
    const QFileInfoList children =
        QDir(root).entryInfoList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System);
    int removed = 0;
    for (const QFileInfo &child : children) {
        QString path = child.filePath();
        path.replace(QLatin1Char('\\'), QLatin1Char('/'));
        // The added slash makes this match whole folder names: a kept file in 17-12 does not spare
        // its neighbour 17-1.
        if (keep && kept.startsWith(path + QLatin1Char('/')))
            continue;
        bool gone = false;
        // isDir also answers true for a link to a folder, so the link test must come first.
        if (child.isSymLink() || !child.isDir())
            gone = QFile::remove(child.filePath());
        else
            gone = QDir(child.filePath()).removeRecursively(); // does not descend into links
        if (gone)
            ++removed;
    }
    return removed;
}

} // namespace zelvo
