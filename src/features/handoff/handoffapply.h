#pragma once

#include "data/profile.h"
#include "data/servers/mediaconnection.h"
#include "features/handoff/handoffpayload.h"

#include <QCoroTask>
#include <QList>
#include <QString>

namespace zelvo {

class MediaSourceStore;

// Receiving it means every step of an apply ran.
struct HandoffApplied {
};

// Merges an accepted payload into this device's stores, in order:
// accounts (matched by handoffAccountKey, never duplicated, written
// once), portable settings (filtered again), the adult PIN record (only
// when no PIN is set) and "hideAdultWatched" (only ever raised), home
// servers into media (none: the home-network service's store); then, with
// open, opens the active account (or the first when none is open), else
// rebuilds the open catalogue when "mergeChannels" changed; then starts a
// forced check-in. Throws when the accounts cannot be saved, before
// anything else is touched.
QCoro::Task<HandoffApplied> applyHandoff(HandoffPayload payload, bool open = true, MediaSourceStore *media = nullptr);

// "m3u|<playlist link>" or "xtream|<host key of the server address>|<user>".
QString handoffAccountKey(ProfileKind kind, const QString &url, const QString &username);

// Saves the received servers one by one, each failure skipping only that
// server; answers how many were saved.
QCoro::Task<int> _importServers(QList<HandoffMedia> servers, MediaSourceStore *store);
// Same protocol, and for DLNA the same device, else the same host (any
// case), port, share, folder and user.
bool _sameServer(const MediaConnection &a, const MediaConnection &b);

} // namespace zelvo
