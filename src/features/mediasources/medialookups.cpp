// Look-ups that tie one saved server to another: the same folder elsewhere,
// and the servers on the same machine.
#include "features/mediasources/mediasourceservice.h"
#include "homenet/net/locality.h"
#include "core/waker.h"

#include <QHostAddress>
#include <QSet>

namespace zelvo {

namespace {

// Used twice: lookupHost gets it as its limit, and _addressesOf waits no longer than this for
// whichever resolver is set, so a replaced resolver that never answers cannot hold up the look-up.
constexpr int kLookupMs = 2000;

QCoro::Task<QStringList> systemResolve(QString host)
{
    const std::optional<QList<QHostAddress>> addresses = co_await lookupHost(host, kLookupMs);
    QStringList texts;
    if (addresses) {
        for (const QHostAddress &address : *addresses)
            texts.append(address.toString());
    }
    co_return texts;
}

// Shared by runLookup and its caller, because the caller may give up first and the late answer
// still needs a place to go. Addresses without a value mean failed or not yet answered, which an
// empty list does not.
struct Lookup {
    std::optional<QStringList> addresses;
    Waker waker;
};

// Runs the (replaceable) resolver apart, so that its caller can stop
// waiting for it.
QCoro::Task<void> runLookup(QString host, std::shared_ptr<Lookup> lookup)
{
    try {
        const MediaSourceService::HostResolver resolve = MediaSourceService::resolveHost;
        QStringList addresses = co_await resolve(host);
        lookup->addresses = addresses;
    } catch (...) {
    }
    // Reached after a failure too, so the caller goes on at once instead of sitting out the whole
    // limit.
    lookup->waker.wake();
}

// The first folder of a listing whose trimmed, lower-cased name is `name`'s.
const MediaEntry *folderNamed(const QList<MediaEntry> &entries, const QString &name)
{
    const QString wanted = name.trimmed().toLower();
    for (const MediaEntry &entry : entries) {
        if (entry.isDir && entry.name.trimmed().toLower() == wanted)
            return &entry;
    }
    return nullptr;
}

} // namespace

MediaSourceService::HostResolver MediaSourceService::defaultResolveHost()
{
    return &systemResolve;
}

MediaSourceService::HostResolver MediaSourceService::resolveHost = MediaSourceService::defaultResolveHost();

// The set starts with the lower-cased host itself, so it is not empty even when nothing resolves;
// an IP literal needs no look-up and stays alone in it.
QCoro::Task<QStringList> MediaSourceService::_addressesOf(QString host)
{
    const QString lower = host.toLower();
    QStringList set{lower};
    if (!QHostAddress(lower).isNull() || !resolveHost)
        co_return set;
    auto lookup = std::make_shared<Lookup>();
    QCoro::Task<void> running = runLookup(lower, lookup);
    // A QCoro task starts running at the call, so a resolver that answers without suspending has
    // already filled the addresses here.
    if (!lookup->addresses)
        co_await lookup->waker.wait(std::chrono::milliseconds(kLookupMs));
    if (lookup->addresses) {
        for (const QString &address : *lookup->addresses) {
            if (!set.contains(address))
                set.append(address);
        }
    }
    co_return set;
}

// Finds the longest run of names that exists from the server's root down, leaving out leading
// names as needed. With names Media, Films, 2020 and a root that holds only Films, the first start
// finds nothing and the second gives Films, 2020. The third could give one folder at most, so the
// search ends there.
QCoro::Task<QList<MediaEntry>> MediaSourceService::matchFolder(MediaConnection connection, QStringList names,
                                                               Password password)
{
    QList<MediaEntry> best;
    if (names.isEmpty())
        co_return best;
    QList<MediaEntry> start;
    try {
        start = co_await browse(connection, std::nullopt, password);
    } catch (...) {
        co_return best;
    }
    try {
        for (qsizetype i = 0; i < names.size(); ++i) {
            if (best.size() >= names.size() - i)
                break;
            QList<MediaEntry> chain;
            QList<MediaEntry> listing = start;
            qsizetype at = i;
            while (at < names.size()) {
                const MediaEntry *match = folderNamed(listing, names[at]);
                if (!match)
                    break;
                // Copied before the next listing replaces this one, since match points into it.
                chain.append(*match);
                ++at;
                if (at == names.size())
                    break;
                const QString id = chain.last().id;
                listing = co_await browse(connection, id, password);
            }
            if (chain.size() > best.size())
                best = chain;
        }
    } catch (...) {
        // A listing failed: the best chain so far is the answer.
    }
    co_return best;
}

QCoro::Task<QList<MediaConnection>> MediaSourceService::sameDeviceAs(MediaConnection connection)
{
    QList<MediaConnection> same;
    if (!_store->loaded())
        co_await _store->load();
    QList<MediaConnection> candidates;
    for (const MediaConnection &server : _store->servers()) {
        if (server.id != connection.id && server.type != MediaSourceType::dlna && !server.host.isEmpty())
            candidates.append(server);
    }
    if (candidates.isEmpty() || connection.host.isEmpty())
        co_return same;
    const QStringList mine = co_await _addressesOf(connection.host);
    for (const MediaConnection &candidate : candidates) {
        bool match = candidate.host.compare(connection.host, Qt::CaseInsensitive) == 0;
        if (!match) {
            // The candidates are resolved one after another, so slow look-ups add up.
            const QStringList theirs = co_await _addressesOf(candidate.host);
            for (const QString &address : theirs)
                match = match || mine.contains(address);
        }
        if (match)
            same.append(candidate);
    }
    co_return same;
}

} // namespace zelvo
