// The guide of an M3U source: when to fetch it, the single fetch in its
// background worker, and reading the index it leaves.
#include "data/epg/xmltvindexfile.h"
#include "data/sources/m3usourcestate.h"

#include <QCoroFuture>
#include <QPromise>
#include <QUrl>
#include <QtConcurrent/QtConcurrentRun>

namespace zelvo {

namespace {

// These are in seconds, as secsTo() gives them: a guide whose key equals the index's counts as
// fresh for 12 hours, one with another key for 1 hour.
constexpr qint64 kFreshSameKey = 43'200;
constexpr qint64 kFreshOtherKey = 3'600;
constexpr qint64 kRetryAfter = 1'800;

bool fetchable(const QString &url)
{
    const QString scheme = QUrl(url).scheme();
    return scheme == QLatin1String("http") || scheme == QLatin1String("https");
}

// Callers dereference index and _guideUrl() without another test once this holds, so both
// conditions must stay here.
bool canFetch(const M3uSource::State &s)
{
    return !s.closed && !s.folder.isEmpty() && s.index && s._guideUrl();
}

QStringList distinctValues(const M3uIndex::IdTexts &map)
{
    QSet<QString> seen;
    for (const QString &value : map)
        seen.insert(value);
    return QStringList(seen.cbegin(), seen.cend());
}

// Takes the state by value, so the coroutine keeps it alive across its awaits even if the source
// is destroyed meanwhile.
QCoro::Task<void> _fetchGuide(std::shared_ptr<M3uSource::State> s)
{
    if (!canFetch(*s))
        co_return;
    const QStringList ids = distinctValues(s->index->tvg);
    const QStringList names = distinctValues(s->index->tvgName);
    XmltvJob job;
    job.url = *s->_guideUrl();
    job.indexPath = s->indexPath();
    job.ids = QSet<QString>(ids.cbegin(), ids.cend());
    job.names = QSet<QString>(names.cbegin(), names.cend());
    job.userAgent = M3uSource::userAgentOf(s->profile);
    job.key = s->index->gk;
    job.limits = s->options.guideLimits;
    const QString path = job.indexPath;

    auto worker = std::make_shared<XmltvWorker>(std::move(job));
    s->worker = worker;
    if (s->closed)
        worker->cancel();
    bool ok = false;
    try {
        ok = co_await worker->result();
    } catch (...) {
        ok = false; // the worker reports only success or failure
    }
    // The flag is read again after each await because the source may have closed during it. A
    // failed fetch leaves the previous guide in place.
    if (ok && !s->closed) {
        std::optional<XmltvGuide> guide = co_await _readGuide(path);
        if (!s->closed)
            s->guide = std::move(guide);
    }
    if (s->worker == worker)
        s->worker.reset();
}

} // namespace

std::optional<QString> M3uSource::State::_guideUrl() const
{
    const QString own = profile.epg().value_or(QString()).trimmed();
    if (!own.isEmpty())
        return own;
    if (index) {
        // Only web addresses of the playlist header are fetched.
        for (const QString &url : index->epg) {
            if (fetchable(url.trimmed()))
                return url.trimmed();
        }
    }
    return std::nullopt;
}

QCoro::Task<std::optional<XmltvGuide>> _readGuide(QString path)
{
    QFuture<std::optional<XmltvGuide>> reading = QtConcurrent::run([path] { return XmltvGuide::read(path); });
    std::optional<XmltvGuide> guide = co_await reading;
    co_return guide;
}

// Starts a fetch unless one is running, the guide is fresh or the same address was tried lately. A
// guide from the same address that is 7,200 seconds old is kept when its key matches (limit
// 43,200), but goes on to the retry test when it doesn't (limit 3,600).
void _startGuide(const std::shared_ptr<M3uSource::State> &s)
{
    if (!canFetch(*s) || s->guideFlight)
        return;
    const QString url = *s->_guideUrl();
    const QDateTime now = QDateTime::currentDateTime();
    if (s->guide && s->guide->src() == url) {
        const qint64 age = s->guide->at().secsTo(now);
        const bool sameKey = s->guide->key() == s->index->gk;
        if (age < (sameKey ? kFreshSameKey : kFreshOtherKey))
            return;
    }
    if (s->lastAttempt && s->lastAttempt->url == url && s->lastAttempt->at.secsTo(now) < kRetryAfter)
        return;
    // Noted before the outcome is known, so a failed attempt also holds off the next one for this
    // address.
    s->lastAttempt = M3uSource::State::Attempt{now, url};
    _refreshGuide(s); // runs on by itself
}

QCoro::Task<void> _refreshGuide(std::shared_ptr<M3uSource::State> s)
{
    if (s->guideFlight) {
        const QFuture<void> running = *s->guideFlight;
        co_await running;
        co_return;
    }
    auto done = std::make_shared<QPromise<void>>();
    done->start();
    s->guideFlight = done->future();
    co_await _fetchGuide(s);
    // The flight is cleared before the promise finishes, so a waiter that resumes finds no running
    // fetch and a new one can start.
    s->guideFlight.reset();
    done->finish();
}

} // namespace zelvo
