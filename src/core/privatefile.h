#pragma once

#include <QFile>
#include <QString>

namespace zelvo {

// Creates a folder (with its parents) and makes it readable by its owner
// only. Account folders hold stream links with credentials in them.
// Throws std::runtime_error when that fails.
void makePrivateDir(const QString &path);

// A file written under a temporary name in its folder, readable by its
// owner only, that replaces "<dir>/<name>" in one step on commit(): a
// reader finds the old file or the new one, never half of one. Without a
// commit the temporary file goes away with the object.
class PrivateFile {
public:
    // Creates the temporary file; throws std::runtime_error when it cannot.
    PrivateFile(const QString &dir, const QString &name);
    ~PrivateFile();
    PrivateFile(const PrivateFile &) = delete;
    PrivateFile &operator=(const PrivateFile &) = delete;

    QIODevice *device() { return &_file; }
    QString targetPath() const { return _target; }

    // Closes the file and renames it over the target; throws
    // std::runtime_error when either fails.
    void commit();

private:
    QString _target;
    QFile _file;
    bool _committed = false;
};

} // namespace zelvo
