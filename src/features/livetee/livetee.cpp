/*
 * Answers the loopback requests for live channels and chooses, per request, where the bytes come
 * from. urlFor() registers a source under a random token; handle() finds the entry again by that
 * token and tries the ring, the replay, the held connection and last a new upstream connection, in
 * that order. A response that streams a body is carried by a Feed numbered from the entry's
 * lastFeedId, which newest() looks up. The per-address calls go through entryFor() and give a
 * neutral answer for an unknown address. relayUpstream() and recordTo() share ownership of their
 * entry, so it outlives an eviction while they wait.
 */
#include "features/livetee/livetee.h"

#include "features/livetee/feed.h"
#include "features/livetee/replay.h"
#include "features/livetee/shift.h"
#include "features/livetee/teefile.h"

#include <QRandomGenerator>

namespace zelvo {

namespace {

// A function-local static, so the pointer exists before its first use whatever the order of static
// initialisation. It may be empty: before the first instance() and after resetInstance().
std::unique_ptr<LiveTee> &slot()
{
    static std::unique_ptr<LiveTee> tee;
    return tee;
}

// For answers that have no upstream head to copy from: a reader, an adopted held connection, and a
// HEAD to either.
const HttpHeaders kStream = {{"Content-Type", "video/mp2t"}};

// The token of a relay address: its first path segment.
QString tokenOf(const QString &url)
{
    const QUrl parsed(url, QUrl::StrictMode);
    if (!parsed.isValid())
        return {};
    const QString path = parsed.path();
    const QStringList segments = path.split(u'/', Qt::SkipEmptyParts);
    return segments.isEmpty() || !path.startsWith(u'/') ? QString() : segments.first();
}

// A reopened live connection counts only with a 2xx answer; any other is
// dropped with its connection.
QCoro::Task<UpstreamPtr> reopenLive(QUrl source, HttpHeaders headers, UpstreamResponse::Limits limits)
{
    // The arguments are taken by value because the coroutine goes on after its caller has
    // returned; references could dangle across this wait.
    UpstreamPtr response = co_await openUpstream("GET", source, headers, limits);
    if (response && (response->status() < 200 || response->status() > 299))
        response.reset();
    co_return response;
}

} // namespace

std::shared_ptr<Feed> makeFeed(std::shared_ptr<TeeEntry> entry, int id, UpstreamPtr response,
                               std::function<QCoro::Task<UpstreamPtr>()> reopen)
{
    // make_shared cannot carry a deleter, hence the plain new. The shared pointer constructor
    // still sets up shared_from_this() for the feed.
    return std::shared_ptr<Feed>(new Feed(std::move(entry), id, std::move(response), std::move(reopen)),
                                 [](Feed *feed) { feed->deleteLater(); });
}

LiveTee &LiveTee::instance()
{
    if (!slot())
        slot() = std::make_unique<LiveTee>();
    return *slot();
}

void LiveTee::resetInstance()
{
    slot().reset();
}

LiveTee::LiveTee()
{
    // A live stream's pieces come one per wake of the event loop: a single
    // recv(2) each, straight into a buffer the pieces share, costs the relay
    // a fraction of what Qt's buffered socket does on the way.
    _limits.directReads = true;
}

LiveTee::~LiveTee()
{
    // remove() works on the entry alone and leaves _entries untouched, so the loop may run over
    // the list.
    for (const Registered &registered : std::as_const(_entries))
        remove(registered.entry);
    if (_server)
        _server->close();
}

quint16 LiveTee::port() const
{
    // 0 stands for "not listening"; owns() tests for it before it compares ports.
    return _server && _server->isListening() ? _server->port() : 0;
}

bool LiveTee::ensureServer()
{
    // Binding is synchronous here, so concurrent callers share one bind by
    // construction; a server that stopped listening is replaced.
    if (_server && _server->isListening())
        return true;
    // The new server goes into _server only once it listens; on failure it is dropped here and the
    // member stays as it was. The handler may capture this because the relay owns the server.
    auto server = std::make_unique<HttpServer>();
    server->setIdleTimeout(30000);
    server->setHandler([this](const HttpRequest &request, HttpResponder *responder) { handle(request, responder); });
    if (!server->listen(0))
        return false;
    _server = std::move(server);
    return true;
}

QString LiveTee::newToken()
{
    quint32 words[4];
    // Four 32-bit words are 16 bytes, so a token has 32 hex digits, drawn from the system's random
    // source rather than a seeded generator.
    QRandomGenerator::system()->fillRange(words);
    return QString::fromLatin1(QByteArray(reinterpret_cast<const char *>(words), sizeof words).toHex());
}

QCoro::Task<QString> LiveTee::urlFor(QString source)
{
    const QUrl parsed(source, QUrl::StrictMode);
    // The server has to listen before the address is built, since port() is part of it. A failure
    // leaves no entry behind.
    if (!parsed.isValid() || parsed.scheme().isEmpty() || !ensureServer())
        co_return QString();
    const QString token = newToken();
    _entries.append({token, std::make_shared<TeeEntry>(_timing, parsed)});
    evict();
    co_return QStringLiteral("http://127.0.0.1:%1/%2/live.ts").arg(port()).arg(token);
}

// The oldest entries go beyond the limit, but never one that writes a file
// or serves a reader or a held feed: evicting a running recording's entry
// would stop it without a word.
void LiveTee::evict()
{
    // The index moves only past entries in use, as takeAt() shifts the next one into place. With
    // 33 entries of which the first two are in use, i reaches 2, the third entry goes, and the
    // size of 32 ends the loop.
    for (qsizetype i = 0; _entries.size() > kMaxEntries && i < _entries.size();) {
        if (_entries.at(i).entry->inUse()) {
            ++i;
            continue;
        }
        const std::shared_ptr<TeeEntry> entry = _entries.takeAt(i).entry;
        remove(entry);
    }
}

void LiveTee::remove(const std::shared_ptr<TeeEntry> &entry)
{
    entry->closeSink();
    // The ring must be out of the entry before endReplay() runs: with a ring still set, that
    // method returns early and would leave the held connection open.
    if (std::shared_ptr<Shift> ring = std::move(entry->ring))
        ring->dispose();
    entry->endReplay();
}

std::shared_ptr<TeeEntry> LiveTee::entryFor(const QString &url) const
{
    const QString token = tokenOf(url);
    if (token.isEmpty())
        return {};
    for (const Registered &registered : _entries) {
        if (registered.token == token)
            return registered.entry;
    }
    return {};
}

bool LiveTee::owns(const QString &url) const
{
    const QUrl parsed(url, QUrl::StrictMode);
    // All of it must match: the literal loopback host, the port now listened on, and a token still
    // registered. An evicted entry's address is therefore no longer owned.
    return parsed.isValid() && parsed.host() == u"127.0.0.1" && port() != 0 && parsed.port() == port()
        && entryFor(url) != nullptr;
}

void LiveTee::handle(const HttpRequest &request, HttpResponder *responder)
{
    const QStringList segments = request.path.split(u'/', Qt::SkipEmptyParts);
    std::shared_ptr<TeeEntry> entry;
    if (!segments.isEmpty()) {
        for (const Registered &registered : std::as_const(_entries)) {
            if (registered.token == segments.first())
                entry = registered.entry;
        }
    }
    if (!entry) {
        responder->respond(404);
        return;
    }
    if (request.method != "GET" && request.method != "HEAD") {
        responder->respond(405);
        return;
    }
    // The ring takes precedence over a replay. A replay that was read to its end is cleared here,
    // which also ends the held connection, so this request goes on to a new upstream connection.
    std::shared_ptr<Kept> reader = entry->ring;
    if (!reader && entry->replay) {
        if (entry->replay->finished && !entry->replay->disposed)
            entry->endReplay();
        else
            reader = entry->replay;
    }
    // A HEAD gets the head only: it must not take the reader or the held
    // live connection from the next GET.
    if (request.isHead() && (reader || entry->held)) {
        responder->begin(200, kStream);
        responder->finish();
        return;
    }
    if (reader) {
        responder->begin(200, kStream, -1, HttpResponder::Framing::CloseDelimited);
        // Taking a new lastFeedId and filing the feed under it makes this the feed newest()
        // returns. It has neither a response nor a reopen function, as its bytes come from the
        // reader.
        const int id = ++entry->lastFeedId;
        std::shared_ptr<Feed> feed = makeFeed(entry, id, nullptr, nullptr);
        entry->feeds[id] = feed;
        feed->serve(responder);
        feed->feedFrom(reader);
        return;
    }
    // Moving out empties entry->held, so one request at most takes the connection over. If it was
    // cancelled or is not subscribed, it is ended and the request falls through to a fresh
    // connection.
    if (std::shared_ptr<Feed> held = std::move(entry->held)) {
        entry->hold(nullptr);
        if (!held->cancelled && held->subscribed) {
            responder->begin(200, kStream, -1, HttpResponder::Framing::CloseDelimited);
            held->adopt(++entry->lastFeedId, responder);
            return;
        }
        held->end();
    }
    relayUpstream(entry, request, QPointer<HttpResponder>(responder), _limits);
}

QCoro::Task<> LiveTee::relayUpstream(std::shared_ptr<TeeEntry> entry, HttpRequest request,
                                     QPointer<HttpResponder> responder, UpstreamResponse::Limits limits)
{
    // These fields belong to the player's own connection or describe a body that is not forwarded.
    // Accept-Encoding goes too, because Content-Encoding is not among the fields passed back.
    // Others, such as Range, reach the source.
    static const QList<QByteArray> dropped = {"host", "connection", "accept-encoding", "content-length",
                                              "transfer-encoding"};
    HttpHeaders headers;
    for (const auto &field : std::as_const(request.headers)) {
        const bool drop = std::any_of(dropped.cbegin(), dropped.cend(),
                                      [&](const QByteArray &name) { return sameFieldName(field.first, name); });
        if (!drop)
            headers.append(field);
    }
    UpstreamPtr response = co_await openUpstream(request.method, entry->source, headers, limits);
    // The player may have left during the wait. The QPointer turns null when the responder is
    // deleted, so it has to be tested before any use.
    if (!responder || responder->isGone())
        co_return;
    static const QList<QByteArray> passed = {"content-type", "content-range", "accept-ranges", "icy-name",
                                             "icy-metaint"};
    HttpHeaders out;
    // No response and a repeated field both end in a 502. The length is left out of the passed
    // fields because begin() receives it separately.
    bool failed = !response;
    for (const QByteArray &name : passed) {
        if (failed)
            break;
        const QList<QByteArray> values = response->headerValues(name);
        if (values.size() > 1)
            failed = true; // which of them would the player get?
        else if (!values.isEmpty())
            out.append({name, values.first()});
    }
    if (failed) {
        if (!responder->isStarted())
            responder->respond(502);
        co_return;
    }
    const bool hasLength = response->hasLength();
    if (hasLength)
        responder->begin(response->status(), out, response->contentLength());
    else
        responder->begin(response->status(), out, -1, HttpResponder::Framing::CloseDelimited);
    if (request.isHead()) {
        responder->finish();
        co_return;
    }
    const int id = ++entry->lastFeedId;
    // Only a 2xx body is marked for the tee files, so that an error page does not end up in a
    // recording. The status is read before the response is moved into the feed.
    const bool tee = response->status() >= 200 && response->status() <= 299;
    Feed::Reopen reopen;
    // A body without a length is taken as live and may be opened again with the same headers. One
    // with a length has a proper end, so its feed gets an empty reopen function.
    if (request.method == "GET" && !hasLength) {
        const QUrl source = entry->source;
        reopen = [source, headers, limits] { return reopenLive(source, headers, limits); };
    }
    std::shared_ptr<Feed> feed = makeFeed(entry, id, std::move(response), std::move(reopen));
    entry->feeds[id] = feed;
    feed->listen(tee);
    feed->serve(responder);
}

// --- tee files ---------------------------------------------------------------

QCoro::Task<> LiveTee::recordTo(QString url, std::optional<QString> path)
{
    std::shared_ptr<TeeEntry> entry = entryFor(url);
    if (!entry)
        co_return;
    co_await entry->switchTo(path);
}

qint64 LiveTee::written(const QString &url) const
{
    const std::shared_ptr<TeeEntry> entry = entryFor(url);
    return entry ? entry->written : 0;
}

bool LiveTee::writeFailed(const QString &url) const
{
    const std::shared_ptr<TeeEntry> entry = entryFor(url);
    return entry && entry->writeFailed;
}

std::optional<QDateTime> LiveTee::recordedSince(const QString &url) const
{
    const std::shared_ptr<TeeEntry> entry = entryFor(url);
    if (!entry)
        return std::nullopt;
    for (const auto &file : std::as_const(entry->files)) {
        // The index holds milliseconds since the epoch. Files without an entry in it are skipped,
        // so the answer is the first time known in list order.
        if (!file->index.isEmpty())
            return QDateTime::fromMSecsSinceEpoch(file->index.first());
    }
    return std::nullopt;
}

void LiveTee::forget(const QString &path)
{
    // The same path may be listed under several entries, so all are searched. The file being
    // written and the one a replay is reading stay, even when their path matches.
    for (const Registered &registered : std::as_const(_entries)) {
        TeeEntry &entry = *registered.entry;
        const std::shared_ptr<TeeFile> reading = entry.replay ? entry.replay->file : nullptr;
        entry.files.removeIf([&](const std::shared_ptr<TeeFile> &file) {
            return file->path == path && file != entry.current && file != reading;
        });
    }
}

// --- the entry ---------------------------------------------------------------

std::shared_ptr<Feed> TeeEntry::newest() const
{
    // Looks for the last number given out and does not fall back to an older feed: once that feed
    // has left the map the result is null, even if others remain.
    const auto it = feeds.find(lastFeedId);
    return it == feeds.end() ? nullptr : it->second;
}

bool TeeEntry::inUse() const
{
    // A feed that merely relays to a player does not count. A pending switch does, so an entry
    // about to change files is not evicted in between.
    return sink || switchPending || replay || ring || held;
}

} // namespace zelvo
