#include "data/epg/xmltvworker.h"

#include "core/log.h"

#include <QCoreApplication>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentRun>

namespace zelvo {

namespace {

// Guide fetches may run for minutes; they get threads of their own rather
// than holding those of the shared pool. Owned by the application object,
// which waits for them when it goes.
QThreadPool *guidePool()
{
    static QThreadPool *pool = [] {
        auto *p = new QThreadPool(QCoreApplication::instance());
        p->setMaxThreadCount(2);
        return p;
    }();
    return pool;
}

// Errors end here: the awaited task must not throw out of its event loop.
QCoro::Task<bool> guarded(XmltvJob job, CancelFlag cancel)
{
    try {
        co_await fetchXmltv(job.ids, job.key, job.names, job.indexPath, job.url, job.userAgent, job.limits, cancel);
        co_return true;
    } catch (const std::exception &error) {
        zlog("epg", QStringLiteral("guide fetch failed: %1").arg(QString::fromUtf8(error.what())));
    } catch (...) {
        zlog("epg", QStringLiteral("guide fetch failed"));
    }
    co_return false;
}

} // namespace

XmltvWorker::XmltvWorker(XmltvJob job)
    : _cancel(std::make_shared<std::atomic_bool>(false))
{
    CancelFlag cancel = _cancel;
    _result = QtConcurrent::run(guidePool(), [job = std::move(job), cancel] { return runBlocking(job, cancel); });
}

XmltvWorker::~XmltvWorker()
{
    cancel();
}

bool XmltvWorker::runBlocking(const XmltvJob &job, const CancelFlag &cancel)
{
    const bool ok = QCoro::waitFor(guarded(job, cancel));
    // What the fetch left for later deletion goes now, not with the thread.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    return ok;
}

} // namespace zelvo
