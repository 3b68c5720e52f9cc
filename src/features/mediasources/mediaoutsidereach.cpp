/*
 * Finds the address under which a home host answers from outside, and decides whether a saved
 * server is used by its inside or its outside address. Detections run as coroutines whose tasks
 * nobody keeps; callers share the results through futures in one cache, keyed by host. An entry
 * goes in before its detection starts and is dropped again when that fails or stays incomplete, so
 * the next caller tries anew. The scan's WebDAV list fills the cache for many hosts at once and
 * then reads it host by host. The choice of endpoint does not touch the cache: it follows the
 * saved reach or probes the inside address.
 */
#include "features/mediasources/mediasourceservice.h"

#include "features/remoteaccess/addressrules.h"
#include "homenet/dlna/dlnaclient.h"
#include "homenet/net/tcpconnect.h"
#include "homenet/webdav/davreply.h"
#include "core/waker.h"

#include <QDateTime>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QFutureWatcher>
#include <QHash>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPromise>
#include <QSet>

namespace zelvo {

namespace {

using std::chrono::milliseconds;
using Offer = std::optional<RemoteOffer>;

// Counted from the start of a detection, not its end: an entry 119999 ms old is still used, one of
// 120000 ms is replaced.
constexpr qint64 kFreshMs = 120000;

qint64 nowMs()
{
    return MediaSourceService::outsideClock ? MediaSourceService::outsideClock()
                                            : QDateTime::currentMSecsSinceEpoch();
}

std::unique_ptr<RemoteAccessDetector> newDetector()
{
    return MediaSourceService::detectorFactory ? MediaSourceService::detectorFactory()
                                               : std::make_unique<RemoteAccessDetector>();
}

// Waits for a pending result at most `limit`; none when it is late.
QCoro::Task<Offer> awaitOffer(QFuture<Offer> future, milliseconds limit)
{
    if (!future.isFinished()) {
        QFutureWatcher<Offer> watcher;
        Waker waker;
        waker.listen(&watcher, &QFutureWatcherBase::finished);
        watcher.setFuture(future);
        if (!future.isFinished())
            co_await waker.wait(limit);
    }
    // A QPromise destroyed before it got a result also finishes its future, so the count is
    // checked before result() is read.
    if (!future.isFinished() || future.resultCount() == 0)
        co_return std::nullopt;
    co_return future.result();
}

} // namespace

struct MediaSourceService::OutsideCache {
    struct Entry {
        qint64 started = 0;
        // Tells apart two detections for one host, which a fresh look-up can cause. If serial 3 is
        // still running when serial 4 replaces it, a failure of 3 finds 4 in the cache and leaves
        // it alone.
        quint64 serial = 0;
        QFuture<Offer> pending;
    };
    QHash<QString, Entry> entries;
    quint64 serials = 0;

