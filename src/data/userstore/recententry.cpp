/*
 * Converts a recent-list entry to and from its stored map; toJson and fromJson share the
 * one-letter keys.
 */
#include "data/userstore/recententry.h"

namespace zelvo {

QCborMap RecentEntry::toJson() const
{
    QCborMap json;
    json.insert(QLatin1String("k"), key);
    json.insert(QLatin1String("t"), at);
    // An unset option writes no key at all, so it reads back as unset and not as an empty string.
    if (episodeId)
        json.insert(QLatin1String("e"), *episodeId);
    if (episodeLabel)
        json.insert(QLatin1String("l"), *episodeLabel);
    return json;
}

RecentEntry RecentEntry::fromJson(const QCborMap &json)
{
    RecentEntry entry;
    entry.key = json.value(QLatin1String("k")).toString();
    const QCborValue t = json.value(QLatin1String("t"));
    // A missing or non-integer time becomes 0, the oldest possible for times after 1970.
    entry.at = t.isInteger() ? t.toInteger() : 0;
    const QCborValue e = json.value(QLatin1String("e"));
    if (e.isString())
        entry.episodeId = e.toString();
    const QCborValue l = json.value(QLatin1String("l"));
    if (l.isString())
        entry.episodeLabel = l.toString();
    return entry;
}

} // namespace zelvo
