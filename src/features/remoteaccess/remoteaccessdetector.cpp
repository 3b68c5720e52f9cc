/*
 * Collects possible outside https names for home servers, probes them for WebDAV and turns the
 * answers into a report per server. detectAll() creates one shared Run and lets the detection()
 * coroutine fill it: router discovery and reverse names first, then port mappings, then
 * certificates, with a probe wave before and after the certificate reads. Helper coroutines hold
 * the Run by shared pointer and take their time limits from its clock, so a late task cannot
 * outlive the data it writes to. The order in which candidates are added matters to the end,
 * because report() sorts by it and offer() prefers the earliest usable one.
 */
#include "features/remoteaccess/remoteaccessdetector.h"

#include "data/servers/mediaconnection.h"
#include "features/remoteaccess/addressrules.h"
#include "features/remoteaccess/dns.h"
#include "features/remoteaccess/igdclient.h"
#include "features/remoteaccess/shared.h"
#include "homenet/webdav/davreply.h"

#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QRandomGenerator>
#include <QSet>
#include <QUrl>

namespace zelvo {

using std::chrono::milliseconds;
using remote::Shared;
using remote::spawn;

namespace {

// The order is a ranking: report() sorts by it, offer() breaks ties within a candidate by it, and
// startProbes() spends a host's probe allowance in this order.
const QStringList &probePaths()
{
    static const QStringList paths {QStringLiteral("/webdav/"), QStringLiteral("/dav/"), QStringLiteral("/")};
    return paths;
}

// Upper bound for asking the router for its public address; left() shortens it further when less
// of the budget remains.
constexpr milliseconds kExternalIpCap(800);

QString cleanName(const QString &name)
{
    return normalizeName(name);
}

QString probeAddress(const RemoteCandidate &candidate, const QString &path)
{
    return QStringLiteral("https://") + candidate.authority() + path;
}

// Everything one detectAll call shares. Tasks still running when the run is
// cut off keep it alive and find it closed: every limit is then zero, so
// they end at once and send nothing more.
struct Run {
    RemoteAccessSettings s;
    QStringList hosts;
    // Started by detectAll() before detection() is spawned; left() and the reported elapsed time
    // both count from it.
    QElapsedTimer clock;
    RemoteAccessDetector::Cancelled cancelled;
    std::unique_ptr<QNetworkAccessManager> client;
    bool closed = false;

    QHash<QString, QStringList> notes;
    // Candidates per server in the order found, which is also their rank.
    QHash<QString, QList<RemoteCandidate>> cands;
    // Finished probes only, by server and then address; a run that is cut off reports what has
    // arrived here.
    QHash<QString, QHash<QString, DavProbeResult>> probes;
    // Addresses already begun for a server. It keeps the second probe wave from repeating the
    // first and is what maxProbesPerHost is measured against.
    QHash<QString, QSet<QString>> probing;
    // One task per address across all servers, so two servers sharing a candidate cause a single
    // request.
    QHash<QString, std::shared_ptr<Shared<DavProbeResult>>> probeTasks;
    QList<std::shared_ptr<Shared<bool>>> pending;
    QHash<QString, std::shared_ptr<Shared<QStringList>>> ptrs;

    // The smaller of the cap and what remains of the budget, never negative. With a budget of 4000
    // ms and a cap of 1600 ms, the answer is 1600 at 1000 ms elapsed, 1000 at 3000 ms and 0 from
    // 4000 ms on.
    milliseconds left(milliseconds cap) const
    {
        if (closed)
            return milliseconds(0);
        const milliseconds rest = s.budget - milliseconds(clock.elapsed());
        if (rest.count() <= 0)
            return milliseconds(0);
        return std::min(rest, cap);
    }

    bool isCancelled() const { return cancelled && cancelled(); }