    // An entry whose detection is still running counts as fresh, so later callers join it instead
    // of starting another.
    bool freshFor(const QString &host, qint64 now) const
    {
        const auto at = entries.constFind(host);
        return at != entries.cend() && now - at->started < kFreshMs;
    }
    // Drops the entry only while it is still the one this detection made.
    void drop(const QString &host, quint64 serial)
    {
        const auto at = entries.constFind(host);
        if (at != entries.cend() && at->serial == serial)
            entries.remove(host);
    }
};

namespace {

using Cache = std::shared_ptr<MediaSourceService::OutsideCache>;
using Promise = std::shared_ptr<QPromise<Offer>>;

// The result must go in before finish(), after which a QPromise accepts no more.
void settle(const Promise &promise, Offer offer)
{
    promise->addResult(std::move(offer));
    promise->finish();
}

// Everything comes by value, the cache as a shared pointer, since this runs on after the caller
// has returned.
QCoro::Task<void> detectOne(Cache cache, QString host, quint64 serial, Promise promise,
                            MediaSourceService::CancelTest cancelled)
{
    Offer offer;
    try {
        std::unique_ptr<RemoteAccessDetector> detector = newDetector();
        const RemoteAccessReport report = co_await detector->detect(host, cancelled);
        // An incomplete report is only kept from being reused; those already waiting still get
        // whatever offer it holds. The entry is dropped before the promise is settled, so a waiter
        // that asks again starts a new detection.
        if (report.incomplete)
            cache->drop(host, serial);
        offer = report.offer();
    } catch (const std::exception &) {
        cache->drop(host, serial);
    }
    settle(promise, offer);
}

// Hosts, serials and promises belong together by index and must have the same length and order.
QCoro::Task<void> detectMany(Cache cache, QStringList hosts, QList<quint64> serials, QList<Promise> promises,
                             MediaSourceService::CancelTest cancelled)
{
    QHash<QString, RemoteAccessReport> reports;
    bool failed = false;
    try {
        std::unique_ptr<RemoteAccessDetector> detector = newDetector();
        reports = co_await detector->detectAll(hosts, cancelled);
    } catch (const std::exception &) {
        failed = true;
    }
    for (qsizetype i = 0; i < hosts.size(); ++i) {
        const auto report = reports.constFind(hosts[i]);
        if (failed || report == reports.cend() || report->incomplete)
            cache->drop(hosts[i], serials[i]);
        // Each promise is settled, also for a host without a report, or its waiters would go on
        // waiting.
        settle(promises[i], failed || report == reports.cend() ? Offer() : report->offer());
    }
}

} // namespace

// A private IPv4 address or a name that is not public can have an outside address; other IP
// literals and public names are turned away before any detection.
bool MediaSourceService::canHaveOutside(const QString &host)
{
    const QString h = host.trimmed();
    if (h.isEmpty())
        return false;
    if (isIpLiteral(h))
        return ipv4Kind(h) == Ipv4Kind::private_;
    return !isPublicName(h);
}

// With fresh set, a cached result is passed over, but the new detection still takes its place in
// the cache for later callers.
QFuture<Offer> MediaSourceService::_outsideFuture(const QString &host, CancelTest cancelled, bool fresh)
{
    if (!_outside)
        _outside = std::make_shared<OutsideCache>();
    const qint64 now = nowMs();
    if (!fresh && _outside->freshFor(host, now))
        return _outside->entries.value(host).pending;
    auto promise = std::make_shared<QPromise<Offer>>();
    promise->start();
    const OutsideCache::Entry entry {now, ++_outside->serials, promise->future()};
    // Must come before detectOne, which starts running at the call: if it failed without
    // suspending, its drop would find nothing and the failed result would then be cached.
    _outside->entries.insert(host, entry);
    QCoro::Task<void> detecting = detectOne(_outside, host, entry.serial, promise, std::move(cancelled));
    return entry.pending;
}

QCoro::Task<Offer> MediaSourceService::findOutside(QString host, CancelTest cancelled, bool fresh)
{
    if (!canHaveOutside(host))
        co_return std::nullopt;
    const QFuture<Offer> pending = _outsideFuture(host, std::move(cancelled), fresh);
    const Offer offer = co_await awaitOffer(pending, milliseconds(-1));
    co_return offer;
}

// Runs one detector over all hosts that are not yet cached; repeated, blank and unsuitable hosts
// are left out. Nothing is returned, as callers pick up the results through the cache.
void MediaSourceService::prefetchOutside(const QStringList &hosts, CancelTest cancelled)
{
    if (!_outside)
        _outside = std::make_shared<OutsideCache>();
    const qint64 now = nowMs();
    QStringList kept;
    for (const QString &host : hosts) {
        if (!kept.contains(host) && !host.trimmed().isEmpty() && canHaveOutside(host)
            && !_outside->freshFor(host, now))
            kept.append(host);
    }
    if (kept.isEmpty())
        return;
    QList<quint64> serials;
    QList<Promise> promises;
    for (const QString &host : std::as_const(kept)) {
        auto promise = std::make_shared<QPromise<Offer>>();
        promise->start();
        const OutsideCache::Entry entry {now, ++_outside->serials, promise->future()};
        _outside->entries.insert(host, entry);
        serials.append(entry.serial);
        promises.append(promise);
    }
    QCoro::Task<void> detecting = detectMany(_outside, kept, serials, promises, std::move(cancelled));
}

// The flag in the result is true for the outside view. Without outside data the inside address is
// used whatever the reach says, and only an undecided reach costs a probe.
QCoro::Task<MediaSourceService::Endpoint> MediaSourceService::activeEndpoint(MediaConnection connection)
{
    const std::optional<MediaConnection> view = connection.outsideView();
    if (!connection.outside || connection.reach == MediaReach::inside || !view)
        co_return Endpoint {connection, false};
    if (connection.reach == MediaReach::outside)
        co_return Endpoint {*view, true};
    bool inside = false;
    try {
        inside = co_await insideReachable(connection);
    } catch (const std::exception &) {
    }
    co_return inside ? Endpoint {connection, false} : Endpoint {*view, true};
}

// Connecting, the answer's head and its body share one budget of 1500 ms. For DLNA an open port is
// not enough, as another device may now have the address, so the description must contain the
// saved udn.
QCoro::Task<bool> MediaSourceService::insideReachable(MediaConnection connection)
{
    constexpr qint64 kBudgetMs = 1500;
    QElapsedTimer clock;
    clock.start();
    const QString host = connection.host.trimmed();
    if (isIpLiteral(host) && ipv4Kind(host) == Ipv4Kind::private_) {
        // Not on that /24: a connection could only go astray (or to another
        // network's device at the same address).
        const QString prefix = host.left(host.lastIndexOf(QLatin1Char('.')));
        const QStringList own = localIPv4 ? localIPv4() : IoRemoteNet().localIPv4();
        const bool sameNetwork = std::any_of(own.cbegin(), own.cend(), [&](const QString &address) {
            return address.left(address.lastIndexOf(QLatin1Char('.'))) == prefix;
        });
        if (!sameNetwork)
            co_return false;
    }
    try {
        std::unique_ptr<QTcpSocket> socket = co_await tcpConnect(host, quint16(connection.port), milliseconds(kBudgetMs));
        socket->abort();
    } catch (const std::exception &) {
        co_return false;
    }
    const QString udn = connection.udn.value_or(QString()).trimmed().toLower();
    const QUrl description(connection.descUrl.value_or(QString()));
    // With no udn or no usable description address there is nothing to compare, so the connection
    // alone decides.
    if (connection.type != MediaSourceType::dlna || udn.isEmpty() || !description.isValid()
        || description.host().isEmpty())
        co_return true;
    // A connection that took 600 ms leaves 900 ms for head and body together.
    const qint64 left = kBudgetMs - clock.elapsed();
    if (left <= 0)
        co_return false;
    // Declared before the reply so that it is destroyed after it: a network manager deletes its
    // replies when it goes.
    QNetworkAccessManager client;
    QNetworkRequest request(description);
    request.setAttribute(QNetworkRequest::Http2AllowedAttribute, false);
    const QDeadlineTimer deadline(left);
    QNetworkReply *got = client.get(request);
    got->setReadBufferSize(DlnaClient::kReadBufferBytes);
    DavReply reply(got);
    const bool head = co_await reply.waitForHead(int(left));
    if (!head || reply.status() != 200)
        co_return false;
    // Read as the scan reads a description: a server that never ends its
    // answer must not fill memory.
    QByteArray body;
    const int remaining = int(std::max<qint64>(deadline.remainingTime(), 0));
    const bool read = co_await reply.readBody(&body, remaining, remaining, DlnaClient::kMaxDescriptionBytes);
    if (!read || body.size() > DlnaClient::kMaxDescriptionBytes || !reply.reply()
        || reply.reply()->error() != QNetworkReply::NoError)
        co_return false;
    const bool same = QString::fromUtf8(body).toLower().contains(udn);
    co_return same;
}

// Three outcomes: four numbers for IPv4, an empty list for text with a colon, and no value for the
// rest, which isLanHost takes as a name.
std::optional<QList<int>> MediaSourceService::_parseIp(const QString &text)
{
    const QStringList parts = text.split(QLatin1Char('.'));
    if (parts.size() == 4) {
        QList<int> numbers;
        for (const QString &part : parts) {
            bool ok = false;
            const int n = part.toInt(&ok);
            if (!ok || n < 0 || n > 255)
                break;
            numbers.append(n);
        }
        if (numbers.size() == 4)
            return numbers;
    }
    if (text.contains(QLatin1Char(':')))
        return QList<int>();
    return std::nullopt;
}

bool MediaSourceService::isLanHost(const QString &host)
{
    const QString text = host.trimmed();
    if (text.isEmpty())
        return false;
    const std::optional<QList<int>> ip = _parseIp(text);
    if (!ip)
        return true; // a name: a home host
    if (ip->size() == 4) {
        const int a = ip->at(0);
        const int b = ip->at(1);
        return a == 10 || a == 127 || (a == 192 && b == 168) || (a == 172 && b >= 16 && b <= 31)
            || (a == 169 && b == 254);
    }
    const QString lower = text.toLower();
    return lower == QLatin1String("::1") || lower.startsWith(QLatin1String("fd")) || lower.startsWith(QLatin1String("fc"))
        || lower.startsWith(QLatin1String("fe80"));
}

// Adds outside addresses to the scan's WebDAV servers, and appends hosts that the scan did not
// list as WebDAV but that have an offer. A scan cancelled before the look-up keeps its plain list.
QCoro::Task<QList<LanWebdav>> MediaSourceService::_withOutsideWebdav(LanScanResult scan, CancelTest cancelled)
{
    QStringList hosts = scan.serviceHosts();
    for (const QString &host : std::as_const(scan.upHosts)) {
        if (host.endsWith(QLatin1String(".1")) && !hosts.contains(host))
            hosts.append(host);
    }
    QStringList candidates;
    for (const QString &host : std::as_const(hosts)) {
        if (canHaveOutside(host))
            candidates.append(host);
    }
    if (candidates.isEmpty() || (cancelled && cancelled()))
        co_return scan.webdav;

    // Must come before the loop below, which then finds each host in the cache; otherwise every
    // host would start a detector of its own.
    prefetchOutside(candidates, cancelled);
    QList<QFuture<Offer>> pending;
    for (const QString &host : std::as_const(candidates))
        pending.append(_outsideFuture(host, cancelled, false));
    QHash<QString, QString> outside;
    QElapsedTimer clock;
    clock.start();
    for (qsizetype i = 0; i < candidates.size(); ++i) {
        // All run at once: one 5 s limit covers every wait.
        const Offer offer = co_await awaitOffer(pending[i], milliseconds(qMax<qint64>(0, 5000 - clock.elapsed())));
        if (offer)
            outside.insert(candidates[i], offer->url);
    }

    QHash<QString, QString> names;
    for (const LanMediaServer &server : std::as_const(scan.servers))
        names.insert(server._uri().host(), server.server.name);
    QList<LanWebdav> result;
    QSet<QString> seen;
    QSet<QString> scannedHosts;
    for (const LanWebdav &dav : std::as_const(scan.webdav)) {
        LanWebdav entry = dav;
        scannedHosts.insert(dav.host);
        const auto at = outside.constFind(dav.host);
        if (at != outside.cend()) {
            const QString outsideHost = QUrl(*at).host();
            // Set only when it differs, since the scan may have found the server under its outside
            // name already.
            if (outsideHost != dav.uri.host())
                entry.outsideHost = outsideHost;
        }
        seen.insert(entry.uri.host());
        if (entry.outsideHost)
            seen.insert(*entry.outsideHost);
        result.append(entry);
    }
    for (const QString &host : std::as_const(candidates)) {
        const auto at = outside.constFind(host);
        if (at == outside.cend() || scannedHosts.contains(host))
            continue;
        const QUrl uri(*at);
        // Two hosts can lead to the same outside name; the first in candidate order gets the
        // entry, which puts hosts with services before the added ".1" ones.
        if (seen.contains(uri.host()))
            continue;
        seen.insert(uri.host());
        const auto name = names.constFind(host);
        result.append(LanWebdav {host, uri, true, std::nullopt,
                                 name == names.cend() ? std::nullopt : std::optional<QString>(*name)});
    }
    co_return result;
}

} // namespace zelvo
