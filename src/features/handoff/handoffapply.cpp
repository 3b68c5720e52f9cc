/*
 * Works a decoded handoff payload into this device's accounts, settings, adult lock and home
 * servers, and may then open an account. Received accounts and servers are first matched against
 * the stored ones, so a repeated handoff updates entries under their old ids. The accounts
 * resolved in the first step are picked by position in the opening step, so they must keep the
 * payload's order. The app state and the server store could go away during a wait, so both are
 * held in a QPointer. A failed PIN import, server save or background rebuild is logged and the
 * rest goes on.
 */
#include "features/handoff/handoffapply.h"

#include "core/log.h"
#include "data/settings/settingsstore.h"
#include "data/userstore/syncservice.h"
#include "features/adult/adultlock.h"
#include "features/handoff/portablesettings.h"
#include "features/mediasources/mediasourceservice.h"
#include "state/appstate.h"
#include "state/deviceidentity.h"

#include <QDateTime>
#include <QPointer>
#include <QSet>
#include <QUrl>

#include <algorithm>
#include <exception>

namespace zelvo {

namespace {

// Gives an unnamed account its host as a label, without port, path or query. Text that strict
// parsing refuses comes back unchanged.
QString nameFromUrl(const QString &url)
{
    const QUrl parsed(url, QUrl::StrictMode);
    if (!parsed.isValid())
        return url;
    return parsed.host();
}

// Compares the account fields but not the id. A true answer keeps the account out of the write, so
// a new field that handoffs carry must be compared here too, or a change to it alone would be
// lost.
bool sameAccount(const Profile &a, const Profile &b)
{
    return a.kind() == b.kind() && a.name() == b.name() && a.url() == b.url() && a.username() == b.username()
           && a.password() == b.password() && a.epg() == b.epg() && a.ua() == b.ua();
}

QString keyOf(const Profile &profile)
{
    return handoffAccountKey(profile.kind(), profile.url(), profile.username());
}

// applyHandoff starts this without awaiting it, so an exception would reach nobody; it has to be
// caught and logged here.
QCoro::Task<void> rebuildQuietly()
{
    try {
        QCoro::Task<void> building = AppState::instance().rebuildFromCache();
        co_await building;
    } catch (const std::exception &e) {
        zlog("handoff", QStringLiteral("rebuilding the list failed: %1").arg(QString::fromUtf8(e.what())),
             LogLevel::warning);
    }
}

// "srv", the time in microseconds in base 36, "h" and a count kept per run.
QString newServerId(int &counter, const QList<MediaConnection> &stored)
{
    // The clock cannot tell apart two ids made in the same millisecond, so the count goes up with
    // each try, also after a clash: "h0", then "h1".
    for (;;) {
        const QString id = QStringLiteral("srv")
                           + QString::number(QDateTime::currentMSecsSinceEpoch() * 1000, 36)
                           + QLatin1Char('h') + QString::number(counter++);
        const bool used = std::any_of(stored.cbegin(), stored.cend(),
                                      [&](const MediaConnection &server) { return server.id == id; });
        if (!used)
            return id;
    }
}

} // namespace

QString handoffAccountKey(ProfileKind kind, const QString &url, const QString &username)
{
    const Profile profile(QString(), QString(), url, username);
    if (kind == ProfileKind::m3u)
        return QStringLiteral("m3u|") + profile.playlistUrl();
    // The password is not part of the key: an account whose password changed on the sender still
    // finds its stored entry and updates it instead of becoming a second one.
    return QStringLiteral("xtream|") + SyncService::hostKey(profile.base()) + QLatin1Char('|') + username.trimmed();
}

bool _sameServer(const MediaConnection &a, const MediaConnection &b)
{
    if (a.type != b.type)
        return false;
    // A DLNA device is recognised by its UDN even after its address changed. A missing or
    // different UDN does not settle the matter; the address comparison below then decides.
    if (a.type == MediaSourceType::dlna && a.udn && !a.udn->isEmpty() && a.udn == b.udn)
        return true;
    // An unset share, folder or user equals an empty one.
    return a.host.compare(b.host, Qt::CaseInsensitive) == 0 && a.port == b.port
           && a.share.value_or(QString()) == b.share.value_or(QString())
           && a.basePath.value_or(QString()) == b.basePath.value_or(QString())
           && a.username.value_or(QString()) == b.username.value_or(QString());
}

QCoro::Task<int> _importServers(QList<HandoffMedia> servers, MediaSourceStore *store)
{
    // The store is not owned here. If it is destroyed during a wait, this pointer turns null and
    // the loop ends with the count so far.
    QPointer<MediaSourceStore> alive(store);
    if (!store->loaded())
        co_await store->load();
    int imported = 0;
    int counter = 0;
    for (const HandoffMedia &received : servers) {
        if (!alive)
            break;
        try {
            // An entry that cannot be read or has a blank host is passed over without a log line
            // and is not counted.
            const std::optional<MediaConnection> read = MediaConnection::fromJson(received.conn);
            if (!read || read->host.trimmed().isEmpty())
                continue;
            // Read again for each entry, so a server saved earlier in this loop can be matched too
            // and its id counts as taken.
            const QList<MediaConnection> stored = alive->servers();
            const auto match = std::find_if(stored.cbegin(), stored.cend(),
                                            [&](const MediaConnection &server) { return _sameServer(server, *read); });
            const bool matched = match != stored.cend();
            // An id the store cannot keep passwords under gets a new one, as
            // a taken one does.
            const QCborValue sentId = received.conn.value(QLatin1String("id"));
            const bool usable = sentId.isString() && MediaSourceStore::isValidId(sentId.toString())
                                && std::none_of(stored.cbegin(), stored.cend(), [&](const MediaConnection &server) {
                                       return server.id == sentId.toString();
                                   });
            MediaConnection server = *read;
            // A match always keeps its stored id, even when the sent one is free: a server sent as
            // "a1" that matches the stored "b7" is saved as "b7".
            server.id = matched ? match->id : usable ? sentId.toString() : newServerId(counter, stored);
            // A reference that arrived is never used: it could name any key
            // of this device's secure storage.
            server.secretRef = matched ? match->secretRef : QString();
            if (server.outside) {
                // The stored reference for the outside password is kept only while the outside url
                // is unchanged; otherwise an old password would be tied to a new address.
                const bool sameOutside = matched && match->outside && match->outside->url == server.outside->url;
                server.outside->secretRef = sameOutside ? match->outside->secretRef : QString();
            } else {
                // Without an outside address only the inside one is left, whatever reach was sent.
                server.reach = MediaReach::inside;
            }
            server.viaOutside = false;
            QCoro::Task<MediaConnection> saving = alive->upsert(
                server, received.password, server.outside ? received.outsidePassword : std::nullopt);
            co_await saving;
            ++imported;
        } catch (const std::exception &e) {
            zlog("handoff", QStringLiteral("a received server was not saved: %1").arg(QString::fromUtf8(e.what())),
                 LogLevel::warning);
        }
    }
    co_return imported;
}

QCoro::Task<HandoffApplied> applyHandoff(HandoffPayload payload, bool open, MediaSourceStore *media)
{
    AppState &state = AppState::instance();
    QPointer<AppState> alive(&state);

    // 1. Accounts.
    ProfileStore &profiles = state.profiles();
    const QList<Profile> stored = profiles.profiles();
    QSet<QString> used;
    for (const Profile &profile : stored)
        used.insert(profile.id());
    qint64 next = QDateTime::currentMSecsSinceEpoch();
    QList<Profile> queue;
    // Gets one entry for each payload account, also for unchanged and repeated ones, because
    // payload.active is a position in that list. The queue holds only what must be written.
    QList<Profile> resolved;
    for (const HandoffAccount &account : payload.accounts) {
        const QString key = handoffAccountKey(account.kind, account.url, account.username);
        std::optional<Profile> match;
        // Queued accounts are searched before stored ones, newest first, so a repeat within the
        // payload builds on the earlier entry and shares its id.
        for (auto it = queue.crbegin(); it != queue.crend() && !match; ++it) {
            if (keyOf(*it) == key)
                match = *it;
        }
        for (auto it = stored.cbegin(); it != stored.cend() && !match; ++it) {
            if (keyOf(*it) == key)
                match = *it;
        }
        QString id;
        if (match) {
            id = match->id();
        } else {
            // Two new accounts at clock value 1000 become "p1000" and "p1001", as the first id is
            // already in the used set when the second is made.
            while (used.contains(QStringLiteral("p") + QString::number(next)))
                ++next;
            id = QStringLiteral("p") + QString::number(next);
            used.insert(id);
        }
        const QString name = !account.name.isEmpty() ? account.name
                             : match                 ? match->name()
                                                     : nameFromUrl(account.url);
        // An m3u account sent without epg or ua keeps the values of its match.
        const Profile built = account.kind == ProfileKind::m3u
                                  ? Profile(id, name, account.url, {}, {}, ProfileKind::m3u,
                                            account.epg ? account.epg : match ? match->epg() : std::nullopt,
                                            account.ua ? account.ua : match ? match->ua() : std::nullopt)
                                  : Profile(id, name, account.url, account.username, account.password,
                                            ProfileKind::xtream);
        resolved.append(built);
        if (match && sameAccount(*match, built))
            continue;
        // Removes an earlier queued version, so the queue holds an id once and the last version in
        // the payload wins.
        queue.erase(std::remove_if(queue.begin(), queue.end(), [&](const Profile &p) { return p.id() == id; }),
                    queue.end());
        queue.append(built);
    }
    if (!queue.isEmpty())
        co_await profiles.upsertAll(queue);
    if (!alive)
        co_return HandoffApplied{};

    // 2. Settings, checked again here whatever the decoder let through.
    bool mergeChanged = false;
    const QCborMap settings = portableSettings(payload.settings);
    if (state.hasSettings() && !settings.isEmpty()) {
        const QCborValue merge = settings.value(QLatin1String("mergeChannels"));
        // Must be compared before setAll, which would hide the difference. A missing or
        // non-boolean value counts as no change.
        mergeChanged = merge.isBool() && merge.toBool() != state.settings().mergeChannels();
        state.settings().setAll(settings);
    }

    // 3. The adult part.
    if (payload.adult) {
        if (payload.adult->pin) {
            try {
                QCoro::Task<bool> importing = AdultLock::instance().importPinRecord(payload.adult->pin->toJsonObject());
                co_await importing;
            } catch (const std::exception &e) {
                zlog("handoff", QStringLiteral("the PIN record was not taken: %1").arg(QString::fromUtf8(e.what())),
                     LogLevel::warning);
            }
            if (!alive)
                co_return HandoffApplied{};
        }
        if (payload.adult->hideWatched && state.hasSettings() && !state.settings().hideAdultWatched())
            state.settings().setHideAdultWatched(true);
    }

    // 4. Home servers.
    if (payload.media && !payload.media->isEmpty()) {
        MediaSourceStore *target = media ? media : &MediaSourceService::instance().store();
        co_await _importServers(*payload.media, target);
        if (!alive)
            co_return HandoffApplied{};
    }

    // 5. Opening.
    if (open) {
        std::optional<Profile> toOpen;
        // With two accounts, position 1 picks the second. Positions 2 and -1 are out of range and
        // count as none given, so the first account is opened only if no profile is open.
        if (payload.active && *payload.active >= 0 && *payload.active < resolved.size())
            toOpen = resolved.at(*payload.active);
        else if (!state.profile() && !resolved.isEmpty())
            toOpen = resolved.first();
        if (toOpen) {
            // Prefers the store's own copy of the account; the resolved one serves when the store
            // does not find the id.
            const Profile opening = state.profiles().byId(toOpen->id()).value_or(*toOpen);
            co_await state.openProfile(opening);
        } else if (mergeChanged && state.profile()) {
            // Left running, so the apply does not wait for the rebuild.
            rebuildQuietly();
        }
    }

    // 6. Tell the maker's server the device is in use; not awaited.
    DeviceIdentity::instance().checkin(true);
    co_return HandoffApplied{};
}

} // namespace zelvo
