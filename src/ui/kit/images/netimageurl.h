#pragma once

#include <QString>
#include <QStringList>
#include <QUrl>

namespace zelvo {

// Posters and stills from the movie database's image server come in several
// renditions, chosen by the path segment after "/t/p/". Cards and lists ask
// for the small one, a sharp title-page header for the large one. Any other
// address comes back as it is: absent stays absent.
QString sizedImageUrl(const QString &url, bool large);

// The hosts whose "/t/p/<size>/" paths are rewritten: each matches itself
// and its subdomains, compared on the parsed host only.
QStringList sizedImageHosts();
// Tests point the rewrite at the loopback server; an empty list restores
// the real image host.
void setSizedImageHostsForTests(const QStringList &hosts);

// What a network image fetches for an address: its sized form when that is
// an http(s) URL, else an empty URL, which makes no request at all.
QUrl netImageSource(const QString &url, bool large);

} // namespace zelvo
