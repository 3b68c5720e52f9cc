/*
 * Sorts playlist entries into live, movie or episode, and reads the ids, episode markers and link
 * parts this takes. m3uUrlParts splits a link; _sureClass then judges by path, type, duration and
 * extension, and returns none when these say nothing. _groupClass has an answer for every entry,
 * drawn from the group's vote and title. Both tell episodes from movies by looking for an episode
 * marker in the name. Link parts may be views into the link itself, which must therefore outlive
 * them.
 */
#include "data/m3u/m3uclassify.h"

#include "core/linkurl.h"
#include "core/textfold.h"

#include <QRegularExpression>
#include <array>

namespace zelvo {

namespace {

#define ZELVO_ECMA_SPACE ZELVO_SPACE

bool isEcmaSpace(char16_t c)
{
    return isPatternSpace(c);
}

bool isAsciiAlnum(QChar c)
{
    return isAsciiDigit(c) || (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z');
}

// Digits that overflow 64 bits give none, not a wrapped number.
std::optional<qint64> parseId(QStringView digits)
{
    bool ok = false;
    const qint64 value = digits.toLongLong(&ok);
    return ok ? std::optional<qint64>(value) : std::nullopt;
}

// With a season, the first capture is the season and the second the episode; without one, the
// first capture is the episode.
struct EpisodePattern {
    QRegularExpression re;
    bool withSeason;
};

const std::array<EpisodePattern, 5> &_episodePatterns()
{
    using RE = QRegularExpression;
    // Tried in order, the first match winning, so the pattern without a season must stay last: in
    // "2. Sezon 5. Bölüm" it would find episode 5 and lose season 2. The (?!\d) refuses a fifth
    // episode digit, so "S01E12345" is no marker. The "1x05" form ignores "1920x1080", as at most
    // two digits may stand between a word boundary and the x.
    static const std::array<EpisodePattern, 5> patterns{{
        {RE(QStringLiteral("\\bS(\\d{1,2})" ZELVO_ECMA_SPACE "*[._\\-]?" ZELVO_ECMA_SPACE "*E(\\d{1,4})(?!\\d)"),
            RE::CaseInsensitiveOption),
         true},
        {RE(QStringLiteral("(\\d{1,2})" ZELVO_ECMA_SPACE "*\\.?" ZELVO_ECMA_SPACE "*Sezon" ZELVO_ECMA_SPACE
                           "*[,\\-–:]?" ZELVO_ECMA_SPACE "*(\\d{1,4})" ZELVO_ECMA_SPACE "*\\.?" ZELVO_ECMA_SPACE
                           "*B[öo]l[üu]m"),
            RE::CaseInsensitiveOption),
         true},
        {RE(QStringLiteral("\\b(?:Sezon|Season)" ZELVO_ECMA_SPACE "*(\\d{1,2})" ZELVO_ECMA_SPACE "*[,\\-–:]?"
                           ZELVO_ECMA_SPACE "*(?:B[öo]l[üu]m|Episode)" ZELVO_ECMA_SPACE "*(\\d{1,4})"),
            RE::CaseInsensitiveOption),
         true},
        {RE(QStringLiteral("\\b(\\d{1,2})x(\\d{1,3})\\b")), true},
        {RE(QStringLiteral("(\\d{1,4})" ZELVO_ECMA_SPACE "*\\." ZELVO_ECMA_SPACE "*B[öo]l[üu]m"),
            RE::CaseInsensitiveOption),
         false},
    }};
    return patterns;
}

// Has no case-insensitive option, so it has to be given lower-case text. Whole words only: "film"
// matches, "films" does not.
const QRegularExpression &_vodGroup()
{
    static const QRegularExpression re(
        QStringLiteral("\\b(vod|film|filmler|filmleri|movie|movies|sinema|cinema)\\b"));
    return re;
}

const QRegularExpression &_seriesGroup()
{
    static const QRegularExpression re(
        QStringLiteral("\\b(dizi|diziler|dizileri|series|tv shows?|sezon|season)\\b"));
    return re;
}

// [\s\-–—:|._,(\[]
bool isTrailingSeparator(char16_t c)
{
    // Opening brackets are cut but closing ones kept: "Show (S01E02)" leaves "Show (" and so
    // "Show", while "Show (2019) S01E02" keeps its year whole.
    switch (c) {
    case u'-': case u'–': case u'—': case u':': case u'|': case u'.': case u'_': case u',':
    case u'(': case u'[':
        return true;
    default:
        return isEcmaSpace(c);
    }
}

bool isStreamScheme(QStringView scheme)
{
    static const char *const kSchemes[] = {"rtmp", "rtmps", "rtsp", "rtp", "udp", "mms", "mmsh", "srt"};
    for (const char *s : kSchemes) {
        if (scheme == QLatin1StringView(s))
            return true;
    }
    return false;
}

// Compares exactly, so it relies on extensionView() having lowered the case.
bool isLiveExtension(QStringView extension)
{
    return extension == u"m3u8" || extension == u"m3u" || extension == u"ts" || extension == u"mpd";
}

// An exact comparison: "Live" would not count.
bool typeMeansLive(const std::optional<QStringView> &type)
{
    return type && (*type == u"live" || *type == u"channel" || *type == u"tv");
}

bool typeMeansOnDemand(const std::optional<QStringView> &type)
{
    return type
        && (*type == u"movie" || *type == u"movies" || *type == u"vod" || *type == u"series"
            || *type == u"episode");
}

// "/(live|movie|series)/[^/]+/[^/]+/(\d+)(?:\.[A-Za-z0-9]+)?$", case-
// insensitive: the segments can only line up one way, from the path's end.
struct XtreamPath {
    QStringView word; // live, movie or series, as written
    QStringView digits;
};

// \d+ optionally followed by "." and a run of ASCII letters and digits.
bool splitIdSegment(QStringView segment, QStringView &digits, QStringView &suffix)
{
    // "123.ts" gives digits "123" and suffix ".ts"; "123" gives an empty suffix. "12a", "123." and
    // "123.tar.gz" all fail. The digits may already be set when false is returned.
    qsizetype i = 0;
    while (i < segment.size() && isAsciiDigit(segment[i]))
        ++i;
    if (i == 0)
        return false;
    digits = segment.left(i);
    suffix = segment.mid(i);
    if (suffix.isEmpty())
        return true;
    if (suffix[0] != u'.' || suffix.size() == 1)
        return false;
    for (const QChar c : suffix.mid(1)) {
        if (!isAsciiAlnum(c))
            return false;
    }
    return true;
}

std::optional<XtreamPath> _xtreamPath(QStringView path)
{
    // In "/live/u/p/123.ts" the slashes found are s3 = 9, s2 = 7 and s1 = 5, and the word's own
    // slash is s0 = 5 - 4 - 1 = 0.
    const qsizetype s3 = path.lastIndexOf(u'/');
    if (s3 < 0)
        return std::nullopt;
    QStringView digits, suffix;
    if (!splitIdSegment(path.mid(s3 + 1), digits, suffix))
        return std::nullopt;
    // The test for s3 > 0 is needed because lastIndexOf takes a start of -1 as the last character
    // and would search the whole path again.
    const qsizetype s2 = s3 > 0 ? path.lastIndexOf(u'/', s3 - 1) : -1;
    // A distance below 2 means an empty segment between the slashes.
    if (s2 < 0 || s3 - s2 < 2)
        return std::nullopt;
    const qsizetype s1 = s2 > 0 ? path.lastIndexOf(u'/', s2 - 1) : -1;
    if (s1 < 0 || s2 - s1 < 2)
        return std::nullopt;
    for (const char *word : {"live", "movie", "series"}) {
        const QLatin1StringView w(word);
        const qsizetype s0 = s1 - w.size() - 1;
        // The slash before the word makes it a whole segment: "/alive/u/p/1" is refused, while
        // "/x/live/u/p/1" is accepted, since more segments may come before it.
        if (s0 >= 0 && path[s0] == u'/' && path.mid(s0 + 1, w.size()).compare(w, Qt::CaseInsensitive) == 0)
            return XtreamPath{path.mid(s0 + 1, w.size()), digits};
    }
    return std::nullopt;
}

// "^/[^/]+/[^/]+/(\d+)(?:\.(?:ts|m3u8))?$", case-insensitive.
bool _xtreamShortLive(QStringView path, QStringView &digits)
{
    if (!path.startsWith(u'/'))
        return false;
    const qsizetype s1 = path.indexOf(u'/', 1);
    // Covers both a missing second slash (-1) and an empty first segment (1).
    if (s1 < 2)
        return false;
    const qsizetype s2 = path.indexOf(u'/', s1 + 1);
    if (s2 < 0 || s2 - s1 < 2)
        return false;
    QStringView suffix;
    const QStringView last = path.mid(s2 + 1);
    if (last.contains(u'/') || !splitIdSegment(last, digits, suffix))
        return false;
    return suffix.isEmpty() || suffix.compare(u".ts", Qt::CaseInsensitive) == 0
        || suffix.compare(u".m3u8", Qt::CaseInsensitive) == 0;
}

} // namespace

qint64 stableId(QStringView text)
{
    return stableId({text});
}

qint64 stableId(std::initializer_list<QStringView> pieces)
{
    // The pieces are hashed as one run without a separator, so {"ab", "c"} and {"a", "bc"} give
    // the same id. The multiplication is meant to wrap, which unsigned arithmetic defines.
    quint64 h = 14695981039346656037ULL;
    for (const QStringView text : pieces) {
        for (const QChar c : text) {
            h ^= c.unicode();
            h *= 1099511628211ULL;
        }
    }
    // Only the low 53 bits are kept, so a double can hold the id exactly. Zero becomes 1, so no
    // text has the id 0.
    const qint64 id = qint64(h & ((quint64(1) << 53) - 1));
    return id == 0 ? 1 : id;
}

std::optional<EpisodeMarker> episodeOf(QStringView name)
{
    // Every marker has a digit; most movie names have none.
    bool digit = false;
    for (const QChar c : name) {
        if (isAsciiDigit(c)) {
            digit = true;
            break;
        }
    }
    if (!digit)
        return std::nullopt;
    for (const EpisodePattern &pattern : _episodePatterns()) {
        const QRegularExpressionMatch match = pattern.re.match(name);
        if (!match.hasMatch())
            continue;
        EpisodeMarker marker;
        if (pattern.withSeason) {
            marker.season = match.capturedView(1).toInt();
            marker.episode = match.capturedView(2).toInt();
        } else {
            // The season keeps the marker's default here.
            marker.episode = match.capturedView(1).toInt();
        }
        // The show title is what stands before the marker: "Dark - S01E02" leaves "Dark - ", cut
        // to "Dark". A name that begins with its marker gets an empty title.
        QStringView title = name.left(match.capturedStart(0));
        qsizetype end = title.size();
        while (end > 0 && isTrailingSeparator(title[end - 1].unicode()))
            --end;
        marker.showTitle = trimSpace(title.left(end)).toString();
        return marker;
    }
    return std::nullopt;
}

namespace {

bool isPlainAsciiLower(char16_t c)
{
    return (c >= u'a' && c <= u'z') || (c >= u'0' && c <= u'9');
}

// What LinkUrl keeps as written in a host or path: unreserved, sub-delims
// and, in a path, ":@/". Lower-case host letters are also kept.
bool keptInAuthority(char16_t c)
{
    return isPlainAsciiLower(c) || c == u'-' || c == u'.' || c == u'_' || c == u'~' || c == u':'
        || QStringView(u"!$&'()*+,;=").contains(QChar(c));
}

// "%" is missing, so a path with an escape goes to LinkUrl.
bool keptInPath(char16_t c)
{
    return isAsciiAlnum(c) || c == u'-' || c == u'.' || c == u'_' || c == u'~' || c == u':' || c == u'@'
        || c == u'/' || QStringView(u"!$&'()*+,;=").contains(QChar(c));
}

// A dot segment that LinkUrl would remove.
bool hasDotSegment(QStringView path)
{
    // What follows "/." decides: nothing or "/" makes a "." segment, "." or "./" a ".." segment.
    // "/.hidden" is an ordinary name, and the search goes on after it.
    qsizetype at = path.indexOf(u"/.");
    while (at >= 0) {
        const QStringView rest = path.mid(at + 2);
        if (rest.isEmpty() || rest.startsWith(u'/') || rest == u"." || rest.startsWith(u"./"))
            return true;
        at = path.indexOf(u"/.", at + 1);
    }
    return false;
}

// The parts read straight from the URL when LinkUrl::parse would change
// nothing of them: a lower-case scheme and host, no user info, escapes or
// characters it would escape, no dot segments. Otherwise none.
std::optional<M3uUrlParts> plainUrlParts(QStringView url)
{
    const qsizetype n = url.size();
    if (n == 0 || !(url[0] >= u'a' && url[0] <= u'z'))
        return std::nullopt;
    qsizetype i = 1;
    while (i < n && (isPlainAsciiLower(url[i].unicode()) || url[i] == u'+' || url[i] == u'.' || url[i] == u'-'))
        ++i;
    if (!url.mid(i).startsWith(u"://"))
        return std::nullopt;
    M3uUrlParts parts;
    parts.scheme = url.left(i);
    i += 3;
    const qsizetype authorityStart = i;
    // The first colon ends the host. A second one lands in the port text and fails the digit check
    // there.
    qsizetype colon = -1;
    while (i < n && url[i] != u'/' && url[i] != u'?' && url[i] != u'#') {
        if (!keptInAuthority(url[i].unicode()))
            return std::nullopt;
        if (url[i] == u':' && colon < 0)
            colon = i;
        ++i;
    }
    if (colon >= 0) {
        // A port of up to five digits, at most 65535; else LinkUrl fails too.
        const QStringView port = url.mid(colon + 1, i - colon - 1);
        // Checked before the sum, so that value stays at 99999 or below and cannot overflow. An
        // empty port passes.
        if (port.size() > 5)
            return std::nullopt;
        int value = 0;
        for (const QChar c : port) {
            if (c < u'0' || c > u'9')
                return std::nullopt;
            value = value * 10 + (c.unicode() - u'0');
        }
        if (value > 65535)
            return std::nullopt;
    }
    // The port is only checked, never returned: "host:8080" gives "host".
    parts.host = url.mid(authorityStart, (colon >= 0 ? colon : i) - authorityStart);
    const qsizetype pathStart = i;
    // Stops at the query or fragment. These are not in the parts, so their characters do not
    // matter here.
    while (i < n && url[i] != u'?' && url[i] != u'#') {
        if (!keptInPath(url[i].unicode()))
            return std::nullopt;
        ++i;
    }
    parts.path = url.mid(pathStart, i - pathStart);
    if (hasDotSegment(parts.path))
        return std::nullopt;
    return parts;
}

} // namespace

M3uUrlParts m3uUrlParts(QStringView url)
{
    M3uUrlParts parts;
    // A link starting with "//" is not a bare path and goes on to the steps below.
    if (url.startsWith(u'/') && !url.startsWith(u"//")) {
        // A bare path, as the playlist reader accepts them.
        QStringView path(url);
        // Cutting at one and then the other works in either order of the two: "/a#b?c" becomes
        // "/a#b", then "/a".
        for (const char16_t stop : {u'?', u'#'}) {
            const qsizetype at = path.indexOf(stop);
            if (at >= 0)
                path = path.left(at);
        }
        parts.path = path;
        return parts;
    }
    if (std::optional<M3uUrlParts> plain = plainUrlParts(url))
        return *plain;
    const std::optional<LinkUrl> parsed = LinkUrl::parse(url);
    // A link that cannot be parsed gives empty parts, not an error.
    if (!parsed)
        return parts;
    // The strings are stored first and the views taken from the stored ones, because parsed ends
    // with this call.
    parts._storage[0] = parsed->scheme;
    parts._storage[1] = parsed->host;
    parts._storage[2] = parsed->path;
    parts.scheme = parts._storage[0];
    parts.host = parts._storage[1];
    parts.path = parts._storage[2];
    return parts;
}

QString _extension(QStringView path)
{
    // Without a slash lastIndexOf gives -1, so the whole path is the last segment. Only that
    // segment counts: "/v1.2/stream" has no extension, and neither has "file.".
    const QStringView last = path.mid(path.lastIndexOf(u'/') + 1);
    const qsizetype dot = last.lastIndexOf(u'.');
    if (dot < 0 || dot == last.size() - 1)
        return {};
    return last.mid(dot + 1).toString().toLower();
}

// The same result as _extension(), without a copy when the extension is already lower-case ASCII
// letters and digits. The view points into path or scratch, so both must stay alive and unchanged
// while it is used.
QStringView extensionView(QStringView path, QString &scratch)
{
    const QStringView last = path.mid(path.lastIndexOf(u'/') + 1);
    const qsizetype dot = last.lastIndexOf(u'.');
    if (dot < 0 || dot == last.size() - 1)
        return {};
    const QStringView extension = last.mid(dot + 1);
    for (const QChar c : extension) {
        if (!isPlainAsciiLower(c.unicode())) {
            scratch = extension.toString().toLower();
            return scratch;
        }
    }
    return extension;
}

bool isVideoExtension(QStringView extension)
{
    static const char *const kVideo[] = {"mp4", "mkv", "avi", "mov", "m4v", "webm", "wmv",
                                         "mpg", "mpeg", "divx", "3gp", "ogv", "vob"};
    for (const char *v : kVideo) {
        if (extension == QLatin1StringView(v))
            return true;
    }
    return false;
}

M3uKind _vodKind(const M3uRef &entry)
{
    return episodeOf(entry.name()) ? M3uKind::episode : M3uKind::movie;
}

// The checks run from the strongest sign to the weakest, and their order decides when signs
// disagree.
std::optional<M3uClass> _sureClass(const M3uRef &entry, const M3uUrlParts &url)
{
    // This path form outranks the type, duration and extension. An id too large for 64 bits leaves
    // the class standing without an id.
    if (const std::optional<XtreamPath> xtream = _xtreamPath(url.path)) {
        const std::optional<qint64> id = parseId(xtream->digits);
        if (xtream->word.compare(u"movie", Qt::CaseInsensitive) == 0)
            return M3uClass{M3uKind::movie, id};
        // A "series" link without an episode marker in its name becomes a movie, and its id is
        // dropped.
        if (xtream->word.compare(u"series", Qt::CaseInsensitive) == 0) {
            if (_vodKind(entry) == M3uKind::episode)
                return M3uClass{M3uKind::episode, id};
            return M3uClass{M3uKind::movie, std::nullopt};
        }
        return M3uClass{M3uKind::live, id};
    }

    // Must live as long as extension, which may be a view of it.
    QString scratch;
    const QStringView extension = extensionView(url.path, scratch);
    const bool video = isVideoExtension(extension);
    const bool streamScheme = isStreamScheme(url.scheme);
    bool shortLive = false;
    std::optional<qint64> shortId;
    QStringView digits;
    // The short form accepts no video extension anyway, so testing video only saves work; the
    // scheme test does change results.
    if (!streamScheme && !video && _xtreamShortLive(url.path, digits)) {
        shortLive = true;
        shortId = parseId(digits);
    }

    const std::optional<QStringView> type = entry.type();
    // A live type wins even over a video extension or a positive duration.
    if (typeMeansLive(type))
        return M3uClass{M3uKind::live, shortId};
    // Durations of 0 and -1 say nothing. This comes before the short path, so "/u/p/123.ts" with a
    // duration of 60 is on demand and loses its id.
    if (typeMeansOnDemand(type) || entry.duration() > 0 || video)
        return M3uClass{_vodKind(entry), std::nullopt};
    if (shortLive)
        return M3uClass{M3uKind::live, shortId};
    // Reached only when nothing above spoke for on demand, so ".ts" alone means live.
    if (streamScheme || isLiveExtension(extension))
        return M3uClass{M3uKind::live, std::nullopt};
    return std::nullopt;
}

M3uClass _groupClass(const M3uRef &entry, int groupVote, const QString &foldedGroup)
{
    // A positive vote settles it without looking at the title; zero or less leaves it to the
    // checks below.
    if (groupVote > 0)
        return {_vodKind(entry), std::nullopt};
    const std::optional<QUtf8StringView> tvgId = entry.tvgId();
    QString decoded;
    // An id made only of spaces counts as none. A real guide id means live, whatever the group
    // title says.
    const bool guideId = tvgId && !trimSpace(decodeUtf8(*tvgId, decoded)).isEmpty();
    if (foldedGroup.isEmpty() || guideId
        || (!_seriesGroup().match(foldedGroup).hasMatch() && !_vodGroup().match(foldedGroup).hasMatch()))
        return {M3uKind::live, std::nullopt};
    // A matching group title is not enough by itself: the name must also carry a year or an
    // episode marker. In a group "film", "Dark S01E02" is an episode, while a bare "Dark" stays
    // live.
    if (extractYear(entry.name()) || episodeOf(entry.name()))
        return {_vodKind(entry), std::nullopt};
    return {M3uKind::live, std::nullopt};
}

} // namespace zelvo
