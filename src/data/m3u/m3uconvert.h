#pragma once

#include "data/m3u/m3uindex.h"
#include "data/m3u/m3uplaylist.h"

#include <QException>
#include <QFuture>
#include <QString>
#include <functional>
#include <exception>
#include <string>

class QObject;

namespace zelvo {

// Receives the running entry counts of a conversion.
using M3uSend = std::function<void(qint64 count)>;

// Turns a parsed playlist into the six list files in the Xtream-style
// server's shape (so that the catalogue build treats both kinds of account
// alike) and "m3u_index.json", in outDir, which is created owner-only when
// missing. Every file is readable by its owner only: the index holds the
// stream URLs, credentials included. Ids come from hashing the entries, so
// converting the same playlist again gives the same ids and the same bytes.
// Throws std::runtime_error when a file cannot be written; files committed
// before that stay. Synchronous: meant for a background worker.
M3uIndex convertM3u(const M3uPlaylist &playlist, const QString &outDir);

// Parses the playlist file (send gets the running counts, then the final
// number of entries once) and converts it. Throws M3uReadError when the
// file cannot be read, std::runtime_error when an output cannot be written.
M3uIndex convertM3uFile(const QString &path, const QString &outDir, const M3uSend &send);

// A conversion that failed in the background worker, as the future of
// convertM3uFileAsync reports it (a QFuture carries only QExceptions as
// themselves); what() is the original error's text, and original() the
// error itself, for callers that tell errors apart by type.
class M3uConvertError : public QException {
public:
    M3uConvertError(std::string message, std::exception_ptr original)
        : _message(std::move(message)), _original(std::move(original)) {}
    const char *what() const noexcept override { return _message.c_str(); }
    const std::exception_ptr &original() const { return _original; }
    void raise() const override { throw *this; }
    M3uConvertError *clone() const override { return new M3uConvertError(*this); }

private:
    std::string _message;
    std::exception_ptr _original;
};

// convertM3uFile in a QtConcurrent worker on copies of its input. Each
// count reaches onCount as a queued call on the calling thread, which must
// run an event loop, and only while receiver exists; the counts of a
// conversion arrive before its future finishes. The future fails with
// M3uConvertError.
QFuture<M3uIndex> convertM3uFileAsync(QString path, QString outDir, QObject *receiver,
                                      std::function<void(qint64 count)> onCount);

} // namespace zelvo
