#pragma once

#include <QString>
#include <QStringList>

namespace zelvo {

// What kind of IPv4 address a text is; `invalid` for anything that is not
// four numbers 0 to 255.
enum class Ipv4Kind { invalid, loopback, private_, linkLocal, cgnat, reserved, public_ };

Ipv4Kind ipv4Kind(const QString &text);
// "private", "cgnat", ... as the value reads.
QString ipv4KindName(Ipv4Kind kind);
// "Ipv4Kind.cgnat".
QString printedName(Ipv4Kind kind);

// A dotted DNS name that the internet can resolve: not an IP literal, not a
// router's own set-up name, not under a local suffix, with a top label of
// letters (or an IDN one).
bool isPublicName(const QString &name);
// The trimmed text is an IPv4 or IPv6 address.
bool isIpLiteral(const QString &text);
// Trimmed, lower case, every trailing dot removed.
QString normalizeName(const QString &name);

// The local administration names of common home routers, mesh systems and
// range extenders (the Keenetic router's own among them): never outside names.
const QStringList &routerSetupNames();

} // namespace zelvo
