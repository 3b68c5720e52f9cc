/*
 * Sends JSON requests to one https base address and hands back the status with the parsed object.
 * post() and get() shape their arguments into a body or an encoded query and pass them to _send(),
 * which builds the address, awaits the HttpsClient and parses the answer. The base is checked
 * once, in the constructor, and an empty _base then makes _send() throw before any client exists.
 * The client is created by the first request and reused by later ones. instance() and
 * setInstanceForTest() share one static slot.
 */
#include "data/makerapi.h"

#include "core/http/httpsclient.h"
#include "core/log.h"

#include <QCoroFuture>
#include <QJsonArray>
#include <QJsonDocument>
#include <QUrl>
#include <QUrlQuery>
#include <QtConcurrent>

#ifndef ZELVO_API_BASE
#define ZELVO_API_BASE ""
#endif

namespace zelvo {

namespace {

// The slot is a function-local static, so it is constructed on first use and does not depend on
// the start-up order of other globals.
std::unique_ptr<MakerApi> &makerApiSlot()
{
    static std::unique_ptr<MakerApi> api;
    return api;
}

// The body when it is a JSON object.
std::optional<QJsonObject> objectOf(const QByteArray &body)
{
    // "{}" gives an empty object, while "[]", an empty body and broken JSON give none, so a caller
    // can tell an empty object from an answer without one.
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(body, &error);
    if (error.error == QJsonParseError::NoError && document.isObject())
        return document.object();
    return std::nullopt;
}

constexpr qsizetype kParseAsideBytes = 64 * 1024;

} // namespace

MakerApi::MakerApi(const QString &base)
    : _base(usableBase(base))
{
    // A blank address passes without a warning. The refused text is left out of the log, as it may
    // carry a user name and password.
    if (_base.isEmpty() && !base.trimmed().isEmpty())
        zlog("maker", QStringLiteral("the server address is not https; nothing is sent"), LogLevel::warning);
}

// Defined here because the header only forward-declares HttpsClient, and the unique_ptr needs the
// complete type to delete it.
MakerApi::~MakerApi() = default;

QString MakerApi::usableBase(const QString &configured)
{
    QString text = configured.trimmed();
    while (text.endsWith(QLatin1Char('/')))
        text.chop(1);
    const QUrl url(text, QUrl::StrictMode);
    if (!url.isValid() || url.scheme().compare(QLatin1String("https"), Qt::CaseInsensitive) != 0
        || url.host().isEmpty() || !url.userInfo().isEmpty() || url.hasQuery() || url.hasFragment())
        return {};
    return text;
}

QByteArray MakerApi::encode(const JsonFields &fields)
{
    QByteArray out = "{";
    for (const auto &[key, value] : fields) {
        // The size is 1 while only the opening brace is there, so the first field gets no comma.
        // The fields ("b", 1) and ("a", "x") give {"b":1,"a":"x"}, and an empty list gives {}.
        if (out.size() > 1)
            out += ',';
        // A one-element array writes the key and the value with JSON's own
        // escapes; its brackets go.
        out += QJsonDocument(QJsonArray {key}).toJson(QJsonDocument::Compact).chopped(1).mid(1);
        out += ':';
        out += QJsonDocument(QJsonArray {value}).toJson(QJsonDocument::Compact).chopped(1).mid(1);
    }
    out += '}';
    return out;
}

QCoro::Task<MakerReply> MakerApi::post(QString path, QByteArray jsonBody, int timeoutMs)
{
    co_return co_await _send("POST", std::move(path), {}, std::move(jsonBody), timeoutMs);
}

QCoro::Task<MakerReply> MakerApi::post(QString path, JsonFields body, int timeoutMs)
{
    co_return co_await _send("POST", std::move(path), {}, encode(body), timeoutMs);
}

QCoro::Task<MakerReply> MakerApi::get(QString path, QList<QPair<QString, QString>> query, int timeoutMs)
{
    // Names and values are percent-encoded first because QUrlQuery leaves "+" as it is, which many
    // servers read as a space: "a+b" must travel as "a%2Bb".
    QUrlQuery items;
    for (const auto &[name, value] : query)
        items.addQueryItem(QString::fromLatin1(QUrl::toPercentEncoding(name)),
                           QString::fromLatin1(QUrl::toPercentEncoding(value)));
    co_return co_await _send("GET", std::move(path), items.query(QUrl::FullyEncoded), {}, timeoutMs);
}

QCoro::Task<MakerReply> MakerApi::_send(QByteArray method, QString path, QString query, QByteArray body, int timeoutMs)
{
    if (_base.isEmpty())
        throw MakerApiUnreachable("no server address");
    // The path must begin with "/", as it is joined to the base as plain text; without it the path
    // would run into the host name.
    QUrl url(_base + path);
    if (!query.isEmpty())
        url.setQuery(query, QUrl::StrictMode);
    if (!_client)
        _client = std::make_unique<HttpsClient>(url);
    // The client gets the address once, at its creation, so each request hands it just the path
    // and query. Fully encoded text is plain ASCII, so toLatin1() loses nothing.
    QByteArray target = url.path(QUrl::FullyEncoded).toLatin1();
    if (url.hasQuery())
        target += '?' + url.query(QUrl::FullyEncoded).toLatin1();
    HttpHeaders headers;
    if (method == "POST")
        headers.emplaceBack("Content-Type", "application/json");

    // Built from the path argument alone, which keeps the query values and the body out of the
    // log.
    const QString logged = QString::fromLatin1(method) + QLatin1Char(' ') + path;
    HttpsClient::Reply reply;
    try {
        reply = co_await _client->send(method, target, std::move(headers), std::move(body), timeoutMs);
    } catch (const HttpsClientError &) {
        zlog("maker", logged + QStringLiteral(" unreachable"));
        throw MakerApiUnreachable("the server did not answer");
    }
    // Any HTTP status counts as an answer, 404 and 500 included; an exception means there was
    // none. Callers have to check both status and json.
    MakerReply answer;
    answer.status = reply.status;
    zlog("maker", logged + QLatin1Char(' ') + QString::number(answer.status));
    // A body of 65535 bytes is parsed right here, one of 65536 goes to the worker.
    if (reply.body.size() < kParseAsideBytes) {
        answer.json = objectOf(reply.body);
    } else {
        // A sync answer of thousands of items is tens of milliseconds of
        // parsing: on a worker, off the interface's thread.
        QFuture<std::optional<QJsonObject>> parsing = QtConcurrent::run(&objectOf, std::move(reply.body));
        answer.json = co_await parsing;
    }
    co_return answer;
}

MakerApi &MakerApi::instance()
{
    // Filled on the first call, and again on the first call after setInstanceForTest() has stored
    // none.
    auto &api = makerApiSlot();
    if (!api)
        api = std::make_unique<MakerApi>(QStringLiteral(ZELVO_API_BASE));
    return *api;
}

void MakerApi::setInstanceForTest(std::unique_ptr<MakerApi> api)
{
    // The previous client is destroyed here, so references that instance() returned earlier must
    // no longer be used.
    makerApiSlot() = std::move(api);
}

} // namespace zelvo
