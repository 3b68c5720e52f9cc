#include "data/m3u/m3uparser.h"

#include "core/linkurl.h"
#include "core/playlistlinks.h"
#include "core/textfold.h"

#include <utility>

namespace zelvo {
namespace {

// The three patterns of the format are scanned by hand: they run on every
// line of playlists with hundreds of thousands of entries, and a scan does
// not allocate. Each function matches exactly what its pattern matches.

constexpr char16_t kBom = 0xFEFF;

bool isAsciiLetter(QChar c)
{
    return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z');
}

bool isEcmaSpace(QChar c)
{
    return isPatternSpace(c.unicode());
}

// ^[A-Za-z][A-Za-z0-9+.\-]*://
bool _scheme(QStringView line)
{
    if (line.isEmpty() || !isAsciiLetter(line[0]))
        return false;
    qsizetype i = 1;
    while (i < line.size()
           && (isAsciiLetter(line[i]) || isAsciiDigit(line[i]) || line[i] == u'+'
               || line[i] == u'.' || line[i] == u'-'))
        ++i;
    return line.mid(i).startsWith(u"://");
}

// ^\s*(-?\d+(?:\.\d+)?) read as a number; -1 when there is none.
double _duration(QStringView text)
{
    const qsizetype n = text.size();
    qsizetype i = 0;
    while (i < n && isEcmaSpace(text[i]))
        ++i;
    const qsizetype start = i;
    if (i < n && text[i] == u'-')
        ++i;
    const qsizetype digits = i;
    while (i < n && isAsciiDigit(text[i]))
        ++i;
    if (i == digits)
        return -1;
    if (i + 1 < n && text[i] == u'.' && isAsciiDigit(text[i + 1])) {
        i += 2;
        while (i < n && isAsciiDigit(text[i]))
            ++i;
    }
    // Always well-formed here; a number too large reads as infinity.
    return text.mid(start, i - start).toDouble();
}

struct Attr {
    QStringView key;
    QStringView value; // without its quotes
};

bool isKeyChar(QChar c)
{
    return isAsciiLetter(c) || isAsciiDigit(c) || c == u'_' || c == u'-' || c == u':';
}

// The next match at or after pos of the search for
//   [A-Za-z][A-Za-z0-9_\-:]*\s*=\s*("[^"]*"|'[^']*'|[^\s"',]+)
// pos moves behind the match. Words between attributes are skipped.
bool _attr(QStringView text, qsizetype &pos, Attr &out)
{
    const qsizetype n = text.size();
    while (pos < n) {
        if (!isAsciiLetter(text[pos])) {
            ++pos;
            continue;
        }
        const qsizetype keyStart = pos;
        qsizetype i = pos + 1;
        while (i < n && isKeyChar(text[i]))
            ++i;
        const qsizetype keyEnd = i;
        // A search starting later inside this key would end the key at the
        // same place and fail the same way.
        pos = keyEnd;
        while (i < n && isEcmaSpace(text[i]))
            ++i;
        if (i >= n || text[i] != u'=')
            continue;
        ++i;
        while (i < n && isEcmaSpace(text[i]))
            ++i;
        if (i >= n)
            continue;
        qsizetype valueStart = i;
        qsizetype valueEnd = i;
        qsizetype end = i;
        const QChar first = text[i];
        if (first == u'"' || first == u'\'') {
            const qsizetype close = text.indexOf(first, i + 1);
            if (close < 0)
                continue; // and a bare value cannot begin with a quote
            valueStart = i + 1;
            valueEnd = close;
            end = close + 1;
        } else {
            while (end < n && !isEcmaSpace(text[end]) && text[end] != u'"' && text[end] != u'\''
                   && text[end] != u',')
                ++end;
            if (end == i)
                continue; // a comma
            valueEnd = end;
        }
        out = {text.mid(keyStart, keyEnd - keyStart), text.mid(valueStart, valueEnd - valueStart)};
        pos = end;
        return true;
    }
    return false;
}

// Whether the line begins with the directive in any letter case; directive
// names are upper-case ASCII and at most 12 characters long.
bool isDirective(QStringView line, QLatin1StringView name)
{
    if (line.size() < name.size())
        return false;
    for (qsizetype i = 0; i < name.size(); ++i) {
        // ASCII on its own; other letters may still upper-case to ASCII.
        const char16_t c = line[i].unicode();
        const char16_t upper = c < 0x80 ? (c >= u'a' && c <= u'z' ? char16_t(c - 32) : c) : line[i].toUpper().unicode();
        if (upper != name[i].unicode())
            return false;
    }
    return true;
}

// The first comma that is not inside double quotes; -1 when there is none.
qsizetype nameComma(QStringView text)
{
    bool quoted = false;
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text[i] == u'"')
            quoted = !quoted;
        else if (text[i] == u',' && !quoted)
            return i;
    }
    return -1;
}