    // Host and port identify a candidate. A second find only adds its source and leaves the
    // candidate at its first position, so a name seen by reverse lookup and then in a certificate
    // is one entry with two sources. Lower case is needed because offer() compares with
    // QUrl::host(), which is lower case too.
    void add(const QString &host, const QString &name, int port, RemoteSource source)
    {
        const QString lower = name.toLower();
        QList<RemoteCandidate> &list = cands[host];
        for (RemoteCandidate &candidate : list) {
            if (candidate.host == lower && candidate.port == port) {
                if (!candidate.sources.contains(source))
                    candidate.sources.append(source);
                return;
            }
        }
        list.append(RemoteCandidate {lower, port, {source}});
    }

    RemoteAccessReport report(const QString &host, bool cut) const
    {
        RemoteAccessReport r;
        r.candidates = cands.value(host);
        // Every address the candidates could yield, best first; the position in this list is the
        // sort key below.
        QStringList rank;
        for (const RemoteCandidate &candidate : r.candidates)
            for (const QString &path : probePaths())
                rank.append(probeAddress(candidate, path));
        // QHash returns its values in no fixed order; sorting them by address first makes the
        // final order repeatable.
        QList<DavProbeResult> results = probes.value(host).values();
        // Arrival order first, so that equal positions keep it.
        std::sort(results.begin(), results.end(),
                  [](const DavProbeResult &a, const DavProbeResult &b) { return a.uri < b.uri; });
        std::stable_sort(results.begin(), results.end(), [&rank](const DavProbeResult &a, const DavProbeResult &b) {
            const qsizetype ia = rank.indexOf(a.uri), ib = rank.indexOf(b.uri);
            // An address that is not in the list gets the list's size as its position and so lands
            // behind all ranked ones.
            return (ia < 0 ? rank.size() : ia) < (ib < 0 ? rank.size() : ib);
        });
        r.probes = results;
        r.notes = notes.value(host);
        r.elapsed = milliseconds(clock.elapsed());
        r.incomplete = cut || isCancelled();
        return r;
    }

