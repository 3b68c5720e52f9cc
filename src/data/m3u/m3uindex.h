#pragma once

#include "data/m3u/compactmap.h"

#include <QByteArray>
#include <QHash>
#include <QJsonObject>
#include <QMap>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>
#include <vector>

class QIODevice;

namespace zelvo {

// One movie of a playlist.
struct M3uVod {
    QString url;
    QString name;
    std::optional<QString> image;
    friend bool operator==(const M3uVod &, const M3uVod &) = default;
};

// A movie as the conversion has it: its link and image already UTF-8.
struct M3uVodView {
    QUtf8StringView url;
    QStringView name;
    std::optional<QUtf8StringView> image;
};

// A movie's three texts lie one after another in the arena.
template <>
struct CompactCodec<M3uVod> {
    static constexpr quint32 noImage = 0xffffffff;
    struct Slot {
        quint32 at = 0;
        quint32 url = 0;
        quint32 name = 0;
        quint32 image = noImage;
    };
    static Slot put(QByteArray &arena, const M3uVod &vod)
    {
        const ArenaSpan url = appendToArena(arena, vod.url);
        const ArenaSpan name = appendToArena(arena, vod.name);
        const quint32 image = vod.image ? appendToArena(arena, *vod.image).size : noImage;
        return Slot{url.at, url.size, name.size, image};
    }
    static Slot put(QByteArray &arena, const M3uVodView &vod)
    {
        const ArenaSpan url = appendUtf8ToArena(arena, vod.url);
        const ArenaSpan name = appendToArena(arena, vod.name);
        const quint32 image = vod.image ? appendUtf8ToArena(arena, *vod.image).size : noImage;
        return Slot{url.at, url.size, name.size, image};
    }
    static M3uVod get(const QByteArray &arena, const Slot &slot)
    {
        M3uVod vod{arenaText(arena, {slot.at, slot.url}), arenaText(arena, {slot.at + slot.url, slot.name}), {}};
        if (slot.image != noImage)
            vod.image = arenaText(arena, {slot.at + slot.url + slot.name, slot.image});
        return vod;
    }
};

// What an M3U account's source needs after the conversion: the playlist
// URL behind every id written into the lists, movie and series details,
// per-URL request headers, guide ids and name keys, catch-up attributes,
// the hosts and the guide key. Stored as "m3u_index.json" beside the lists;
// built once and never changed afterwards.
struct M3uIndex {
    using TextMap = QMap<QString, QString>;

    static constexpr const char *fileName = "m3u_index.json";

    using IdTexts = CompactMap<qint64, QString>;

    QStringList epg;                 // guide URLs of the playlist header
    IdTexts live;                    // live stream id -> URL
    CompactMap<qint64, M3uVod> movie; // movie stream id -> movie
    CompactMap<QString, QString> ep; // episode id -> URL
    // Series id -> series information object ("info", "episodes"), kept as
    // its compact JSON text: a big playlist has hundreds of thousands of
    // episodes, and a series is only opened one at a time.
    QHash<qint64, QByteArray> series;
    IdTexts tvg;                     // live stream id -> guide id, trimmed, lower case
    IdTexts tvgName;                 // live stream id -> guide name key
    CompactMap<QString, TextMap> hdr;    // URL -> request headers
    CompactMap<qint64, TextMap> catchup; // live stream id -> catch-up attributes
    QStringList hosts;               // distinct, first seen first
    qint64 drm = 0;                  // entries skipped as protected
    qint64 gk = 0;                   // guide key

    // The series information object of an id; empty when unknown.
    QJsonObject seriesInfo(qint64 seriesId) const;

    // The file's text: one compact JSON object. Map members are written in
    // ascending key order so that equal indexes give equal bytes.
    QByteArray toJson() const;
    void writeJson(QIODevice *device) const; // throws std::runtime_error
    // The same with the guide key asked for only when it is written, last,
    // so that it can be worked out while the rest is written; and, when
    // tail is given, the "tvg", "tvgName", "hdr" and "catchup" members
    // taken from it (tailMembers()' text) when they are reached, so that
    // another thread can format them meanwhile.
    void writeJson(QIODevice *device, const std::function<qint64()> &guideKey,
                   const std::function<std::vector<QByteArray>()> &tail = {}) const;
    // Those members as JSON text, without braces, in pieces of about a
    // megabyte: they fit where the conversion's freed texts were.
    std::vector<QByteArray> tailMembers() const;

    // Lenient, field by field; none when the text is no JSON object.
    static std::optional<M3uIndex> fromJson(const QByteArray &text);
    // The folder's "m3u_index.json", of its committed list set; none when
    // it is missing, damaged or cannot be read. Synchronous: meant for a
    // short background worker.
    static std::optional<M3uIndex> read(const QString &dir);

    friend bool operator==(const M3uIndex &, const M3uIndex &) = default;
};

// The guide key: which guide ids and name keys a guide index was built for.
// Depends only on the two sets of values.
qint64 m3uGuideKey(const QStringList &guideIds, const QStringList &nameKeys);
// The same of an index's "tvg" and "tvgName" values, without a copy of them.
qint64 m3uGuideKey(const M3uIndex &index);

} // namespace zelvo