bool keyIs(QStringView key, QLatin1StringView name)
{
    // Letters are compared one unit each: texts of other lengths differ.
    return key.size() == name.size() && key.compare(name, Qt::CaseInsensitive) == 0; // keys are ASCII
}

// The attributes of one #EXTINF line, as views into it; the last of a
// repeated key wins.
struct InfAttrs {
    std::optional<QStringView> tvgId, tvgName, logo, group, channelNumber, type;
    std::optional<QMap<QString, QString>> catchup;
};

void assign(InfAttrs &entry, QStringView key, QStringView rawValue)
{
    const QStringView value = trimSpace(rawValue);
    if (value.isEmpty())
        return;
    if (keyIs(key, QLatin1StringView("tvg-id")))
        entry.tvgId = value;
    else if (keyIs(key, QLatin1StringView("tvg-name")))
        entry.tvgName = value;
    else if (keyIs(key, QLatin1StringView("tvg-logo")) || keyIs(key, QLatin1StringView("logo")))
        entry.logo = value;
    else if (keyIs(key, QLatin1StringView("group-title")))
        entry.group = value;
    else if (keyIs(key, QLatin1StringView("tvg-chno")) || keyIs(key, QLatin1StringView("channel-number"))
             || keyIs(key, QLatin1StringView("tvg-num")))
        entry.channelNumber = value;
    else if (keyIs(key, QLatin1StringView("tvg-type")))
        entry.type = value;
    else if (key.startsWith(QLatin1StringView("catchup"), Qt::CaseInsensitive)
             || keyIs(key, QLatin1StringView("timeshift")) || keyIs(key, QLatin1StringView("tvg-rec"))) {
        if (!entry.catchup)
            entry.catchup.emplace();
        entry.catchup->insert(key.toString().toLower(), value.toString());
    }
}

QString optionHeader(const QString &key)
{
    if (key == QLatin1String("http-user-agent"))
        return QStringLiteral("User-Agent");
    if (key == QLatin1String("http-referrer") || key == QLatin1String("http-referer"))
        return QStringLiteral("Referer");
    if (key == QLatin1String("http-origin"))
        return QStringLiteral("Origin");
    if (key == QLatin1String("http-cookie"))
        return QStringLiteral("Cookie");
    return {};
}

} // namespace

void M3uParser::addLine(QStringView line)
{
    if (_firstLine) {
        _firstLine = false;
        if (line.startsWith(QChar(kBom)))
            line = line.mid(1);
    }
    // A mark at the start of a later line stays and makes that line junk:
    // only the first line's mark is dropped.
    const QStringView trimmed = trimSpace(line);
    if (trimmed.isEmpty())
        return;
    line = line.startsWith(QChar(kBom)) ? line.left(trimmed.data() + trimmed.size() - line.data()) : trimmed;

    if (line[0] != u'#') {
        // "<": an HTML or XML page served instead of a playlist. Relative
        // names are skipped and leave the pending items for the next link.
        if (line[0] == u'/' || _scheme(line))
            _link(line);
        return;
    }

    if (isDirective(line, QLatin1StringView("#EXTM3U"))) {
        _header(line.mid(7));
    } else if (isDirective(line, QLatin1StringView("#EXTINF:"))) {
        _pendingInf.resize(0);
        _pendingInf.append(line.mid(8));
        _hasInf = true;
    } else if (isDirective(line, QLatin1StringView("#EXTGRP:"))) {
        const QStringView group = trimSpace(line.mid(8));
        if (!group.isEmpty()) {
            _pendingGroup.resize(0);
            _pendingGroup.append(group);
            _hasGroup = true;
        }
    } else if (isDirective(line, QLatin1StringView("#EXTVLCOPT:"))) {
        _option(line.mid(11));
    } else if (isDirective(line, QLatin1StringView("#KODIPROP:"))) {
        const QString property = line.mid(10).toString().toLower();
        if (property.contains(QLatin1String("license_type"))
            || property.contains(QLatin1String("license_key"))
            || property.contains(QLatin1String("drm")))
            _pendingDrm = true;
    }
}

