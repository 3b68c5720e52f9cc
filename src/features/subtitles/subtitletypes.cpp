/*
 * Implements the value types that subtitle searches pass around, together with their text forms. A
 * query yields the key under which its result is cached and can be copied with changes, while the
 * remaining functions turn service file names, failures and sources into plain strings and back.
 */
#include "features/subtitles/subtitletypes.h"

#include "features/subtitles/subtitlequery.h"

namespace zelvo {

// Unset numbers leave empty pieces, so each field keeps its place and a season cannot be mistaken
// for an episode. "Dune" from 2021 with languages "tr" and "en" gives "dune|2021|||tr,en".
// Language order matters, and movieHash, tmdbId and fileName play no part.
QString SubtitleQuery::cacheKey() const
{
    const auto number = [](const std::optional<int> &value) {
        return value ? QString::number(*value) : QString();
    };
    const QStringList pieces{cleanQueryTitle(originalTitle.value_or(title)).toLower(), number(year), number(season),
                             number(episode), languages.join(QLatin1Char(','))};
    return pieces.join(QLatin1Char('|'));
}

SubtitleQuery SubtitleQuery::copyWith(const Changes &changes) const
{
    SubtitleQuery copy = *this;
    // Any title given counts as new, even an equal one. An unset change means "keep", so this
    // function cannot clear a year, season or episode.
    if (changes.title) {
        copy.title = *changes.title;
        copy.originalTitle.reset();
        copy.tmdbId.reset();
        copy.movieHash.reset();
    }
    if (changes.year)
        copy.year = changes.year;
    if (changes.season)
        copy.season = changes.season;
    if (changes.episode)
        copy.episode = changes.episode;
    if (changes.languages)
        copy.languages = *changes.languages;
    return copy;
}

QString subtitleFileName(const QString &raw)
{
    // Without a separator both searches give -1, so the whole text is kept; "a/b\c.srt" is cut at
    // 3 and leaves "c.srt".
    const qsizetype cut = qMax(raw.lastIndexOf(QLatin1Char('/')), raw.lastIndexOf(QLatin1Char('\\')));
    QString name;
    for (const QChar c : QStringView(raw).mid(cut + 1)) {
        if (c.category() != QChar::Other_Control)
            name.append(c);
    }
    name = name.trimmed();
    // The two dot names refer to folders and could not be written as files.
    if (name.isEmpty() || name == QLatin1String(".") || name == QLatin1String(".."))
        return QStringLiteral("subtitle.srt");
    return name;
}

QString failureName(SubtitleServiceFailure failure)
{
    switch (failure) {
    case SubtitleServiceFailure::notConfigured: return QStringLiteral("notConfigured");
    case SubtitleServiceFailure::auth: return QStringLiteral("auth");
    case SubtitleServiceFailure::quota: return QStringLiteral("quota");
    case SubtitleServiceFailure::paid: return QStringLiteral("paid");
    case SubtitleServiceFailure::unreachable: return QStringLiteral("unreachable");
    }
    return {};
}

// text() reads _failure and _provider, so _what must stay declared after them. Storing the string
// keeps the pointer returned by what() valid for the exception's lifetime.
SubtitleServiceException::SubtitleServiceException(SubtitleServiceFailure failure, QString provider)
    : _failure(failure), _provider(std::move(provider)), _what(text().toStdString())
{
}

QString SubtitleServiceException::text() const
{
    return QStringLiteral("SubtitleServiceException(%1, %2)").arg(_provider, failureName(_failure));
}

QString wireName(SubtitleSource source)
{
    switch (source) {
    case SubtitleSource::all: return QStringLiteral("all");
    case SubtitleSource::openSubtitles: return QStringLiteral("openSubtitles");
    case SubtitleSource::subsource: return QStringLiteral("subsource");
    }
    return QStringLiteral("all");
}

SubtitleSource subtitleSourceFromWire(const QString &text)
{
    // The comparison is exact, including case; "all" needs no test because it is the fallback.
    for (const SubtitleSource source : {SubtitleSource::openSubtitles, SubtitleSource::subsource}) {
        if (wireName(source) == text)
            return source;
    }
    return SubtitleSource::all;
}

QString providerDisplayName(const QString &provider)
{
    return provider == kSubSourceId ? QStringLiteral("SubSource") : QStringLiteral("OpenSubtitles");
}

} // namespace zelvo