    void close()
    {
        // Set before the aborts: abort() emits finished at once, and code woken by it must already
        // find the run closed. The manager itself stays until the last task releases the Run.
        closed = true;
        if (client) {
            for (QNetworkReply *reply : client->findChildren<QNetworkReply *>())
                reply->abort();
            client->clearConnectionCache();
        }
    }
};

// Parameters are taken by value, as in the other coroutines here, because references could dangle
// once the caller has gone on. Any failure gives an empty list.
QCoro::Task<QStringList> ptrLookup(std::shared_ptr<Run> run, QString gateway, QString host, milliseconds limit)
{
    if (limit.count() <= 0 || run->closed)
        co_return QStringList();
    // The same id is handed to Dns::parse() below, to tie the answer to this query.
    const quint16 id = quint16(QRandomGenerator::system()->bounded(65536));
    QByteArray query;
    // Building the query can throw, for instance on a host it cannot reverse; that counts as
    // having no name.
    try {
        query = Dns::query(id, Dns::reverseName(host));
    } catch (...) {
        co_return QStringList();
    }
    const std::optional<QByteArray> answer = co_await run->s.net->udpRequest(gateway, 53, query, limit);
    if (!answer)
        co_return QStringList();
    const auto records = Dns::parse(*answer, id);
    QStringList names;
    if (!records)
        co_return names;
    for (const DnsRecord &record : *records) {
        // Type 12 is PTR in DNS; other records in the answer are skipped.
        if (record.type == 12 && record.data && !record.data->isEmpty())
            names.append(*record.data);
    }
    co_return names;
}

// Starts a lookup or returns the one already started for this gateway and host. Step 2 of
// detection() calls it to start the work and step 5 to collect it; the limit of the first call is
// the one that counts.
std::shared_ptr<Shared<QStringList>> ptrOnce(const std::shared_ptr<Run> &run, const QString &gateway,
                                             const QString &host, milliseconds limit)
{
    const QString key = gateway + QLatin1Char('|') + host;
    if (auto known = run->ptrs.value(key))
        return known;
    auto task = spawn(ptrLookup(run, gateway, host, limit));
    run->ptrs.insert(key, task);
    return task;
}

// The head of a plain-http GET of "/" without following redirects; the body
// is dropped. Status 0 for any failure.
struct HttpHead {
    int status = 0;
    QList<QNetworkReply::RawHeaderPair> headers;
};

QCoro::Task<HttpHead> httpHead(std::shared_ptr<Run> run, QString host, milliseconds limit)
{
    // The check for zero matters beyond saving work: a transfer timeout of 0 would mean no timeout
    // at all in Qt.
    if (limit.count() <= 0 || run->closed || !run->client)
        co_return HttpHead();
    QUrl url;
    url.setScheme(QStringLiteral("http"));
    url.setHost(host);
    url.setPath(QStringLiteral("/"));
    QNetworkRequest request(url);
    // redirectHost() needs the 3xx reply itself with its Location header, which following the
    // redirect would hide.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    request.setAttribute(QNetworkRequest::Http2AllowedAttribute, false);
    request.setTransferTimeout(int(limit.count()));
    DavReply reply(run->client->get(request));
    const bool head = co_await reply.waitForHead(int(limit.count()));
    HttpHead out;
    if (!head || !reply.reply())
        co_return out;
    out.status = reply.status();
    out.headers = reply.reply()->rawHeaderPairs();
    co_return out;
}

// Looks first at the texts discovery already brought, which costs no request, and only then asks
// the gateway for its response headers. Without a discovery result the headers alone decide.
QCoro::Task<bool> isKeenetic(std::shared_ptr<Run> run, QString gateway, std::optional<IgdFound> found,
                             milliseconds limit)
{
    QString text;
    if (found) {
        text = found->first.value_or(QString()) + QLatin1Char(' ') + found->second.server.value_or(QString())
            + QLatin1Char(' ') + found->second.modelName.value_or(QString());
    } else {
        text = QStringLiteral("  ");
    }
    if (text.toLower().contains(QLatin1String("keenetic")))
        co_return true;
    if (limit.count() <= 0)
        co_return false;
    const HttpHead head = co_await httpHead(run, gateway, limit);
    for (const auto &pair : head.headers) {
        // HTTP header names are case-insensitive, hence the lower-casing before the prefix test.
        const QByteArray name = pair.first.toLower();
        if (name.startsWith("x-ndm-") || name.startsWith("ndm-"))
            co_return true;
    }
    co_return false;
}

// At most one name: the host that the router's redirect points to, if it is public. Scheme, port
// and path of the target are ignored.
QCoro::Task<QStringList> redirectHost(std::shared_ptr<Run> run, milliseconds limit)
{
    if (limit.count() <= 0)
        co_return QStringList();
    const HttpHead head = co_await httpHead(run, run->s.keeneticAddress, limit);
    // Also covers the status 0 that httpHead() gives for a failure.
    if (head.status < 300 || head.status > 399)
        co_return QStringList();
    QString location;
    for (const auto &pair : head.headers) {
        if (pair.first.toLower() == "location")
            location = QString::fromLatin1(pair.second);
    }
    const QString host = QUrl(location).host();
    if (!isPublicName(host))
        co_return QStringList();
    QStringList names;
    names.append(normalizeName(host));
    co_return names;
}

// Files the result of a possibly shared probe under one server. Each server wanting the address
// has its own storeProbe, and detection() waits for these rather than for the probes, so that the
// results are in place when it ends.
QCoro::Task<bool> storeProbe(std::shared_ptr<Run> run, QString host, QString address,
                             std::shared_ptr<Shared<DavProbeResult>> task)
{
    DavProbeResult result = co_await *task;
    run->probes[host].insert(address, result);
    co_return true;
}

// The probe gets the client as a plain pointer; the run held in this frame keeps that client alive
// meanwhile.
QCoro::Task<DavProbeResult> runProbe(std::shared_ptr<Run> run, QString address, milliseconds limit)
{
    DavProbeResult result = co_await run->s.probe(run->client.get(), address, limit);
    co_return result;
}

// Begins probes for candidates not yet tried, without waiting for them. It may be called again
// after more candidates were added, as detection() does once the certificates are read.
void startProbes(const std::shared_ptr<Run> &run)
{
    for (const QString &host : run->hosts) {
        for (const RemoteCandidate &candidate : run->cands.value(host)) {
            for (const QString &path : probePaths()) {
                const QString address = probeAddress(candidate, path);
                QSet<QString> &started = run->probing[host];
                // With three paths per candidate, an allowance of 18 covers the first six
                // candidates of a server; later ones are not probed for it.
                if (started.contains(address) || started.size() >= run->s.maxProbesPerHost)
                    continue;
                started.insert(address);
                std::shared_ptr<Shared<DavProbeResult>> task = run->probeTasks.value(address);
                if (!task) {
                    const milliseconds limit = run->left(run->s.probeTimeout);
                    if (limit.count() > 0) {
                        // The fallback carries the address, because report() and offer() rank a
                        // result by its uri.
                        DavProbeResult fallback;
                        fallback.uri = address;
                        fallback.error = QStringLiteral("network");
                        task = spawn(runProbe(run, address, limit), fallback);
                    } else {
                        // No time left: a ready-made timeout result is stored without touching the
                        // network, so the report still lists the address.
                        DavProbeResult none;
                        none.uri = address;
                        none.kind = DavProbeKind::unreachable;
                        none.error = QStringLiteral("timeout");
                        task = Shared<DavProbeResult>::of(none);
                    }
                    run->probeTasks.insert(address, task);
                }
                run->pending.append(spawn(storeProbe(run, host, address, task), false));
            }
        }
    }
}

// A certificate read under way, with the server and port its names are to be credited to. Reads
// are started together but awaited in list order, so candidate order does not depend on which
// server answers first.
struct CertRead {
    QString host;
    int port;
    std::shared_ptr<Shared<std::optional<TlsPeer>>> peer;
};

// The result is true even after a cancel, which report() checks by itself; false comes only from
// the value detectAll() passes to spawn().
QCoro::Task<bool> detection(std::shared_ptr<Run> run)
{
    RemoteNet *net = run->s.net.get();

    // 1. The gateway guesses: "<a.b.c>.1" of each private address.
    QStringList guesses;
    for (const QString &address : net->localIPv4()) {
        const QStringList parts = address.split(QLatin1Char('.'));
        if (parts.size() != 4)
            continue;
        const QString guess = parts.mid(0, 3).join(QLatin1Char('.')) + QStringLiteral(".1");
        if (!guesses.contains(guess))
            guesses.append(guess);
    }

    // 2. Discovery: gateway, reverse lookups, all at once under one limit.
    const milliseconds discovery = run->left(run->s.lookupTimeout);
    auto igd = spawn(_findIgd(run->client.get(), net, guesses, discovery));
    QStringList privateHosts;
    QHash<QString, std::shared_ptr<Shared<QStringList>>> systemNames;
    for (const QString &host : run->hosts) {
        if (ipv4Kind(host) != Ipv4Kind::private_)
            continue;
        privateHosts.append(host);
        // The returned task is dropped on purpose: ptrOnce() remembers it, and it runs while the
        // gateway search is awaited.
        for (const QString &guess : guesses)
            ptrOnce(run, guess, host, discovery);
        systemNames.insert(host, spawn(net->systemReverse(host, discovery)));
    }

    // 3. The gateway.
    const std::optional<IgdFound> found = co_await *igd;
    // The discovered router wins over the first guess; with neither, the name stays empty and the
    // steps that need a gateway are skipped.
    QString gateway;
    if (found)
        gateway = found->second.host();
    else if (!guesses.isEmpty())
        gateway = guesses.first();

    // 4. Is it a Keenetic router?
    auto keenetic = gateway.isEmpty() ? Shared<bool>::of(false)
                                      : spawn(isKeenetic(run, gateway, found, discovery), false);

    // 5. Reverse names.
    QHash<QString, QStringList> reverse;
    for (const QString &host : privateHosts) {
        QStringList names;
        for (const QString &guess : guesses) {
            const QStringList got = co_await *ptrOnce(run, guess, host, discovery);
            names += got;
        }
        const QStringList system = co_await *systemNames.value(host);
        names += system;
        // A gateway among the guesses has been asked already; any other one is asked here for the
        // first time.
        if (!gateway.isEmpty() && !guesses.contains(gateway)) {
            const QStringList got = co_await *ptrOnce(run, gateway, host, discovery);
            names += got;
        }
        QStringList cleaned;
        // Duplicates are judged after cleaning, so the same name from router and system, differing
        // in case or a trailing dot, counts once.
        for (const QString &name : names) {
            const QString clean = cleanName(name);
            if (!clean.isEmpty() && !cleaned.contains(clean))
                cleaned.append(clean);
        }
        for (const QString &name : cleaned) {
            if (isPublicName(name))
                run->add(host, name, 443, RemoteSource::ptr);
            else
                run->notes[host].append(QStringLiteral("PTR %1 is not a public name").arg(name));
        }
        // Names that are not public are kept here as well; step 8 filters them again.
        reverse.insert(host, cleaned);
    }

    // 6.
    const bool routerIsKeenetic = co_await *keenetic;

    // 7. Port mappings on the router's public address.
    if (found) {
        IgdClient igdClient(run->client.get());
        const IgdService service = found->second;
        IgdStatus status;
        status.externalAddress = co_await igdClient.externalIp(service, run->left(kExternalIpCap));
        QList<IgdPortMapping> mappings;
        // Mappings are read only behind a public address, since a mapping on a private or CGNAT
        // address cannot be reached from the internet.
        if (status.publicAddress() && !run->isCancelled()) {
            const QDeadlineTimer deadline(run->left(run->s.lookupTimeout));
            mappings = co_await igdClient.mappings(service, deadline);
        }
        for (const QString &host : run->hosts) {
            if (status.publicAddress()) {
                for (const IgdPortMapping &mapping : mappings) {
                    // The client is compared as text, so a server given by name matches no mapping
                    // that lists an IP address. The internal port is not looked at; the probe
                    // finds out whether https WebDAV answers on the external one.
                    if (mapping.internalClient == host && mapping.protocol == QLatin1String("TCP") && mapping.enabled)
                        run->add(host, *status.externalAddress, mapping.externalPort, RemoteSource::portMapping);
                }
            } else if (status.externalAddress) {
                const Ipv4Kind kind = *status.externalKind();
                const QString kindText = kind == Ipv4Kind::cgnat ? QStringLiteral("CGNAT") : ipv4KindName(kind);
                run->notes[host].append(QStringLiteral("router WAN %1 is %2: no port-mapping candidates")
                                            .arg(*status.externalAddress, kindText));
            }
        }
    }

    // 8. Certificates, alongside the first probe wave.
    if (run->isCancelled())
        co_return true;
    // The first wave covers reverse names and port mappings and runs while the certificates are
    // read.
    startProbes(run);
    const milliseconds tlsLimit = run->left(run->s.tlsTimeout);
    QList<CertRead> reads;
    for (const QString &host : run->hosts) {
        // Certificates are read from private addresses and from host names, not from other literal
        // IP addresses.
        if (isIpLiteral(host) && ipv4Kind(host) != Ipv4Kind::private_)
            continue;
        for (int port : run->s.certPorts) {
            reads.append({host, port, spawn(net->tlsPeer(host, quint16(port), tlsLimit))});
            // On 443 the read is repeated with up to two public reverse names as SNI, because a
            // server may show a different certificate depending on the name asked for.
            if (port != 443)
                continue;
            int named = 0;
            for (const QString &name : reverse.value(host)) {
                if (named == 2)
                    break;
                if (!isPublicName(name))
                    continue;
                ++named;
                reads.append({host, port, spawn(net->tlsPeer(host, quint16(port), tlsLimit, name))});
            }
        }
    }
    std::shared_ptr<Shared<std::optional<TlsPeer>>> routerCert;
    std::shared_ptr<Shared<QStringList>> routerRedirect;
    // The router's own names belong to the gateway, so they are looked up only when the gateway is
    // one of the servers asked about.
    if (routerIsKeenetic && !gateway.isEmpty() && run->hosts.contains(gateway)) {
        routerCert = spawn(net->tlsPeer(run->s.keeneticAddress, 443, tlsLimit));
        routerRedirect = spawn(redirectHost(run, tlsLimit));
    }
    for (const CertRead &read : reads) {
        const std::optional<TlsPeer> peer = co_await *read.peer;
        if (!peer)
            continue;
        for (const QString &name : RemoteAccessDetector::usableCertNames(peer->names)) {
            // A name is tried on 443 whatever port it was read from, plus one port derived from
            // the read: 5001 adds 5006, 8443 adds 8443, and 443 adds nothing.
            run->add(read.host, name, 443, RemoteSource::tls);
            if (read.port == 5001)
                run->add(read.host, name, 5006, RemoteSource::tls);
            else if (read.port != 443)
                run->add(read.host, name, read.port, RemoteSource::tls);
        }
    }
    // Both router tasks are set together, so testing one is enough.
    if (routerCert) {
        QStringList routerNames;
        const std::optional<TlsPeer> peer = co_await *routerCert;
        if (peer)
            routerNames = RemoteAccessDetector::usableCertNames(peer->names);
        const QStringList redirected = co_await *routerRedirect;
        for (const QString &name : RemoteAccessDetector::usableCertNames(redirected)) {
            if (!routerNames.contains(name))
                routerNames.append(name);
        }
        for (const QString &name : routerNames)
            run->add(gateway, name, 443, RemoteSource::keenetic);
    }
    if (run->isCancelled())
        co_return true;
    // Second wave, for the candidates the certificates and the router added.
    startProbes(run);
    // The pending list does not grow while it is awaited.
    const QList<std::shared_ptr<Shared<bool>>> pending = run->pending;
    for (const auto &store : pending)
        co_await *store;
    co_return true;
}

} // namespace

QString remoteSourceName(RemoteSource source)
{
    switch (source) {
    case RemoteSource::ptr: return QStringLiteral("ptr");
    case RemoteSource::portMapping: return QStringLiteral("portMapping");
    case RemoteSource::tls: return QStringLiteral("tls");
    case RemoteSource::keenetic: return QStringLiteral("keenetic");
    }
    return {};
}

QString printedName(RemoteSource source)
{
    return QStringLiteral("RemoteSource.") + remoteSourceName(source);
}

// Also the middle part of every probe address, so a change of format here changes what is
// requested and the keys results are stored under.
QString RemoteCandidate::authority() const
{
    return port == 443 ? host : host + QLatin1Char(':') + QString::number(port);
}

QString RemoteCandidate::toString() const
{
    QStringList names;
    for (RemoteSource source : sources)
        names.append(remoteSourceName(source));
    return authority() + QStringLiteral(" (") + names.join(QLatin1Char('+')) + QLatin1Char(')');
}

// The lowest score wins, computed as candidate position times 10 plus path position. The first
// candidate at "/" scores 2 and beats the second at "/webdav/" with 10; an unknown path counts 9,
// still below the next candidate.
std::optional<RemoteOffer> RemoteAccessReport::offer() const
{
    int best = 1 << 30;
    const DavProbeResult *choice = nullptr;
    for (const DavProbeResult &probe : probes) {
        const bool usable = probe.kind == DavProbeKind::open
            || (probe.kind == DavProbeKind::needsSignIn && probe.scheme
                && probe.scheme->toLower() == QLatin1String("basic"));
        // Read with 443 as the default port, matching authority(), which leaves that port out.
        const QUrl url(probe.uri);
        if (!usable || url.scheme().toLower() != QLatin1String("https"))
            continue;
        // Stands for a result that matches no candidate, placing it behind those that do.
        int candidateRank = 999;
        for (qsizetype i = 0; i < candidates.size(); ++i) {
            if (candidates[i].host == url.host() && candidates[i].port == url.port(443)) {
                candidateRank = int(i);
                break;
            }
        }
        const qsizetype path = probePaths().indexOf(url.path());
        const int score = candidateRank * 10 + (path < 0 ? 9 : int(path));
        if (score < best) {
            best = score;
            choice = &probe;
        }
    }
    if (!choice)
        return std::nullopt;
    return RemoteOffer {choice->uri, choice->kind == DavProbeKind::needsSignIn};
}

QString displayRemoteUrl(const QString &url)
{
    return RemoteEndpoint {url, std::nullopt, QString()}.display();
}

// A caller may pass settings with a null net or an empty probe; filling them here lets the run use
// both unchecked.
RemoteAccessDetector::RemoteAccessDetector(RemoteAccessSettings settings)
    : _settings(std::move(settings))
{
    if (!_settings.net)
        _settings.net = std::make_shared<IoRemoteNet>();
    if (!_settings.probe)
        _settings.probe = probeWebdav;
}

RemoteAccessDetector::~RemoteAccessDetector() = default;

QStringList RemoteAccessDetector::usableCertNames(const QStringList &names)
{
    QStringList out;
    for (const QString &name : names) {
        const QString clean = cleanName(name);
        // A wildcard such as "*.example.net" names no concrete host that could be probed.
        if (clean.startsWith(QLatin1String("*.")) || clean.contains(QLatin1Char('*')) || !isPublicName(clean))
            continue;
        if (!out.contains(clean))
            out.append(clean);
    }
    return out;
}

QCoro::Task<QHash<QString, RemoteAccessReport>> RemoteAccessDetector::detectAll(QStringList hosts,
                                                                               Cancelled cancelled)
{
    auto run = std::make_shared<Run>();
    // A copy, so tasks that outlast this call never reach back into the detector.
    run->s = _settings;
    run->client = std::make_unique<QNetworkAccessManager>();
    for (const QString &host : hosts) {
        if (!run->hosts.contains(host))
            run->hosts.append(host);
    }
    run->clock.start();
    run->cancelled = cancelled;

    auto finished = spawn(detection(run), false);
    // 4600 ms with the default settings. The grace lets steps limited by the budget finish and
    // file their results.
    const milliseconds cutoff = run->s.budget + run->s.cutoffGrace;
    const bool inTime = co_await finished->waitFor(cutoff - milliseconds(run->clock.elapsed()));
    // An error inside the run counts like the cut-off.
    const bool cut = !inTime || !finished->value();
    QHash<QString, RemoteAccessReport> reports;
    // Reports are taken before close(), so results caused by aborting the remaining requests do
    // not get into them.
    for (const QString &host : run->hosts)
        reports.insert(host, run->report(host, cut));
    run->close();
    co_return reports;
}

// Goes through the virtual detectAll() with a list of one, so an override of that method serves
// this call too.
QCoro::Task<RemoteAccessReport> RemoteAccessDetector::detect(QString host, Cancelled cancelled)
{
    QStringList hosts;
    hosts.append(host);
    const QHash<QString, RemoteAccessReport> reports = co_await detectAll(hosts, cancelled);
    co_return reports.value(host);
}

} // namespace zelvo