M3uPlaylist M3uParser::finish() const
{
    M3uPlaylist playlist{_guideUrls, {}, _drmSkipped};
    playlist.entries.reserve(_count);
    const auto expand = [&playlist](const M3uBatch &batch) {
        for (qsizetype i = 0; i < batch.size(); ++i)
            playlist.entries.append(batch.entry(i));
    };
    for (const M3uBatch &done : _batches)
        expand(done);
    expand(_batch);
    return playlist;
}

void M3uParser::flush()
{
    if (_batch.records.empty())
        return;
    if (!_slab)
        _slab = std::make_shared<PageSlab>();
    M3uBatch full = _batch.seal(_slab);
    _groups = ViewTable();
    _groupSpans.clear();
    _lastGroup = M3uSpan{};
    if (_sink)
        _sink(std::move(full));
    else
        _batches.push_back(std::move(full));
}

void M3uParser::_header(QStringView text)
{
    qsizetype pos = 0;
    Attr attr;
    while (_attr(text, pos, attr)) {
        if (!keyIs(attr.key, QLatin1StringView("url-tvg")) && !keyIs(attr.key, QLatin1StringView("x-tvg-url"))
            && !keyIs(attr.key, QLatin1StringView("tvg-url")))
            continue;
        for (const QStringView piece : attr.value.split(u',')) {
            const QString url = trimSpace(piece).toString();
            if (!url.isEmpty() && !_guideUrls.contains(url))
                _guideUrls.append(url);
        }
    }
}

void M3uParser::_option(QStringView text)
{
    const qsizetype eq = text.indexOf(u'=');
    if (eq < 0)
        return;
    const QString header = optionHeader(trimSpace(text.left(eq)).toString().toLower());
    const QStringView value = trimSpace(text.mid(eq + 1));
    if (header.isEmpty() || value.isEmpty())
        return;
    _pendingHeaders.insert(header, value.toString());
}

void M3uParser::_link(QStringView line)
{
    // Pipe headers are rare: most links are taken as they stand.
    PipeHeaders split;
    QStringView link;
    if (line.contains(u'|')) {
        split = splitPipeHeaders(line.toString());
        link = split.link;
    } else {
        link = line.trimmed(); // as splitPipeHeaders trims
    }
    QMap<QString, QString> headers = std::exchange(_pendingHeaders, {});
    for (auto it = split.headers.cbegin(); it != split.headers.cend(); ++it)
        headers.insert(it.key(), it.value());
    const bool hasInf = std::exchange(_hasInf, false);
    const bool hasGroup = std::exchange(_hasGroup, false);
    const bool drm = std::exchange(_pendingDrm, false);

    if (link.isEmpty())
        return;
    if (drm) {
        ++_drmSkipped;
        return;
    }

    M3uBatch &batch = _batch;
    M3uRecord record;
    record.url = batch.addUrl(link);
    QStringView name;
    InfAttrs attrs;
    if (hasInf) {
        const QStringView text(_pendingInf);
        const qsizetype comma = nameComma(text);
        const QStringView attrText = comma < 0 ? text : text.left(comma);
        if (comma >= 0)
            name = trimSpace(text.mid(comma + 1));
        record.duration = _duration(attrText);
        qsizetype pos = 0;
        Attr attr;
        while (_attr(attrText, pos, attr))
            assign(attrs, attr.key, attr.value);
    }
    if (attrs.group)
        record.group = _addGroup(*attrs.group);
    else if (hasGroup)
        record.group = _addGroup(_pendingGroup);
    const QString type = attrs.type ? attrs.type->toString().toLower() : QString();
    // Without a name of its own an entry is called by its guide name, or
    // else by its link.
    QString fallbackName;
    if (name.isEmpty() && attrs.tvgName)
        name = *attrs.tvgName;
    else if (name.isEmpty())
        name = fallbackName = _nameFromUrl(link.toString());
    batch.setFields(record, {attrs.tvgId, attrs.tvgName, attrs.logo, attrs.channelNumber,
                             attrs.type ? std::optional<QStringView>(type) : std::nullopt, name});
    if (attrs.catchup)
        record.catchup = batch.addMap(std::move(*attrs.catchup));
    if (!headers.isEmpty())
        record.headers = batch.addMap(std::move(headers));
    batch.records.push_back(record);
    ++_count;
    // Spans are 32-bit: a batch of very long lines ends early.
    if (batch.size() >= kM3uBatchSize || batch.text.size() >= (qsizetype(1) << 30)
        || batch.urls.size() >= (qsizetype(1) << 30) || batch.utf8.size() >= (qsizetype(1) << 30))
        flush();
}

