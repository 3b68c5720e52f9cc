/*
 * Gathers what this device hands over into one payload, and builds and checks the texts of the
 * handoff link. Reading the server store is the only part that waits, so it is done before the
 * payload is put together. Connections travel without their secret references, while the passwords
 * are read through the store and sent beside them.
 */
#include "features/handoff/handoffbuild.h"

#include "data/settings/settingsstore.h"
#include "features/adult/adultlock.h"
#include "features/handoff/handoffcrypto.h"
#include "features/handoff/portablesettings.h"
#include "features/mediasources/mediasourceservice.h"
#include "state/appstate.h"
#include "state/buildversion.h"
#include "state/deviceidentity.h"

#include <QDateTime>
#include <QPointer>
#include <QRegularExpression>

#ifndef ZELVO_SITE_HOST
// A build that sets the host must define it as a quoted string literal, because QStringLiteral
// below accepts nothing else.
#define ZELVO_SITE_HOST ""
#endif

namespace zelvo {

QCborMap _portableConnection(const MediaConnection &server)
{
    // Works on a copy, so the saved connection keeps its references.
    MediaConnection portable = server;
    portable.secretRef.clear();
    if (portable.outside)
        portable.outside->secretRef.clear();
    // toJson leaves an empty reference out.
    return portable.toJson();
}

QCoro::Task<HandoffPayload> buildHandoffPayload(QList<Profile> accounts, std::optional<Profile> toOpen,
                                                bool includeAdult, std::optional<QString> device,
                                                bool includeServers, bool includeSettings, QString sid)
{
    // Taken before the servers are read, so that time counts against the lifetime: a build started
    // at second 1000 expires at 1600, however long the reading took.
    const QDateTime now = QDateTime::currentDateTimeUtc();
    std::optional<int> active;
    if (toOpen) {
        for (qsizetype i = 0; i < accounts.size(); ++i) {
            // Matched by id. If no account has it, active stays unset.
            if (accounts.at(i).id() == toOpen->id()) {
                active = int(i);
                break;
            }
        }
    }

    std::optional<QList<HandoffMedia>> media;
    if (includeServers) {
        MediaSourceStore &store = MediaSourceService::instance().store();
        QPointer<MediaSourceStore> alive(&store);
        if (!store.loaded())
            co_await store.load();
        QList<HandoffMedia> servers;
        // This list is a copy, so the loop stays valid if the store changes during the waits
        // below.
        const QList<MediaConnection> saved = alive ? alive->servers() : QList<MediaConnection>();
        for (const MediaConnection &server : saved) {
            HandoffMedia entry;
            entry.conn = _portableConnection(server);
            if (!alive)
                break;
            entry.password = co_await alive->password(server);
            // If the store went away between the two passwords, the half-filled entry is dropped
            // and the finished ones are kept.
            if (!alive)
                break;
            entry.outsidePassword = co_await alive->outsidePassword(server);
            servers.append(std::move(entry));
        }
        // Servers asked for but none saved gives an empty list, while not asking leaves media
        // unset.
        media = std::move(servers);
    }

    HandoffPayload payload;
    payload.sid = sid;
    payload.exp = now.toSecsSinceEpoch() + 600;
    payload.platform = DeviceIdentity::instance().platform().value_or(QStringLiteral("windows"));
    payload.app = kBuildVersion;
    payload.device = device;
    for (const Profile &profile : accounts)
        payload.accounts.append(HandoffAccount::fromProfile(profile));
    AppState &state = AppState::instance();
    if (includeSettings && state.hasSettings())
        payload.settings = exportPortableSettings(state.settings());
    if (includeAdult) {
        HandoffAdult adult;
        if (const std::optional<QJsonObject> record = AdultLock::instance().pinRecord())
            adult.pin = QCborMap::fromJsonObject(*record);
        // Without settings true is sent, which turns hiding on at the receiver.
        adult.hideWatched = state.hasSettings() ? state.settings().hideAdultWatched() : true;
        payload.adult = adult;
    }
    payload.media = std::move(media);
    payload.active = active;
    co_return payload;
}

QString handoffSiteHost()
{
    return QStringLiteral(ZELVO_SITE_HOST);
}

QString handoffLink(const QString &sid, const QString &pub)
{
    // What follows "#" is a fragment, which browsers do not send to the web server. A valid sid or
    // pub has no dot, so the dots separate the parts clearly.
    return QStringLiteral("https://") + handoffSiteHost() + QStringLiteral("/tv#1.") + sid + QLatin1Char('.') + pub;
}

bool validHandoffSid(const std::optional<QString> &text)
{
    // "\A" and "\z" bind the whole text; "$" would also accept a line break at the end.
    static const QRegularExpression form(QStringLiteral("\\A[A-Za-z0-9_-]{16}\\z"));
    return text && form.match(*text).hasMatch();
}

bool validHandoffPub(const std::optional<QString> &text)
{
    static const QRegularExpression form(QStringLiteral("\\A[A-Za-z0-9_-]{43}\\z"));
    if (!text || !form.match(*text).hasMatch())
        return false;
    try {
        // 43 characters carry 258 bits, two more than 32 bytes need, so the pattern alone does not
        // prove the text decodes. A decoder error counts as invalid.
        return b64uDecode(*text).size() == 32;
    } catch (const B64uFormatError &) {
        return false;
    }
}

} // namespace zelvo
