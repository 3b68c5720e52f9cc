/*
 * Turns XMLTV text arriving in pieces into per-channel programme lists without holding the
 * document. add() cuts the text into markup and character data; _tag() opens channels, programmes
 * and captures, append() fills the one shared buffer while a capture is open, and _end() stores
 * the result. Channels matched by id or display name are remembered, and later programme elements
 * are checked against them. close() must follow the last add(), as only then are the lists sorted
 * and free of duplicate starts.
 */
#include "data/epg/xmltvscanner.h"

#include "core/textfold.h"
#include "data/quality.h"

#include <QRegularExpression>
#include <algorithm>
#include <functional>

namespace zelvo {

namespace {

// Group 1 is the reference without its "&" and ";", which decode() compares by name. Matching is
// case-sensitive, so "&AMP;" stays as written.
const QRegularExpression &_entityRe()
{
    static const QRegularExpression re(QStringLiteral("&(#x[0-9A-Fa-f]+|#[0-9]+|amp|lt|gt|quot|apos);"));
    return re;
}

// ASCII digits only: readNumber() subtracts '0' from the character, which would give wrong values
// for the digits of other scripts.
bool isDigit(QChar c)
{
    return c >= u'0' && c <= u'9';
}

// Days from 1970-01-01 to a proleptic Gregorian date.
qint64 daysFromCivil(qint64 y, qint64 m, qint64 d)
{
    // Years are counted from March, which puts the leap day at the end of the year. January and
    // February therefore belong to the year before.
    y -= m <= 2;
    // Rounds down for negative years too, so that yoe stays within 0 to 399.
    const qint64 era = (y >= 0 ? y : y - 399) / 400;
    const qint64 yoe = y - era * 400;
    // Day of the March-based year, from 0: 1 March gives 0, and 1 January gives (153 * 10 + 2) / 5
    // = 306.
    const qint64 doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const qint64 doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    // 400 years have 146097 days, and 719468 moves the origin to 1970. For 1970-01-01, y is 1969,
    // era 4, yoe 369 and doe 135080, so 584388 + 135080 - 719468 = 0.
    return era * 146097 + doe - 719468;
}

// Reads exactly the given number of digits. On failure pos and out are left untouched, which lets
// parseXmltvTime() try optional fields without undoing anything.
bool readNumber(QStringView text, qsizetype &pos, int digits, int &out)
{
    if (pos + digits > text.size())
        return false;
    int value = 0;
    for (int i = 0; i < digits; ++i) {
        const QChar c = text[pos + i];
        if (!isDigit(c))
            return false;
        value = value * 10 + (c.unicode() - u'0');
    }
    out = value;
    pos += digits;
    return true;
}

void skipSpace(QStringView text, qsizetype &pos)
{
    while (pos < text.size() && text[pos].isSpace())
        ++pos;
}

bool isTag(QStringView name, QLatin1StringView want)
{
    return name.compare(want, Qt::CaseInsensitive) == 0;
}

QString trimmedLower(const QString &text)
{
    return trimSpace(text).toString().toLower();
}

} // namespace

std::optional<qint64> parseXmltvTime(QStringView text)
{
    qsizetype pos = 0;
    skipSpace(text, pos);
    int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
    if (!readNumber(text, pos, 4, year) || !readNumber(text, pos, 2, month) || !readNumber(text, pos, 2, day)
        || !readNumber(text, pos, 2, hour) || !readNumber(text, pos, 2, minute))
        return std::nullopt;
    // In "202401011200 +0300" this fails at the blank, so second stays 0 and pos still stands
    // before the zone.
    readNumber(text, pos, 2, second); // optional
    skipSpace(text, pos);
    qint64 offset = 0;
    // Without a sign and four digits, with or without a colon between the pairs, the offset stays
    // 0 and the time is read as UTC. That includes a bare "+03".
    if (pos < text.size() && (text[pos] == u'+' || text[pos] == u'-')) {
        const bool plus = text[pos] == u'+';
        qsizetype p = pos + 1;
        int hh = 0, mm = 0;
        if (readNumber(text, p, 2, hh)) {
            if (p < text.size() && text[p] == u':')
                ++p;
            if (readNumber(text, p, 2, mm))
                offset = (plus ? 1 : -1) * (qint64(hh) * 3600 + qint64(mm) * 60);
        }
    }
    // Out-of-range fields carry over (month 13 is January of the next
    // year) rather than making the time unreadable.
    const qint64 months = qint64(year) * 12 + (month - 1);
    // Rounds down, as months is -1 for year 0, month 0: that gives y = -1 and m = 12. Month 13 of
    // 2024 gives 24300 months, so y = 2025 and m = 1.
    const qint64 y = months >= 0 ? months / 12 : (months - 11) / 12;
    const qint64 m = months - y * 12 + 1;
    // The day is added to the first of the month, so it may run over: 31 February 2024 becomes 2
    // March.
    const qint64 days = daysFromCivil(y, m, 1) + (day - 1);
    // The offset is how far local time is ahead of UTC, hence subtracted: 12:00 +0300 is 09:00
    // UTC.
    return days * 86400 + qint64(hour) * 3600 + qint64(minute) * 60 + second - offset;
}

// ids and names are compared as given, so ids must be trimmed and lower-case, and names must be
// keys as guideNameKey() makes them.
XmltvScanner::XmltvScanner(qint64 windowStart, QSet<QString> ids, QSet<QString> names, qint64 windowEnd,
                           qsizetype maxText)
    : _windowStart(windowStart)
    , _windowEnd(windowEnd)
    , _ids(std::move(ids))
    , _names(std::move(names))
    , _maxText(maxText)
{
}

// Text beyond _maxText is dropped rather than ending the capture, so the closing tag is still
// awaited while the buffer stays bounded.
void XmltvScanner::append(QStringView text)
{
    if (_capture == Capture::none || text.isEmpty())
        return;
    const qsizetype room = _maxText - _buffer.size();
    if (room > 0)
        _buffer.append(text.left(room));
}

void XmltvScanner::startCapture(Capture capture)
{
    _capture = capture;
    _buffer.clear();
}

void XmltvScanner::add(QStringView piece)
{
    QString joined;
    QStringView text = piece;
    // Markup cut off by the end of the last piece is put in front of this one: "<prog" and
    // "ramme>" are read as one tag. joined must outlive the loop, because text is a view of it.
    if (!_carry.isEmpty()) {
        joined = std::exchange(_carry, {});
        joined.append(piece);
        text = joined;
    }
    qsizetype pos = 0;
    for (;;) {
        const qsizetype lt = text.indexOf(u'<', pos);
        if (lt < 0) {
            append(text.mid(pos));
            break;
        }
        append(text.mid(pos, lt - pos));
        const QStringView rest = text.mid(lt);
        // Comments and CDATA are tested before the plain tag, since both may contain ">". A piece
        // ending in the middle of "<!--" has no ">" after it yet, so it is carried over and tested
        // again when whole.
        if (rest.startsWith(u"<!--")) {
            const qsizetype end = text.indexOf(u"-->", lt + 4);
            if (end < 0) {
                _carry = rest.toString();
                break;
            }
            pos = end + 3;
        } else if (rest.startsWith(u"<![CDATA[")) {
            const qsizetype end = text.indexOf(u"]]>", lt + 9);
            if (end < 0) {
                _carry = rest.toString();
                break;
            }
            if (_capture != Capture::none) {
                // Escaped, so that decoding the buffer later restores it
                // and decodes nothing else of the section.
                QString content = text.mid(lt + 9, end - lt - 9).toString();
                append(content.replace(u'&', QStringLiteral("&amp;")));
            }
            pos = end + 3;
        } else {
            const qsizetype gt = text.indexOf(u'>', lt + 1);
            if (gt < 0) {
                _carry = rest.toString();
                break;
            }
            _tag(text.mid(lt + 1, gt - lt - 1));
            pos = gt + 1;
        }
    }
    // An element that never closes cannot hold the scan.
    if (_carry.size() > maxCarry)
        _carry.clear();
}

// Attributes as the pattern [A-Za-z_][A-Za-z0-9_:.-]*\s*=\s*("[^"]*"|'[^']*')
// finds them, searching from left to right (unquoted values are not read),
// scanned by hand: this runs for every programme of a guide of millions.
void XmltvScanner::_attrs(QStringView inner, const std::function<void(QStringView, QStringView)> &take)
{
    const auto nameStart = [](QChar c) {
        return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || c == u'_';
    };
    const auto nameChar = [&nameStart](QChar c) {
        return nameStart(c) || (c >= u'0' && c <= u'9') || c == u':' || c == u'.' || c == u'-';
    };
    const auto space = [](QChar c) { return c == u' ' || c == u'\t' || c == u'\n' || c == u'\r' || c == u'\f' || c == u'\v'; };
    const qsizetype size = inner.size();
    qsizetype i = 0;
    while (i < size) {
        if (!nameStart(inner[i])) {
            ++i;
            continue;
        }
        qsizetype end = i + 1;
        while (end < size && nameChar(inner[end]))
            ++end;
        // The search also meets the element's own name. In "programme start=..." no "=" follows
        // "programme", so it is passed over like any name without a quoted value.
        qsizetype p = end;
        while (p < size && space(inner[p]))
            ++p;
        if (p < size && inner[p] == u'=') {
            ++p;
            while (p < size && space(inner[p]))
                ++p;
            if (p < size && (inner[p] == u'"' || inner[p] == u'\'')) {
                const qsizetype close = inner.indexOf(inner[p], p + 1);
                if (close >= 0) {
                    // Both arguments are views into inner and the value is still undecoded; take
                    // must copy what it wants to keep.
                    take(inner.mid(i, end - i), inner.mid(p + 1, close - p - 1));
                    i = close + 1;
                    continue;
                }
            }
        }
        // No match from here, nor from any later start inside this name:
        // they all share what follows it.
        i = end;
    }
}

QString XmltvScanner::attrValue(QStringView value)
{
    return value.contains(u'&') ? decode(value.toString()) : value.toString();
}

void XmltvScanner::_tag(QStringView inner)
{
    if (inner.isEmpty() || inner.startsWith(u'?') || inner.startsWith(u'!'))
        return;
    if (inner.startsWith(u'/')) {
        _end(trimSpace(inner.mid(1)));
        return;
    }
    const bool selfClosing = inner.endsWith(u'/');
    qsizetype nameEnd = 0;
    while (nameEnd < inner.size() && !inner[nameEnd].isSpace() && inner[nameEnd] != u'/')
        ++nameEnd;
    const QStringView name = inner.left(nameEnd);

    if (isTag(name, QLatin1StringView("channel"))) {
        std::optional<QString> id;
        _attrs(inner, [&id](QStringView name, QStringView value) {
            if (name.compare(u"id", Qt::CaseInsensitive) == 0)
                id = attrValue(value);
        });
        _channel = id ? std::optional<QString>(trimmedLower(*id)) : std::nullopt;
        _channelKeys.clear();
        // A self-closing channel gets no end tag, so it is ended here; one whose id is wanted
        // still enters _matched.
        if (selfClosing)
            _end(u"channel");
    } else if (isTag(name, QLatin1StringView("display-name"))) {
        if (_channel && !selfClosing)
            startCapture(Capture::displayName);
    } else if (isTag(name, QLatin1StringView("programme"))) {
        _programme.reset();
        if (selfClosing)
            return;
        QString channel, startText, stopText;
        _attrs(inner, [&](QStringView name, QStringView value) {
            if (name.compare(u"channel", Qt::CaseInsensitive) == 0)
                channel = attrValue(value);
            else if (name.compare(u"start", Qt::CaseInsensitive) == 0)
                startText = attrValue(value);
            else if (name.compare(u"stop", Qt::CaseInsensitive) == 0)
                stopText = attrValue(value);
        });
        channel = trimmedLower(channel);
        // A channel wanted only by its display name is in _matched once its channel element has
        // ended, so its programmes count only when they come after it.
        if (!_matched.contains(channel) && !_ids.contains(channel))
            return;
        const std::optional<qint64> start = parseXmltvTime(startText);
        if (!start)
            return;
        // A missing or unreadable stop is taken as half an hour after the start.
        const qint64 stop = parseXmltvTime(stopText).value_or(*start + 1800);
        if (stop <= _windowStart)
            return;
        if (*start < _windowEnd) {
            _programme = Current{channel, *start, stop};
            _title.reset();
        }
    } else if (isTag(name, QLatin1StringView("title"))) {
        // Only the first completed title counts, even an empty one; later titles, often
        // translations, are not captured.
        if (_programme && !_title && !selfClosing)
            startCapture(Capture::title);
    }
}

void XmltvScanner::_end(QStringView name)
{
    const auto captured = [this] {
        // A cut may have split a surrogate pair.
        if (_buffer.size() >= _maxText && !_buffer.isEmpty() && _buffer.back().isHighSurrogate())
            _buffer.chop(1);
        QString text = trimmedSpace(decode(_buffer));
        _buffer.clear();
        _capture = Capture::none;
        return text;
    };
    if (isTag(name, QLatin1StringView("display-name"))) {
        // An end tag counts only while its own capture is open, so a stray one changes nothing.
        // Other tags inside the element are ignored and the text around them is joined.
        if (_capture == Capture::displayName) {
            const QString key = guideNameKey(captured());
            if (!key.isEmpty() && _names.contains(key) && !_channelKeys.contains(key))
                _channelKeys.append(key);
        }
    } else if (isTag(name, QLatin1StringView("title"))) {
        if (_capture == Capture::title)
            _title = captured();
    } else if (isTag(name, QLatin1StringView("channel"))) {
        if (_channel && !_channel->isEmpty()) {
            const QString &id = *_channel;
            for (const QString &key : std::as_const(_channelKeys)) {
                if (!_alias.contains(key))
                    _alias.insert(key, id);
            }
            // Keys found here match the channel even if an earlier channel already holds their
            // alias.
            if (_ids.contains(id) || !_channelKeys.isEmpty())
                _matched.insert(id);
        }
        _channel.reset();
        _channelKeys.clear();
    } else if (isTag(name, QLatin1StringView("programme"))) {
        // Dropping programmes without a title here keeps the rule that XmltvProgramme titles are
        // never empty.
        if (_programme && _title && !_title->isEmpty())
            _programmes[_programme->channel].append({_programme->start, _programme->stop, *_title});
        _programme.reset();
        _title.reset();
        // Ends a title that was never closed; otherwise the text after this programme would go on
        // filling the buffer.
        _capture = Capture::none;
        _buffer.clear();
    }
}

void XmltvScanner::close()
{
    for (QList<XmltvProgramme> &list : _programmes) {
        // The sort must be stable, as std::unique keeps the first of equal starts: 300, 100 (A),
        // 100 (B) becomes 100 (A), 300.
        std::stable_sort(list.begin(), list.end(),
                         [](const XmltvProgramme &a, const XmltvProgramme &b) { return a.start < b.start; });
        list.erase(std::unique(list.begin(), list.end(),
                               [](const XmltvProgramme &a, const XmltvProgramme &b) { return a.start == b.start; }),
                   list.end());
    }
}

// One pass over the text, so decoded output is not decoded again: "&amp;lt;" becomes "&lt;", not
// "<".
QString XmltvScanner::decode(const QString &text)
{
    if (!text.contains(u'&'))
        return text;
    QString out;
    out.reserve(text.size());
    qsizetype pos = 0;
    QRegularExpressionMatchIterator it = _entityRe().globalMatch(text);
    while (it.hasNext()) {
        const QRegularExpressionMatch match = it.next();
        out.append(QStringView(text).mid(pos, match.capturedStart() - pos));
        pos = match.capturedEnd();
        const QStringView ref = match.capturedView(1);
        if (ref == u"amp")
            out.append(u'&');
        else if (ref == u"lt")
            out.append(u'<');
        else if (ref == u"gt")
            out.append(u'>');
        else if (ref == u"quot")
            out.append(u'"');
        else if (ref == u"apos")
            out.append(u'\'');
        else {
            bool ok = false;
            const bool hex = ref.startsWith(u"#x");
            const qulonglong code = ref.mid(hex ? 2 : 1).toULongLong(&ok, hex ? 16 : 10);
            // A number too large for the conversion clears ok and is removed like one out of
            // range. "&#x41;" gives 65, "A"; codes above 0xFFFF become a surrogate pair in
            // fromUcs4().
            if (ok && code >= 1 && code <= 0x10FFFF) {
                const char32_t c = char32_t(code);
                out.append(QString::fromUcs4(&c, 1));
            }
        }
    }
    out.append(QStringView(text).mid(pos));
    return out;
}

} // namespace zelvo
