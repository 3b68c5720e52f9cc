#pragma once

#include <QCoroTask>
#include <QCborArray>
#include <QJsonObject>
#include <QString>

#include <optional>

namespace zelvo {

class ServiceClient;

// The mark of a folder; stored by its name.
enum class PosterKind { movie, series };
QString posterKindName(PosterKind kind);
std::optional<PosterKind> posterKindFrom(const QString &name);

struct MediaPoster {
    QString imageUrl;
    QString title;
    std::optional<int> year;
    bool operator==(const MediaPoster &) const = default;

    // [image URL, title, year or null]
    QCborArray toJson() const;
    // An array of at least two items with a text first; anything else
    // gives none.
    static std::optional<MediaPoster> fromJson(const QCborValue &value);
};

struct PosterSearchOptions {
    // None: the user's OpenSubtitles key, else the application's.
    std::optional<QString> apiKey;
    // None: a connection of its own for each lookup.
    ServiceClient *client = nullptr;
    // Empty: the OpenSubtitles API's standard host (never the host a
    // sign-in moved the subtitle searches to).
    QString host;
};

// The key lookups go with: the options' own, else the user's OpenSubtitles
// key, else the application's; empty when there is none.
QCoro::Task<QString> posterSearchKey(PosterSearchOptions options);

// The poster of a title from the OpenSubtitles catalogue of titles: the
// name with and without its year, then its plain title likewise (no
// repeats, 250 ms apart), until one search matches. None without a key or
// a name; throws when a search fails, and then makes no further attempt.
QCoro::Task<std::optional<MediaPoster>> openSubtitlesPoster(QString name, std::optional<int> year, PosterKind kind,
                                                            PosterSearchOptions options = {});

// One search of "/api/v1/features" for the query, judged against the
// wanted name and year. Throws "features <status>" when the status is not
// 200 after one retry of a 429, and on a body that is no JSON object.
QCoro::Task<std::optional<MediaPoster>> _openSubtitlesSearch(QString query, std::optional<int> queryYear, QString name,
                                                             std::optional<int> year, PosterKind kind,
                                                             ServiceClient *client, QString key, QString host);

// The best match of a features reply for the name and year, from a score
// of 0.85; none when its "data" is no array.
std::optional<MediaPoster> _bestPoster(const QJsonObject &reply, const QString &name, std::optional<int> year);

// A wait that does not end early (Qt's coarse timers may).
QCoro::Task<void> _pauseMs(int ms);

} // namespace zelvo
