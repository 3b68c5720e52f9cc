#include "homenet/relay/authproxy.h"

#include "core/argumenterror.h"
#include "core/http/httpresponder.h"
#include "core/http/httpserver.h"
#include "core/log.h"
#include "homenet/net/locality.h"
#include "homenet/net/tcpconnect.h"
#include "homenet/relay/relaypump.h"

#include <QCoreApplication>
#include <QHostAddress>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <stdexcept>

namespace zelvo {

namespace {

std::unique_ptr<AuthProxy> &sharedSlot()
{
    static std::unique_ptr<AuthProxy> slot;
    return slot;
}

QStringList pathSegments(const QString &path)
{
    QStringList segments = path.split(QLatin1Char('/'));
    if (!segments.isEmpty() && segments.first().isEmpty())
        segments.removeFirst();
    return segments;
}

} // namespace

AuthProxy::AuthProxy() = default;

AuthProxy::~AuthProxy() = default;

AuthProxy &AuthProxy::shared()
{
    std::unique_ptr<AuthProxy> &slot = sharedSlot();
    if (!slot) {
        slot.reset(new AuthProxy);
        // Its server and sockets go with the application, not among the
        // exit handlers, where Qt may no longer be there to close them.
        qAddPostRoutine([] { sharedSlot().reset(); });
    }
    return *slot;
}

void AuthProxy::resetForTest()
{
    sharedSlot().reset();
}

QCoro::Task<QString> AuthProxy::urlFor(QUrl upstream, std::optional<QByteArray> authorization,
                                       QString name)
{
    if (authorization && upstream.scheme() != QLatin1String("https")) {
        const bool local = co_await isLocalHost(upstream.host());
        if (!local)
            throw ArgumentError(QStringLiteral("upstream"), QStringLiteral("a sign-in is sent over https only"),
                                upstream.scheme() + QStringLiteral("://") + upstream.host());
    }
    if (name.isEmpty()) {
        const QStringList segments = pathSegments(upstream.path());
        name = !segments.isEmpty() && !segments.last().isEmpty() ? segments.last() : QStringLiteral("file");
    }
    auto entry = std::make_shared<Entry>();
    entry->url = upstream;
    entry->authorization = authorization;
    co_return _add(std::move(entry), name);
}

QCoro::Task<QString> AuthProxy::urlForSource(std::shared_ptr<RelaySource> source, QString name)
{
    auto entry = std::make_shared<Entry>();
    entry->source = std::move(source);
    co_return _add(std::move(entry), name.isEmpty() ? QStringLiteral("file") : name);
}

QString AuthProxy::_add(std::shared_ptr<Entry> entry, const QString &name)
{
    const HttpServer *server = _ensureServer();
    const QString token = _token();
    _entries.append({token, std::move(entry)});
    while (_entries.size() > maxEntries)
        _entries.removeFirst();
    return QStringLiteral("http://127.0.0.1:%1/%2/%3")
        .arg(server->port())
        .arg(token, QString::fromLatin1(QUrl::toPercentEncoding(name)));
}

QString AuthProxy::_token()
{
    quint32 words[4];
    QRandomGenerator::system()->fillRange(words);
    const QByteArray bytes(reinterpret_cast<const char *>(words), sizeof words);
    return QString::fromLatin1(bytes.toHex());
}

// Our server binds synchronously, so concurrent first registrations cannot
// interleave inside a bind and share it by construction.
HttpServer *AuthProxy::_ensureServer()
{
    if (_server)
        return _server.get();
    auto server = std::make_unique<HttpServer>();
    server->setHandler([this](const HttpRequest &request, HttpResponder *responder) {
        _onRequest(request, responder);
    });
    // Keep-alive between a player's range requests; the server never
    // compresses, so lengths and ranges are the file's.
    server->setIdleTimeout(30000);
    if (!(_lastPort && server->listen(*_lastPort)) && !server->listen(0))
        throw std::runtime_error("the relay cannot bind: " + server->errorString().toStdString());
    _lastPort = server->port();
    zlog("relay", QStringLiteral("listening on 127.0.0.1:%1").arg(server->port()));
    _server = std::move(server);
    return _server.get();
}

std::shared_ptr<AuthProxy::Entry> AuthProxy::_find(const QString &token) const
{
    for (const auto &[key, entry] : _entries) {
        if (key == token)
            return entry;
    }
    return nullptr;
}

QString AuthProxy::_tokenOf(const QString &url)
{
    const QUrl parsed(url, QUrl::StrictMode);
    if (!parsed.isValid() || parsed.host() != QLatin1String("127.0.0.1"))
        return {};
    const QStringList segments = pathSegments(parsed.path());
    return segments.isEmpty() ? QString() : segments.first();
}

bool AuthProxy::isRelayUrl(const QString &url) const
{
    const QString token = _tokenOf(url);
    return !token.isEmpty() && _find(token) != nullptr;
}

void AuthProxy::release(const QString &url)
{
    const QString token = _tokenOf(url);
    if (token.isEmpty())
        return;
    _entries.removeIf([&token](const auto &pair) { return pair.first == token; });
}

QCoro::Task<bool> AuthProxy::ensureRunning()
{
    if (_entries.isEmpty())
        co_return false;
    if (HttpServer *probed = _server.get()) {
        try {
            const auto probe = co_await tcpConnect(QHostAddress(QHostAddress::LocalHost), probed->port(),
                                                   std::chrono::milliseconds(300));
            co_return false;
        } catch (const std::exception &) {
        }
        if (_server.get() == probed) {
            std::unique_ptr<HttpServer> old = std::move(_server);
            old->close();
        }
    }
    try {
        _ensureServer();
        co_return true;
    } catch (const std::exception &error) {
        zlog("relay", QString::fromUtf8(error.what()), LogLevel::warning);
    }
    co_return false;
}

QCoro::Task<bool> AuthProxy::isLocalHost(QString host)
{
    const bool local = co_await resolvesLocally(host);
    co_return local;
}

void AuthProxy::_onRequest(const HttpRequest &request, HttpResponder *responder)
{
    const QStringList segments = pathSegments(request.path);
    const std::shared_ptr<Entry> entry = segments.isEmpty() ? nullptr : _find(segments.first());
    if (!entry) {
        responder->respond(404);
        return;
    }
    if (request.method != "GET" && request.method != "HEAD") {
        responder->respond(405, {{"Allow", "GET, HEAD"}});
        return;
    }
    if (entry->source) {
        QCoro::Task<void> serving = _serve(request, responder, entry);
        return;
    }
    QCoro::Task<void> forwarding = _forward(request, responder, entry);
}

std::optional<std::pair<qint64, qint64>> AuthProxy::parseRange(const std::optional<QByteArray> &header,
                                                               qint64 size)
{
    static const QRegularExpression pattern(QStringLiteral(R"(^\s*bytes\s*=\s*(\d*)\s*-\s*(\d*)\s*$)"));
    if (!header)
        return std::nullopt;
    const QRegularExpressionMatch m = pattern.match(QString::fromLatin1(*header));
    if (!m.hasMatch())
        return std::nullopt;
    const QString first = m.captured(1);
    const QString last = m.captured(2);
    if (first.isEmpty() && last.isEmpty())
        return std::nullopt;
    const auto number = [](const QString &digits) {
        bool ok = false;
        const qint64 value = digits.toLongLong(&ok);
        if (!ok)
            throw std::out_of_range("range number too large");
        return value;
    };
    const std::pair<qint64, qint64> unsatisfiable {-1, -1};
    std::pair<qint64, qint64> span;
    if (first.isEmpty()) {
        const qint64 n = number(last);
        if (n == 0)
            return unsatisfiable;
        span = {qMax(size - n, qint64(0)), size};
    } else {
        const qint64 s = number(first);
        if (s >= size)
            return unsatisfiable;
        const qint64 e = last.isEmpty() ? size - 1 : number(last);
        if (e < s)
            return std::nullopt;
        span = {s, qMin(e, size - 1) + 1};
    }
    // Only an empty file gives an empty span; "bytes 0--1/0" would be no
    // valid answer, so it cannot be satisfied.
    if (span.first >= span.second)
        return unsatisfiable;
    return span;
}

QByteArray AuthProxy::_mimeOf(const QString &name)
{
    static const QHash<QString, QByteArray> types {
        {QStringLiteral("mp4"), "video/mp4"},          {QStringLiteral("m4v"), "video/mp4"},
        {QStringLiteral("mkv"), "video/x-matroska"},   {QStringLiteral("webm"), "video/webm"},
        {QStringLiteral("avi"), "video/x-msvideo"},    {QStringLiteral("mov"), "video/quicktime"},
        {QStringLiteral("ts"), "video/mp2t"},          {QStringLiteral("m2ts"), "video/mp2t"},
        {QStringLiteral("mts"), "video/mp2t"},         {QStringLiteral("mpg"), "video/mpeg"},
        {QStringLiteral("mpeg"), "video/mpeg"},        {QStringLiteral("wmv"), "video/x-ms-wmv"},
        {QStringLiteral("flv"), "video/x-flv"},        {QStringLiteral("mp3"), "audio/mpeg"},
        {QStringLiteral("m4a"), "audio/mp4"},          {QStringLiteral("aac"), "audio/mp4"},
        {QStringLiteral("flac"), "audio/flac"},        {QStringLiteral("wav"), "audio/wav"},
        {QStringLiteral("ogg"), "audio/ogg"},          {QStringLiteral("jpg"), "image/jpeg"},
        {QStringLiteral("jpeg"), "image/jpeg"},        {QStringLiteral("png"), "image/png"},
        {QStringLiteral("srt"), "application/x-subrip"}, {QStringLiteral("vtt"), "text/vtt"},
    };
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    const QString extension = dot < 0 ? QString() : name.mid(dot + 1).toLower();
    return types.value(extension, "application/octet-stream");
}

QCoro::Task<void> AuthProxy::_serve(HttpRequest request, QPointer<HttpResponder> responder,
                                    std::shared_ptr<Entry> entry)
{
    qint64 size = 0;
    std::optional<std::pair<qint64, qint64>> range;
    try {
        if (entry->size) {
            size = *entry->size;
        } else {
            size = co_await entry->source->size();
            entry->size = size;
        }
        range = parseRange(request.hasHeader("range") ? std::optional(request.header("range")) : std::nullopt,
                           size);
    } catch (const std::exception &error) {
        zlog("relay", QStringLiteral("no answer for a local file: %1").arg(QString::fromUtf8(error.what())));
        if (responder)
            responder->respond(502);
        co_return;
    }
    if (!responder)
        co_return;
    const QStringList segments = pathSegments(request.path);
    HttpHeaders headers {{"Accept-Ranges", "bytes"}, {"Content-Type", _mimeOf(segments.last())}};
    if (range && range->first < 0) {
        headers.append({"Content-Range", "bytes */" + QByteArray::number(size)});
        responder->respond(416, headers);
        co_return;
    }
    qint64 start = 0;
    qint64 end = size;
    int status = 200;
    if (range) {
        std::tie(start, end) = *range;
        status = 206;
        headers.append({"Content-Range", "bytes " + QByteArray::number(start) + '-' + QByteArray::number(end - 1)
                                             + '/' + QByteArray::number(size)});
    }
    responder->begin(status, headers, end - start);
    if (request.isHead() || end <= start) {
        responder->finish();
        co_return;
    }
    std::unique_ptr<RelayChunks> chunks = entry->source->read(start, end);
    co_await pumpChunks(responder, std::move(chunks), end - start);
}

} // namespace zelvo
