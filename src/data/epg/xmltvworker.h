#pragma once

#include "data/epg/xmltvfetch.h"

#include <QFuture>
#include <QSet>
#include <QString>
#include <atomic>
#include <memory>

namespace zelvo {

// What a guide worker needs, copied into it.
struct XmltvJob {
    QString url;
    QString indexPath;
    QSet<QString> ids;
    QSet<QString> names;
    QString userAgent;
    qint64 key = 0;
    XmltvLimits limits;
};

// One guide fetch in a background thread of its own: fetch, scan and index
// write run there whole, sharing nothing with the main loop but the job's
// copy and the cancel flag. The result tells only success or failure.
// cancel() stops the fetch within a fraction of a second and discards what
// it read; a cancelled worker never replaces the index.
class XmltvWorker {
public:
    explicit XmltvWorker(XmltvJob job);
    ~XmltvWorker(); // cancels a running fetch

    XmltvWorker(const XmltvWorker &) = delete;
    XmltvWorker &operator=(const XmltvWorker &) = delete;

    // True once the index was written.
    QFuture<bool> result() const { return _result; }
    void cancel() { _cancel->store(true); }

    // Runs a job in the calling thread until it ends (its own event loop).
    static bool runBlocking(const XmltvJob &job, const CancelFlag &cancel = {});

private:
    std::shared_ptr<std::atomic_bool> _cancel;
    QFuture<bool> _result;
};

} // namespace zelvo
