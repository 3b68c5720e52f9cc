#pragma once

#include "data/sources/utf8chunks.h"
#include "l10n/applocalizations.h"

#include <QFile>
#include <QString>
#include <exception>

namespace zelvo {

// One list body on its way into the account folder: it streams into
// "<action>.json" of a staging folder, owner-only, as the text it decodes
// to (UTF-8, malformed sequences replaced). The list set's commit puts it
// in place with the other lists.
class ListBodyFile {
public:
    ListBodyFile(const QString &staging, const QString &action, qint64 maxBytes, L10nPtr texts);
    ListBodyFile(const ListBodyFile &) = delete;
    ListBodyFile &operator=(const ListBodyFile &) = delete;

    // Each answers null, or the error the download fails with: a body over
    // maxBytes is no valid answer.
    std::exception_ptr open();
    std::exception_ptr write(const QByteArray &piece);
    std::exception_ptr finish();

    // The decoded body's length in UTF-16 code units.
    qint64 length() const { return _length; }
    QString path() const { return _file.fileName(); }

private:
    std::exception_ptr store(const QString &text);
    std::exception_ptr ioError(const QString &step) const;

    qint64 _maxBytes;
    L10nPtr _texts;
    QFile _file;
    Utf8Chunks _decoder;
    qint64 _received = 0;
    qint64 _length = 0;
};

} // namespace zelvo
