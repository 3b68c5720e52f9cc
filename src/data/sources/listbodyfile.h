#pragma once

#include "data/sources/utf8chunks.h"
#include "l10n/applocalizations.h"

#include <QString>
#include <QTemporaryFile>
#include <exception>

namespace zelvo {

// One list body on its way into the account folder: it streams into a
// private temporary file beside "<action>.json" and replaces that file only
// through commit(). The body is stored as the text it decodes to (UTF-8,
// malformed sequences replaced). The temporary file goes away with the
// object unless it was committed.
class ListBodyFile {
public:
    ListBodyFile(const QString &dir, const QString &action, qint64 maxBytes, L10nPtr texts);
    ListBodyFile(const ListBodyFile &) = delete;
    ListBodyFile &operator=(const ListBodyFile &) = delete;

    // Each answers null, or the error the download fails with: a body over
    // maxBytes is no valid answer.
    std::exception_ptr open();
    std::exception_ptr write(const QByteArray &piece);
    std::exception_ptr finish();

    // Renames the finished file over "<dir>/<action>.json"; throws when
    // that fails.
    void commit();

    // The decoded body's length in UTF-16 code units.
    qint64 length() const { return _length; }
    QString tempPath() const { return _file.fileName(); }
    QString targetPath() const { return _target; }

private:
    std::exception_ptr store(const QString &text);
    std::exception_ptr ioError(const QString &step) const;

    QString _target;
    qint64 _maxBytes;
    L10nPtr _texts;
    QTemporaryFile _file;
    Utf8Chunks _decoder;
    qint64 _received = 0;
    qint64 _length = 0;
};

} // namespace zelvo
