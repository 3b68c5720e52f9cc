#pragma once

#include <QByteArray>
#include <QList>
#include <QMetaType>
#include <QString>
#include <QStringList>

#include <exception>
#include <optional>
#include <string>

namespace zelvo {

// What an internet subtitle search looks for. An immutable value.
struct SubtitleQuery {
    QString title;
    // The provider's original title ("o_name"); searches and the cache key
    // prefer it to title.
    std::optional<QString> originalTitle;
    std::optional<int> year;
    std::optional<int> season; // episodes only
    std::optional<int> episode;
    std::optional<qint64> tmdbId; // positive only
    std::optional<QString> movieHash; // 16 lower-case hex digits
    std::optional<QString> fileName; // the raw file name; its words weigh in the ranking
    QStringList languages; // wanted two-letter codes, best first

    // "<clean title>|<year>|<season>|<episode>|<languages,>", lower case.
    QString cacheKey() const;

    // What copyWith changes; what is not given stays.
    struct Changes {
        std::optional<QString> title;
        std::optional<int> year;
        std::optional<int> season;
        std::optional<int> episode;
        std::optional<QStringList> languages;
    };
    // A new title drops originalTitle, tmdbId and movieHash (they described
    // the old one); fileName always stays.
    SubtitleQuery copyWith(const Changes &changes) const;

    bool operator==(const SubtitleQuery &) const = default;
};

// One search result.
struct OnlineSubtitle {
    QString provider; // "opensubtitles" or "subsource"
    QString id;
    QString language; // two letters, lower case
    QString release;
    qint64 downloads = 0;
    bool hashMatch = false;
    bool hearingImpaired = false;
    bool machineTranslated = false;
    QString fileId; // what the download request sends
    bool operator==(const OnlineSubtitle &) const = default;
};

// A downloaded subtitle file, bytes undecoded.
struct FetchedSubtitle {
    QString name;
    QByteArray bytes;
    QString lang;
    QString provider;
    bool operator==(const FetchedSubtitle &) const = default;
};

// A file name from a service as a plain name: the part after the last "/"
// or "\", without control characters; "subtitle.srt" when nothing is left.
QString subtitleFileName(const QString &raw);

// In this order.
enum class SubtitleServiceFailure { notConfigured, auth, quota, paid, unreachable };
QString failureName(SubtitleServiceFailure failure);

// What every provider throws.
class SubtitleServiceException : public std::exception {
public:
    SubtitleServiceException(SubtitleServiceFailure failure, QString provider);
    SubtitleServiceFailure failure() const { return _failure; }
    const QString &provider() const { return _provider; }
    // "SubtitleServiceException(<provider>, <failure>)".
    QString text() const;
    const char *what() const noexcept override { return _what.c_str(); }

private:
    SubtitleServiceFailure _failure;
    QString _provider;
    std::string _what;
};

// Which services a search asks. Wire form: the value's name.
enum class SubtitleSource { all, openSubtitles, subsource };
QString wireName(SubtitleSource source);
// The value whose name is the text, else all.
SubtitleSource subtitleSourceFromWire(const QString &text);

inline const QString kOpenSubtitlesId = QStringLiteral("opensubtitles");
inline const QString kSubSourceId = QStringLiteral("subsource");
// "SubSource" for "subsource", "OpenSubtitles" for anything else.
QString providerDisplayName(const QString &provider);

} // namespace zelvo

Q_DECLARE_METATYPE(zelvo::SubtitleQuery)
Q_DECLARE_METATYPE(zelvo::OnlineSubtitle)
Q_DECLARE_METATYPE(zelvo::FetchedSubtitle)