M3uSpan M3uParser::_addGroup(QStringView group)
{
    if (_lastGroup.has() && _batch.view(_lastGroup) == group)
        return _lastGroup;
    const quint64 hash = ViewTable::hashOf(group);
    const auto textOf = [this](int i) { return _batch.view(_groupSpans[size_t(i)]); };
    if (const int known = _groups.find(hash, group, textOf); known >= 0)
        return _lastGroup = _groupSpans[size_t(known)];
    _lastGroup = _batch.add(group);
    _groups.insert(hash, int(_groupSpans.size()));
    _groupSpans.push_back(_lastGroup);
    return _lastGroup;
}

QString M3uParser::_nameFromUrl(const QString &link)
{
    QStringList segments;
    QString host;
    if (link.startsWith(u'/') && !link.startsWith(u"//")) {
        // A bare path: no host to fall back on.
        QStringView path(link);
        for (const char16_t stop : {u'?', u'#'}) {
            const qsizetype at = path.indexOf(stop);
            if (at >= 0)
                path = path.left(at);
        }
        for (const QStringView segment : path.split(u'/'))
            segments.append(LinkUrl::percentDecode(segment, false));
    } else {
        // "//host/path" names a host without a scheme; any scheme reads it alike.
        const std::optional<LinkUrl> url
            = LinkUrl::parse(link.startsWith(u"//") ? QStringLiteral("http:") + link : link);
        if (!url)
            return link;
        segments = url->pathSegments();
        host = url->host;
    }
    for (auto it = segments.crbegin(); it != segments.crend(); ++it) {
        if (it->isEmpty())
            continue;
        const qsizetype dot = it->lastIndexOf(u'.');
        return dot > 0 ? it->left(dot) : *it; // "news.ts" gives news, ".hidden" stays
    }
    return host.isEmpty() ? link : host;
}

bool looksLikeM3u(QStringView text)
{
    if (text.startsWith(QChar(kBom)))
        text = text.mid(1);
    qsizetype start = 0;
    while (start < text.size() && isEcmaSpace(text[start]))
        ++start;
    text = text.mid(start);
    if (text.startsWith(u'<'))
        return false;
    if (text.size() > 6 && isDirective(text, QLatin1StringView("#EXTM3U")))
        return true;

    // Any line that begins with blanks and "#EXTINF"; lines end where an
    // ECMAScript multi-line "^" would begin a new one.
    const qsizetype n = text.size();
    qsizetype lineStart = 0;
    while (lineStart <= n) {
        qsizetype i = lineStart;
        while (i < n && (text[i] == u' ' || text[i] == u'\t'))
            ++i;
        if (text.mid(i).startsWith(QLatin1StringView("#EXTINF"), Qt::CaseInsensitive))
            return true;
        while (i < n && text[i] != u'\n' && text[i] != u'\r' && text[i] != QChar(0x2028)
               && text[i] != QChar(0x2029))
            ++i;
        lineStart = i + 1;
    }
    return false;
}

} // namespace zelvo
