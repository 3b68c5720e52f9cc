#pragma once

#include <QCoroTask>
#include <QHostAddress>
#include <QList>
#include <QString>
#include <functional>
#include <optional>

namespace zelvo {

// Whether a host is on this machine or the home network. A sign-in sent in
// clear (Basic over http) goes only to such a host; anything else could be
// read on its way across the internet.

// Loopback, private (10/8, 172.16/12, 192.168/16, fc00::/7) or link-local.
bool isLocalAddress(const QHostAddress &address);

// True when every address `host` resolves to is local. An IP literal is
// judged as it stands; a failed, empty or late look-up (after timeoutMs)
// counts as not local.
QCoro::Task<bool> resolvesLocally(QString host, int timeoutMs = 2000);

// The addresses of a host name by the system's look-up (or the test's
// replacement below); none when it fails or takes longer than timeoutMs.
QCoro::Task<std::optional<QList<QHostAddress>>> lookupHost(QString host, int timeoutMs = 2000);

// Replaces the name look-up (none: the look-up failed); an empty function
// restores the system's. For tests, which must not resolve real names.
using HostLookup = std::function<std::optional<QList<QHostAddress>>(const QString &host)>;
void setHostLookupForTest(HostLookup lookup);

} // namespace zelvo
