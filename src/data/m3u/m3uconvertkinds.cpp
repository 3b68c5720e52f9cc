// The conversion's first passes: each entry's kind (live, movie or
// episode) from its own data and its group's votes, then what its id and
// its series need of the folding and marker patterns.

#include "data/m3u/m3uconverter.h"

#include "core/parallel.h"
#include "core/textfold.h"

#include <iterator>
#include <mutex>

namespace zelvo {

namespace {

// Position in kVideoExtensions; 0 when the extension is not a video one.
quint8 videoExtensionCode(QStringView extension)
{
    for (quint8 i = 1; i < std::size(kVideoExtensions); ++i) {
        if (extension == QLatin1StringView(kVideoExtensions[i]))
            return i;
    }
    return 0;
}

QStringView trimmedGroup(const M3uRef &entry)
{
    const std::optional<QStringView> group = entry.group();
    return group ? trimSpace(*group) : QStringView();
}

// A text to look a view up by in a hash keyed by QString, without a copy;
// valid while the view's text is. Never stored as a key.
QString lookupKey(QStringView text)
{
    return QString::fromRawData(text.data(), text.size());
}

QStringView viewOr(const std::optional<QStringView> &text)
{
    return text ? *text : QStringView();
}

} // namespace

const QString &Converter::folded(QStringView group)
{
    auto it = _foldedGroups.constFind(lookupKey(group));
    if (it == _foldedGroups.cend())
        it = _foldedGroups.insert(group.toString(), normalizeForSearch(group));
    return *it;
}

void Converter::addHost(const QString &host)
{
    if (!host.isEmpty() && !_hosts.contains(host)) {
        _hosts.insert(host);
        _index.hosts.append(host);
    }
}

void Converter::classify()
{
    // First pass: what each entry's own data makes sure of, with the group
    // votes, in chunks of the playlist that every core takes in turn. Hosts
    // go in playlist order: each chunk keeps its own first-seen list, joined
    // in order.
    _classes.resize(size_t(_count));
    // Only the search for repeated URLs below needs their hashes.
    std::vector<quint64> urlHashes;
    reserveHuge(urlHashes, size_t(_count));
    urlHashes.resize(size_t(_count));
    // A chunk's votes join the common table as soon as it is done, so that
    // what the chunks hold together does not grow with the number of cores
    // (there are a few chunks per core).
    const qsizetype sliceTotal = chunkCount(_count);
    std::vector<QStringList> sliceHosts(static_cast<size_t>(sliceTotal));
    QHash<QString, int> votes;
    std::mutex votesLock;
    parallelChunks(_count, sliceTotal, [&](qsizetype slice, qsizetype begin, qsizetype end) {
        QStringList &hosts = sliceHosts[size_t(slice)];
        QHash<QString, int> localVotes;
        QSet<QString> seen;
        // Neighbouring entries mostly share their host and their group:
        // compared with the last one before a table is hashed into.
        QString lastHost;
        QStringView lastGroup;
        int *lastVotes = nullptr;
        QString decoded;
        for (qsizetype i = begin; i < end; ++i) {
            const M3uRef entry = this->entry(i);
            // The parts' views point into decoded: done with before the
            // next entry's link is decoded.
            const M3uUrlParts url = m3uUrlParts(entry.url(decoded));
            if (!url.host.isEmpty() && url.host != lastHost) {
                const auto known = seen.constFind(lookupKey(url.host));
                if (known == seen.cend()) {
                    lastHost = url.host.toString();
                    seen.insert(lastHost);
                    hosts.append(lastHost);
                } else {
                    lastHost = *known;
                }
            }
            Classified &c = _classes[size_t(i)];
            urlHashes[size_t(i)] = ViewTable::hashOf(QByteArrayView(entry.url()));
            c.groupHash = ViewTable::hashOf(viewOr(entry.group()));
            QString scratch;
            c.videoExt = videoExtensionCode(extensionView(url.path, scratch));
            if (const std::optional<M3uClass> sure = _sureClass(entry, url)) {
                c.sure = true;
                c.kind = sure->kind;
                c.hasId = sure->xtreamId.has_value();
                c.id = sure->xtreamId.value_or(0);
                const QStringView group = trimmedGroup(entry);
                if (!group.isEmpty()) {
                    if (!lastVotes || group != lastGroup) {
                        auto known = localVotes.find(lookupKey(group));
                        if (known == localVotes.end())
                            known = localVotes.insert(group.toString(), 0);
                        // Valid until the next insertion, which sets it again.
                        lastVotes = &*known;
                        lastGroup = group;
                    }
                    *lastVotes += sure->kind == M3uKind::live ? -1 : 1;
                }
            }
        }
        // Sums: the order the chunks come in does not matter.
        const std::lock_guard lock(votesLock);
        if (votes.isEmpty()) {
            votes = std::move(localVotes);
            return;
        }
        for (auto it = localVotes.cbegin(); it != localVotes.cend(); ++it)
            votes[it.key()] += it.value();
    });
    for (const QStringList &hosts : sliceHosts) {
        for (const QString &host : hosts)
            addHost(host);
    }
    qsizetype live = 0;
    qsizetype movies = 0;
    for (const Classified &c : _classes) {
        live += c.kind == M3uKind::live;
        movies += c.kind == M3uKind::movie;
    }
    // Second pass: the entries left open follow their group.
    // Neighbours mostly share their group: its vote and folding are looked
    // up when it changes.
    QStringView lastGroup;
    int lastVote = 0;
    QString lastFolded;
    bool hasLast = false;
    for (qsizetype i = 0; i < _count; ++i) {
        Classified &c = _classes[size_t(i)];
        if (c.sure)
            continue;
        const M3uRef entry = this->entry(i);
        const QStringView group = trimmedGroup(entry);
        if (!hasLast || group != lastGroup) {
            hasLast = true;
            lastGroup = group;
            lastVote = votes.value(lookupKey(group));
            lastFolded = folded(group);
        }
        c.kind = _groupClass(entry, lastVote, lastFolded).kind;
    }
    qint32 episodes = 0;
    for (Classified &c : _classes) {
        if (c.kind == M3uKind::episode)
            c.slot = episodes++;
    }
    // Repeated URLs are found before anything is worked out for them: the
    // live links on one core, the movies' on the other, which also sizes
    // the tables to come once (growing tables of a million entries step by
    // step costs more than filling them). The counts of the first pass
    // are enough for that: the entries left open counted as live.
    const auto urlOf = [this](int other) { return QByteArrayView(this->entry(other).url()); };
    const auto findRepeats = [&](M3uKind kind, qsizetype count) {
        ViewTable byUrl; // first seen only
        byUrl.reserve(count);
        for (qsizetype i = 0; i < _count; ++i) {
            Classified &c = _classes[size_t(i)];
            if (c.kind != kind)
                continue;
            const quint64 hash = urlHashes[size_t(i)];
            c.sameAs = byUrl.find(hash, urlOf(int(i)), urlOf);
            if (c.sameAs < 0)
                byUrl.insert(hash, int(i));
        }
    };
    parallelSlices(2, 2, [&](qsizetype part, qsizetype, qsizetype) {
        if (part == 0) {
            findRepeats(M3uKind::live, live);
            return;
        }
        _live.reserve(size_t(live));
        _liveIds.reserve(live);
        _liveUrls.reserve(live);
        _guideIds.reserve(live);
        _nameKeys.reserve(live);
        _episodeUrls.reserve(_count - live - movies);
        _movies.reserve(size_t(movies));
        _movieIds.reserve(movies);
        _movieIndex.reserve(movies);
        _markers.resize(size_t(episodes));
        _episodeKeys.resize(size_t(episodes));
        findRepeats(M3uKind::movie, movies);
    });
}

void Converter::prepare()
{
    // What each entry needs of the folding and marker patterns depends on
    // nothing but the entry and its kind: made on every core before the
    // claims, which need the playlist order.
    const qsizetype n = _count;
    parallelChunks(n, chunkCount(n), [this](qsizetype, qsizetype begin, qsizetype end) {
        for (qsizetype i = begin; i < end; ++i) {
            const M3uRef entry = this->entry(i);
            const QStringView name = entry.name();
            Classified &c = _classes[size_t(i)];
            switch (c.kind) {
            case M3uKind::live: {
                if (c.sameAs >= 0)
                    break;
                if (!c.hasId)
                    c.id = stableId({u"live|", normalizeForSearch(name), u"|", trimmedGroup(entry)});
                break;
            }
            case M3uKind::movie:
                if (c.sameAs < 0 && !c.hasId)
                    c.id = stableId({u"movie|", normalizeForSearch(name), u"|", trimmedGroup(entry)});
                break;
            case M3uKind::episode: {
                // Only a marker in the name makes an entry an episode, so there is one.
                EpisodeMarker found = episodeOf(name).value_or(EpisodeMarker{});
                const QStringView group = trimmedGroup(entry);
                if (found.showTitle.isEmpty())
                    found.showTitle = (group.isEmpty() ? name : group).toString();
                QString key = normalizeForSearch(found.showTitle);
                key.append(u'|');
                key.append(group);
                _episodeKeys[size_t(c.slot)] = std::move(key);
                _markers[size_t(c.slot)] = std::move(found);
                break;
            }
            }
        }
    });
}

} // namespace zelvo
