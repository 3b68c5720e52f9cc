#pragma once

#include "data/profile.h"
#include "data/servers/mediaconnection.h"
#include "features/handoff/handoffpayload.h"

#include <QCborMap>
#include <QCoroTask>
#include <QList>
#include <QString>
#include <optional>

namespace zelvo {

// The payload this device sends: the given accounts in order (with the
// position of the one to open, if listed), and on request the adult part,
// the saved home servers with their passwords and the portable settings;
// valid for 600 s. The stores are the process-wide ones; the server store
// is loaded first when it has not been.
QCoro::Task<HandoffPayload> buildHandoffPayload(QList<Profile> accounts, std::optional<Profile> toOpen,
                                                bool includeAdult, std::optional<QString> device,
                                                bool includeServers, bool includeSettings, QString sid);

// A saved server's JSON without any secret reference, also none in its
// outside address: a reference names the sender's own secure storage.
QCborMap _portableConnection(const MediaConnection &server);

// "https://<site host>/tv#1.<sid>.<pub>"; the host is the build's
// ZELVO_SITE_HOST.
QString handoffLink(const QString &sid, const QString &pub);
QString handoffSiteHost();

// 16 base64url characters.
bool validHandoffSid(const std::optional<QString> &text);
// 43 base64url characters that decode to 32 bytes.
bool validHandoffPub(const std::optional<QString> &text);

} // namespace zelvo
