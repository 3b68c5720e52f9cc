// ContentDirectory browsing and the reading of DIDL-Lite.
#include "homenet/dlna/dlnaclient.h"

#include "homenet/net/listinglimits.h"
#include "homenet/net/upstreamresponse.h"

#include <QCoroFuture>
#include <QDateTime>
#include <QDeadlineTimer>
#include <QRegularExpression>
#include <QStringConverter>
#include <QtConcurrent/QtConcurrentRun>
#include <QtNumeric>

#include <cmath>

namespace zelvo {

namespace {

constexpr QRegularExpression::PatternOptions kDidlPattern =
    QRegularExpression::CaseInsensitiveOption | QRegularExpression::DotMatchesEverythingOption;

const QRegularExpression &resPattern()
{
    static const QRegularExpression pattern(QStringLiteral("<res\\b([^>]*)>(.*?)</res>"), kDidlPattern);
    return pattern;
}

const QRegularExpression &captionPattern()
{
    static const QRegularExpression pattern(
        QStringLiteral("<(sec:CaptionInfoEx|sec:CaptionInfo|pv:subtitleFileUri)\\b[^>]*>(.*?)</\\1>"), kDidlPattern);
    return pattern;
}

// One res element of an item: its attributes and its decoded content.
struct ResElement {
    DlnaClient::Attrs attrs;
    QString content; // trimmed, then unescaped
};

QList<ResElement> resElements(const QString &item)
{
    QList<ResElement> out;
    QRegularExpressionMatchIterator it = resPattern().globalMatch(item);
    while (it.hasNext()) {
        const QRegularExpressionMatch m = it.next();
        out.append(ResElement{DlnaClient::_attrs(QStringLiteral("<res ") + m.captured(1) + QLatin1Char('>')),
                              DlnaClient::_unescape(m.capturedView(2).trimmed().toString())});
    }
    return out;
}

std::optional<DlnaClient::_Res> chooseRes(const QList<ResElement> &elements)
{
    std::optional<DlnaClient::_Res> chosen;
    for (const ResElement &res : elements) {
        if (!DlnaClient::isWebLink(res.content))
            continue;
        if (DlnaClient::_isCaptionRes(res.attrs))
            continue;
        DlnaClient::_Res candidate{res.content, std::nullopt, std::nullopt};
        const auto size = res.attrs.constFind(QStringLiteral("size"));
        if (size != res.attrs.constEnd()) {
            bool ok = false;
            const qint64 n = size->trimmed().toLongLong(&ok);
            if (ok)
                candidate.size = n;
        }
        const auto duration = res.attrs.constFind(QStringLiteral("duration"));
        candidate.duration =
            DlnaClient::_parseDuration(duration == res.attrs.constEnd() ? std::nullopt : std::optional(*duration));
        if (!chosen || candidate.size.value_or(0) > chosen->size.value_or(0))
            chosen = std::move(candidate);
    }
    return chosen;
}

QStringList captionUrls(const QString &item, const QList<ResElement> &elements)
{
    QStringList seen;
    for (const ResElement &res : elements) {
        if (DlnaClient::_isCaptionRes(res.attrs) && !seen.contains(res.content))
            seen.append(res.content);
    }
    QRegularExpressionMatchIterator it = captionPattern().globalMatch(item);
    while (it.hasNext()) {
        const QRegularExpressionMatch m = it.next();
        const QString text = DlnaClient::_unescape(m.capturedView(2).trimmed().toString());
        if (!seen.contains(text))
            seen.append(text);
    }
    QStringList urls;
    for (const QString &text : seen) {
        if (DlnaClient::isWebLink(text))
            urls.append(text);
    }
    return urls;
}

std::optional<QString> trimmedText(const QString &block, const QString &name)
{
    std::optional<QString> text = DlnaClient::_tagText(block, name);
    if (text)
        *text = text->trimmed();
    return text;
}

QString titleText(const QString &block)
{
    static const QString dcTitle = QStringLiteral("dc:title");
    static const QString title = QStringLiteral("title");
    std::optional<QString> text = trimmedText(block, dcTitle);
    if (!text)
        text = trimmedText(block, title);
    return text.value_or(QString());
}

QString objectId(const QString &block)
{
    return DlnaClient::_attrs(block).value(QStringLiteral("id"));
}

// An ISO 8601 date, or date and time, as "YYYY-MM-DD HH:MM"; a time with a
// zone is shown in UTC, one without as written.
std::optional<QString> minuteOf(const QString &text)
{
    static const QRegularExpression iso(QStringLiteral(
        "^([+-]?\\d{4,6})-?(\\d\\d)-?(\\d\\d)"
        "(?:[T ](\\d\\d)(?::?(\\d\\d)(?::?(\\d\\d)(?:[.,]\\d+)?)?)?\\s?(?:(Z)|([+-])(\\d\\d)(?::?(\\d\\d))?)?)?$"),
        QRegularExpression::CaseInsensitiveOption);
    const QRegularExpressionMatch m = iso.match(text);
    if (!m.hasMatch())
        return std::nullopt;
    const QDate date(m.capturedView(1).toInt(), m.capturedView(2).toInt(), m.capturedView(3).toInt());
    const int hour = m.capturedView(4).toInt();
    const int minute = m.capturedView(5).toInt();
    const int second = m.capturedView(6).toInt();
    const QTime time(hour, minute, second);
    if (!date.isValid() || !time.isValid())
        return std::nullopt;
    QDateTime at(date, time, Qt::UTC);
    if (m.hasCaptured(7) || m.hasCaptured(8)) {
        int offset = m.capturedView(9).toInt() * 3600 + m.capturedView(10).toInt() * 60;
        if (m.capturedView(8) == QLatin1String("-"))
            offset = -offset;
        at = at.addSecs(-offset);
    }
    const QDate d = at.date();
    const QTime t = at.time();
    return QStringLiteral("%1-%2-%3 %4:%5")
        .arg(d.year())
        .arg(d.month(), 2, 10, QLatin1Char('0'))
        .arg(d.day(), 2, 10, QLatin1Char('0'))
        .arg(t.hour(), 2, 10, QLatin1Char('0'))
        .arg(t.minute(), 2, 10, QLatin1Char('0'));
}

QString fileNameOf(const std::optional<QString> &url)
{
    if (!url)
        return QString();
    const QUrl parsed(*url);
    if (!parsed.isValid())
        return QString();
    const QString path = parsed.path(QUrl::FullyEncoded);
    QString name = QUrl::fromPercentEncoding(path.mid(path.lastIndexOf(QLatin1Char('/')) + 1).toUtf8());
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    if (dot > 0)
        name.truncate(dot);
    return name.trimmed();
}

bool onlyDigitsAndMarks(const QString &name)
{
    for (const QChar c : name) {
        const bool digit = c >= QLatin1Char('0') && c <= QLatin1Char('9');
        if (!digit && !c.isSpace() && c != QLatin1Char('_') && c != QLatin1Char('-') && c != QLatin1Char('.'))
            return false;
    }
    return true;
}

DlnaItem readItem(const QString &block)
{
    DlnaItem item;
    item.id = objectId(block);
    const QList<ResElement> elements = resElements(block);
    if (const std::optional<DlnaClient::_Res> res = chooseRes(elements)) {
        item.url = res->url;
        item.size = res->size;
        item.duration = res->duration;
    }
    item.title = DlnaClient::_itemTitle(block, item.url);
    item.upnpClass = trimmedText(block, QStringLiteral("upnp:class"));
    item.artUrl = trimmedText(block, QStringLiteral("upnp:albumArtURI"));
    item.captionUrls = captionUrls(block, elements);
    return item;
}

// Decodes `body` strictly; none when a byte is not valid.
std::optional<QString> decodeStrictly(const QByteArray &body, QStringConverter::Encoding encoding)
{
    QStringDecoder decoder(encoding);
    QString text = decoder.decode(body);
    if (decoder.hasError())
        return std::nullopt;
    return text;
}

std::optional<QStringConverter::Encoding> encodingNamed(const QString &name)
{
    if (name.isEmpty())
        return std::nullopt;
    return QStringConverter::encodingForName(name.toLatin1().constData());
}

} // namespace

bool DlnaClient::_isCaptionRes(const Attrs &attrs)
{
    static const QRegularExpression caption(QStringLiteral("srt|subrip|smi|sami|vtt|ssa|\\bass\\b|caption|subtitle"));
    const QStringList parts = attrs.value(QStringLiteral("protocolInfo")).split(QLatin1Char(':'));
    if (parts.size() < 3)
        return false;
    return caption.match(parts[2].toLower()).hasMatch();
}

std::optional<DlnaClient::_Res> DlnaClient::_firstRes(const QString &item)
{
    return chooseRes(resElements(item));
}

QStringList DlnaClient::captionUrlsOf(const QString &item)
{
    return captionUrls(item, resElements(item));
}

std::optional<std::chrono::milliseconds> DlnaClient::_parseDuration(const std::optional<QString> &text)
{
    if (!text || text->isEmpty())
        return std::nullopt;
    const QStringList parts = text->split(QLatin1Char(':'));
    if (parts.size() != 3)
        return std::nullopt;
    // No file runs this long: a longer length, or a negative part, is a
    // broken server's, not one to show or seek in.
    constexpr qint64 kLongestMs = 100000LL * 3600000;
    // A whole number; 0 when the text is none; none when it is one out of
    // range.
    const auto whole = [](const QString &part) -> std::optional<qint64> {
        const QString trimmed = part.trimmed();
        bool ok = false;
        const qint64 n = trimmed.toLongLong(&ok);
        if (ok)
            return n < 0 ? std::nullopt : std::optional(n);
        static const QRegularExpression digits(QStringLiteral("^[+-]?\\d+$"));
        return digits.match(trimmed).hasMatch() ? std::nullopt : std::optional<qint64>(0);
    };
    const std::optional<qint64> hours = whole(parts[0]);
    const std::optional<qint64> minutes = whole(parts[1]);
    bool ok = false;
    double seconds = QString(parts[2]).replace(QLatin1Char(','), QLatin1Char('.')).trimmed().toDouble(&ok);
    if (!ok || !std::isfinite(seconds))
        seconds = 0;
    if (!hours || !minutes || seconds < 0 || seconds > double(kLongestMs) / 1000)
        return std::nullopt;
    qint64 ms = 0;
    qint64 minuteMs = 0;
    // std::llround rounds half away from zero.
    if (qMulOverflow(*hours, qint64(3600000), &ms) || qMulOverflow(*minutes, qint64(60000), &minuteMs)
        || qAddOverflow(ms, minuteMs, &ms) || qAddOverflow(ms, qint64(std::llround(seconds * 1000)), &ms)
        || ms > kLongestMs)
        return std::nullopt;
    return std::chrono::milliseconds(ms);
}

QString DlnaClient::_itemTitle(const QString &item, const std::optional<QString> &url)
{
    const QString title = titleText(item);
    if (!title.isEmpty())
        return title;
    const QString name = fileNameOf(url);
    if (!onlyDigitsAndMarks(name))
        return name;
    const std::optional<QString> when = minuteOf(trimmedText(item, QStringLiteral("dc:date")).value_or(QString()));
    if (when)
        return QStringLiteral("Video \u00B7 ") + *when;
    return name.isEmpty() ? QStringLiteral("Video") : QStringLiteral("Video ") + name;
}

QList<DlnaItem> DlnaClient::parseDidl(const QString &didl)
{
    QList<DlnaItem> entries;
    for (const QString &block : _blocks(didl, QStringLiteral("container"))) {
        DlnaItem item;
        item.isContainer = true;
        item.id = objectId(block);
        item.title = titleText(block);
        item.upnpClass = trimmedText(block, QStringLiteral("upnp:class"));
        item.artUrl = trimmedText(block, QStringLiteral("upnp:albumArtURI"));
        entries.append(std::move(item));
    }
    for (const QString &block : _blocks(didl, QStringLiteral("item")))
        entries.append(readItem(block));
    return entries;
}

std::optional<QString> DlnaClient::miniDlnaCaptionUrl(const QString &mediaUrl)
{
    static const QRegularExpression mediaPath(QStringLiteral("^/MediaItems/(\\d+)\\.[A-Za-z0-9]+$"));
    const QUrl url(mediaUrl);
    if (!url.isValid() || url.scheme().isEmpty())
        return std::nullopt;
    const QRegularExpressionMatch m = mediaPath.match(url.path());
    if (!m.hasMatch())
        return std::nullopt;
    QUrl caption;
    caption.setScheme(url.scheme());
    caption.setHost(url.host());
    const int defaultPort = url.scheme() == QLatin1String("https") ? 443 : url.scheme() == QLatin1String("http") ? 80 : -1;
    if (url.port() != -1 && url.port() != defaultPort)
        caption.setPort(url.port());
    caption.setPath(QStringLiteral("/Captions/") + m.captured(1) + QStringLiteral(".srt"));
    return caption.toString();
}

QByteArray DlnaClient::_browseBody(const QString &objectId, int startIndex)
{
    const QString body = QStringLiteral(
        "<?xml version=\"1.0\" encoding=\"utf-8\"?>"
        "<s:Envelope xmlns:s=\"http://schemas.xmlsoap.org/soap/envelope/\""
        " s:encodingStyle=\"http://schemas.xmlsoap.org/soap/encoding/\">"
        "<s:Body><u:Browse xmlns:u=\"urn:schemas-upnp-org:service:ContentDirectory:1\">"
        "<ObjectID>%1</ObjectID><BrowseFlag>BrowseDirectChildren</BrowseFlag><Filter>*</Filter>"
        "<StartingIndex>%2</StartingIndex><RequestedCount>%3</RequestedCount><SortCriteria></SortCriteria>"
        "</u:Browse></s:Body></s:Envelope>")
                             .arg(_esc(objectId))
                             .arg(startIndex)
                             .arg(kRequestedCount);
    return body.toUtf8();
}

QString DlnaClient::_decodePage(const QByteArray &body, const QByteArray &contentType)
{
    static const QRegularExpression charsetPattern(QStringLiteral("charset\\s*=\\s*\"?([^\";\\s]+)"),
                                                   QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression declPattern(
        QStringLiteral("^\\s*<\\?xml[^>]*?encoding\\s*=\\s*[\"']([A-Za-z0-9._:-]+)[\"']"),
        QRegularExpression::CaseInsensitiveOption);
    std::optional<QStringConverter::Encoding> encoding =
        encodingNamed(charsetPattern.match(QString::fromLatin1(contentType)).captured(1));
    // A page without a charset it names, or with one unknown here, is read
    // as its XML declaration says: reading UTF-8 as ISO-8859-1 garbles
    // every non-ASCII title.
    if (!encoding)
        encoding = encodingNamed(declPattern.match(QString::fromLatin1(body.left(200))).captured(1));
    const std::optional<QString> text = decodeStrictly(body, encoding.value_or(QStringConverter::Utf8));
    if (!text)
        throw DlnaException(QStringLiteral("decode"));
    return *text;
}

QCoro::Task<QList<DlnaItem>> DlnaClient::browse(QString controlUrl, QString objectId)
{
    QList<DlnaItem> entries;
    const QUrl url(controlUrl);
    const QString scheme = url.scheme().toLower();
    // Only http reaches the HTTP client: it would open file: URLs too.
    if (!url.isValid() || (scheme != QLatin1String("http") && scheme != QLatin1String("https")))
        co_return entries;
    // One item a page, each just inside the page limit, would hold a
    // listing open for hours.
    const QDeadlineTimer listingDeadline(_listingTimeoutMs);
    qint64 bytes = 0;
    qsizetype read = 0;
    int start = 0;
    while (entries.size() < kMaxEntries) {
        const qint64 left = std::max<qint64>(listingDeadline.remainingTime(), 0);
        if (left == 0)
            listing::failDeadline();
        // A page cut short by the listing's deadline fails the listing; one
        // that ran out of its own time ends it with what came before.
        const bool cutByListing = left <= _pageTimeoutMs;
        QByteArray body;
        QByteArray contentType;
        {
            // Our own client, not the shared one: Qt's holds a POST's answer
            // in memory however fast the server sends, and an endless page
            // would fill it. This one reads only as fast as the page is taken.
            const QDeadlineTimer deadline(std::min<qint64>(left, _pageTimeoutMs));
            UpstreamResponse::Limits limits;
            limits.connectMs = int(std::max<qint64>(deadline.remainingTime(), 1));
            limits.idleMs = limits.connectMs;
            limits.readBuffer = kReadBufferBytes;
            limits.piece = kReadBufferBytes;
            const HttpHeaders headers = {
                {"Content-Type", "text/xml; charset=\"utf-8\""},
                {"SOAPACTION", "\"urn:schemas-upnp-org:service:ContentDirectory:1#Browse\""},
            };
            UpstreamPtr reply(new UpstreamResponse("POST", url, headers, limits, nullptr, _browseBody(objectId, start)));
            const bool head = co_await reply->head();
            if (!head && reply->timedOut() && cutByListing)
                listing::failDeadline();
            if (!head || reply->status() != 200)
                break;
            UpstreamResponse::Whole whole = co_await reply->readWhole(listing::maxBodyBytes - bytes, deadline);
            if (whole.tooLarge)
                listing::failTooLarge();
            if (!whole.complete && whole.timedOut && cutByListing)
                listing::failDeadline();
            if (!whole.complete)
                break;
            body = std::move(whole.body);
            const QList<QByteArray> types = reply->headerValues("content-type");
            if (!types.isEmpty())
                contentType = types.first();
        }
        bytes += body.size();

        // Megabytes of text: read on a worker, off the interface's thread.
        QFuture<_Page> reading = QtConcurrent::run(&_readPage, std::move(body), std::move(contentType));
        _Page page = co_await reading;
        if (page.error)
            std::rethrow_exception(page.error);
        if (!page.hasResult)
            break;
        read += page.entries.size();
        if (read > listing::maxEntries)
            listing::failTooLarge();
        const int returned = page.returned.value_or(int(page.entries.size()));
        const int total = page.total.value_or(0);
        const bool empty = page.entries.isEmpty();
        entries.append(std::move(page.entries));
        // A page that gave nothing cannot bring the listing closer to its
        // end: a server that kept counting such pages would be asked forever.
        if (returned <= 0 || empty)
            break;
        start += returned;
        if (total > 0 && start >= total)
            break;
    }
    if (entries.size() > kMaxEntries)
        entries.resize(kMaxEntries);
    co_return entries;
}

DlnaClient::_Page DlnaClient::_readPage(QByteArray body, QByteArray contentType)
{
    _Page page;
    try {
        QString text = _decodePage(body, contentType);
        body = QByteArray();
        std::optional<QString> result = _tagText(text, QStringLiteral("Result"));
        if (!result)
            return page;
        page.hasResult = true;
        const auto count = [&text](const QString &name) -> std::optional<int> {
            bool ok = false;
            const int n = _tagText(text, name).value_or(QString()).trimmed().toInt(&ok);
            return ok ? std::optional(n) : std::nullopt;
        };
        page.returned = count(QStringLiteral("NumberReturned"));
        page.total = count(QStringLiteral("TotalMatches"));
        text = QString();
        const QString didl = _unescape(*result);
        result.reset();
        page.entries = parseDidl(didl);
    } catch (...) {
        page.error = std::current_exception();
    }
    return page;
}

bool DlnaClient::isWebLink(const QString &text)
{
    // Scheme and authority decide it; the rest is the server's own path
    // (and parsing it whole for every resource of a listing is costly).
    const qsizetype mark = text.indexOf(QLatin1String("://"));
    if (mark < 0)
        return false;
    qsizetype end = mark + 3;
    while (end < text.size() && text[end] != QLatin1Char('/') && text[end] != QLatin1Char('?')
           && text[end] != QLatin1Char('#'))
        ++end;
    const QUrl url(text.left(end));
    const QString scheme = url.scheme();
    return url.isValid() && (scheme == QLatin1String("http") || scheme == QLatin1String("https"))
        && !url.host().isEmpty();
}

} // namespace zelvo
