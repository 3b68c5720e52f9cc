#pragma once

#include <QByteArray>
#include <QFile>
#include <QString>
#include <functional>

namespace zelvo {

// The one way files are replaced: every file the program rewrites (list
// bodies, playlist results and their meta, guide indexes, JSON stores)
// goes through replaceFile(), most of them through a PrivateFile.

// Creates a folder (with its parents) and makes it readable by its owner
// only. Account folders hold stream links with credentials in them.
// Throws std::runtime_error when that fails.
void makePrivateDir(const QString &path);

// Puts the file from in the place of to in one step, replacing a file
// already there, so that a reader finds the old file or the new one and
// never none; then makes the change durable. Both lie in one folder (or at
// least on one volume). Throws std::runtime_error when the replace fails;
// from then stays where it was.
void replaceFile(const QString &from, const QString &to);

// Flushes a written file's data to the disk, so that a later rename never
// makes a file whose data a crash could lose. Throws std::runtime_error.
void syncFile(const QString &path);
// Makes the names in a folder (a rename, a new file) durable. Where that
// fails or cannot be done nothing written is lost: not reported.
void syncFolder(const QString &path);

// A file written under a temporary name in its folder, readable by its
// owner only, that replaces "<dir>/<name>" in one step on commit(): a
// reader finds the old file or the new one, never half of one. Without a
// commit the temporary file goes away with the object.
class PrivateFile {
public:
    enum class Temp {
        unique, // ".<name>.<pid>.<n>.tmp": writers may overlap
        named,  // "<name>.tmp": for a target whose writes run one at a
                // time; a stray one that a crash left is replaced
    };

    // Creates the temporary file; throws std::runtime_error when it cannot.
    PrivateFile(const QString &dir, const QString &name, Temp temp = Temp::unique);
    ~PrivateFile();
    PrivateFile(const PrivateFile &) = delete;
    PrivateFile &operator=(const PrivateFile &) = delete;

    QIODevice *device() { return &_file; }
    QString targetPath() const { return _target; }

    // Flushes the data to the disk, closes the file and replaces the
    // target with it; throws std::runtime_error when a step fails (the
    // target then stays as it was).
    void commit();

private:
    QString _target;
    QFile _file;
    bool _committed = false;
};

// Writes bytes as "<dir>/<name>" whole through a PrivateFile; throws
// std::runtime_error.
void writePrivateFile(const QString &dir, const QString &name, const QByteArray &bytes,
                      PrivateFile::Temp temp = PrivateFile::Temp::unique);

// For tests: while set, replacing a target for which it answers true fails
// as a refused rename does. Null turns it off.
void setReplaceFailureForTest(std::function<bool(const QString &target)> fails);

} // namespace zelvo
