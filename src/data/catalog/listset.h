#pragma once

#include <QByteArray>
#include <QCoroTask>
#include <QFile>
#include <QString>
#include <QStringList>
#include <utility>

namespace zelvo {

// The files of an account folder that change together: the six list files
// and, for an M3U account, its index and meta beside them. A refresh makes
// the new files in a staging folder inside the account folder, then
// commits them: readers see the old set whole or the new one whole, never
// a mix, whatever moment a stop, a crash or a failed rename comes at.
//
// The commit point is the manifest "list_set.json", replaced in one step,
// naming the staging folder and its files ("pending"). The files are then
// moved into the folder under their usual names and the manifest is
// rewritten without the staging folder. While a commit is pending a reader
// takes each of its files from the staging folder, or, once moved, from
// the folder. A folder without a manifest (the layout before it existed)
// holds its committed set as it is.
class ListSet {
public:
    static constexpr const char *manifestName = "list_set.json";

    // The six list files, in the order they are written.
    static const QStringList &listFiles();

    // A new empty owner-only folder "<dir>/<prefix><n>" for staging, with n
    // the first number not in use. Throws std::runtime_error.
    static QString makeStaging(const QString &dir, const QString &prefix);

    // Commits files, which lie complete in staging (a folder directly
    // inside dir), as the folder's set. Synchronous, meant for the file
    // worker: commits run one at a time there. Throws std::runtime_error
    // when the set could not be committed; the old set then stays whole and
    // the staging folder is the caller's to remove. Once committed, the
    // staging folder belongs to the set: a move that fails after the commit
    // point is logged, not thrown, and readers take that file from it until
    // the next commit.
    static void commit(const QString &dir, const QString &staging, const QStringList &files);
    // commit() on the file worker; the caller's stale check must come right
    // before it, so that a newer refresh's commit is queued after this one.
    static QCoro::Task<void> commitLater(QString dir, QString staging, QStringList files);
};

// What one read of an account folder sees of its set. Files read through
// one view belong to one set only when unchanged() still holds after
// reading them: read() retries until it does.
class ListSetView {
public:
    explicit ListSetView(QString dir);

    const QString &dir() const { return _dir; }
    // Opens the committed copy of a file of the folder for reading. False
    // when the folder has no such file; true when it has, with the file
    // open unless opening failed (its error says why).
    bool open(const QString &name, QFile &file) const;
    bool exists(const QString &name) const;
    // Whether no commit has begun or ended since the view was made.
    bool unchanged() const;

    // Runs read on views of the folder until one stayed unchanged
    // throughout, and answers what read answered on it. An exception that
    // read threw on an unchanged view is passed on. Throws CatalogReadError
    // when commits kept coming in between.
    template <typename Read>
    static auto read(const QString &dir, Read read) -> decltype(read(std::declval<const ListSetView &>()));

private:
    [[noreturn]] static void keptChanging(const QString &dir);

    QString _dir;
    bool _hasManifest = false;
    QByteArray _manifest; // as read, to tell a later commit
    QString _staging;     // of a pending commit; empty without one
    QStringList _pending; // its files
};

template <typename Read>
auto ListSetView::read(const QString &dir, Read read) -> decltype(read(std::declval<const ListSetView &>()))
{
    // A commit takes milliseconds and refreshes come minutes apart: a few
    // tries are plenty.
    constexpr int kTries = 8;
    for (int attempt = 0; attempt < kTries; ++attempt) {
        const ListSetView view(dir);
        try {
            auto result = read(view);
            if (view.unchanged())
                return result;
        } catch (...) {
            if (view.unchanged())
                throw;
        }
    }
    keptChanging(dir);
}

} // namespace zelvo
