#pragma once

#include <QMap>
#include <QString>
#include <optional>

namespace zelvo {

// One stream of a playlist with what the directives before its link said
// about it. The parser only reads; what kind of item an entry becomes is
// decided by the conversion. Optional fields are absent, never empty.
struct M3uEntry {
    QString name;          // never empty
    QString url;           // the bare link, without pipe headers
    double duration = -1;  // the #EXTINF number; -1 without one
    std::optional<QString> tvgId;
    std::optional<QString> tvgName;
    std::optional<QString> logo;
    std::optional<QString> group;
    std::optional<QString> channelNumber; // as written
    std::optional<QString> type;          // lower case
    // Catch-up attributes keyed by their lower-cased names.
    std::optional<QMap<QString, QString>> catchup;
    // Request headers ("User-Agent", "Referer", "Origin", "Cookie").
    std::optional<QMap<QString, QString>> headers;

    friend bool operator==(const M3uEntry &, const M3uEntry &) = default;
};

} // namespace zelvo
