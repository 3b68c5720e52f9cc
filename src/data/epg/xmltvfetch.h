#pragma once

#include <QCoroTask>
#include <QSet>
#include <QString>
#include <atomic>
#include <memory>

namespace zelvo {

// The limits of one guide fetch. Tests shorten them; the defaults are the
// product's.
struct XmltvLimits {
    int connectTimeoutMs = 15'000;
    int openTimeoutMs = 30'000;   // until the request is sent
    int headTimeoutMs = 60'000;   // until the response head
    int chunkTimeoutMs = 60'000;  // between two pieces of the body
    // A guide that decompresses past this, or whose fetch runs longer, is
    // no readable guide: a hostile or broken server cannot hold the worker.
    qint64 maxDecompressedBytes = qint64(2) << 30;
    qint64 maxFetchMs = 15 * 60 * 1000;
    qsizetype maxTextChars = 65'536; // a display name or title is cut there
};

using CancelFlag = std::shared_ptr<const std::atomic_bool>;

// Fetches the XMLTV guide at url (plain or gzip, decompressed, decoded and
// scanned as it arrives), keeps the programmes of the wanted guide ids and
// name keys inside the window of two hours back and thirty-six hours ahead,
// and writes them with key as the index at indexPath. Answers the number
// of programmes written. Throws on any network, decoding or file error, a
// status other than 200 ("XMLTV HTTP <status>"), a passed limit or a
// raised cancel flag; the index file then stays as it was. Meant for a
// background worker: everything it makes lives in the calling thread.
QCoro::Task<qint64> fetchXmltv(QSet<QString> ids, qint64 key, QSet<QString> names, QString indexPath, QString url,
                               QString userAgent, XmltvLimits limits = {}, CancelFlag cancel = {});

} // namespace zelvo
