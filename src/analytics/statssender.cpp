#include "analytics/statssender.h"

#include "core/log.h"
#include "data/jsonfile.h"

#include <QCborArray>
#include <QCborMap>
#include <QCoroNetworkReply>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QUrl>

#ifndef ZELVO_STATS_HOST
#define ZELVO_STATS_HOST ""
#endif

namespace zelvo {

namespace {

struct LaterDeleter {
    void operator()(QObject *object) const { object->deleteLater(); }
};

} // namespace

QString StatsSender::defaultEndpoint()
{
    QString host = QStringLiteral(ZELVO_STATS_HOST);
    while (host.endsWith(QLatin1Char('/')))
        host.chop(1);
    return host + kEndpointPath;
}

StatsSender::StatsSender(QString channel, QString platform, QObject *parent)
    : QObject(parent)
    , _platform(std::move(platform))
    , _channel(std::move(channel))
    , _endpoint(defaultEndpoint())
{
}

StatsSender::~StatsSender()
{
    if (_reply)
        _reply->abort();
}

void StatsSender::start()
{
    if (_started)
        return;
    _http = std::make_unique<QNetworkAccessManager>();
    _started = true;
    _arm();
}

void StatsSender::_arm()
{
    _timer.reset();
    if (!_started || !_foreground)
        return;
    _timer = std::make_unique<QTimer>();
    _timer->setInterval(_flushPeriodMs);
    connect(_timer.get(), &QTimer::timeout, this, &StatsSender::_flushLater);
    _timer->start();
}

void StatsSender::setForeground(bool on)
{
    if (_foreground == on)
        return;
    _foreground = on;
    _arm();
}

void StatsSender::capture(const QString &name, const QList<QPair<QString, QString>> &props)
{
    if (!_started)
        return;
    _queue.append(StatsEvent{name, props});
    _trim();
    if (_queue.size() >= kFlushThreshold)
        _flushLater();
}

void StatsSender::_trim()
{
    if (_queue.size() > kQueueLimit)
        _queue.remove(0, _queue.size() - kQueueLimit);
}

void StatsSender::_flushLater()
{
    // Nobody waits for this flush; it catches its own failures.
    flush();
}

QCoro::Task<void> StatsSender::flush()
{
    QPointer<StatsSender> self(this);
    while (_started && !_inFlight) {
        if (_queue.isEmpty() || !_http)
            co_return;
        qsizetype n = std::min<qsizetype>(_queue.size(), kBatchLimit);
        QByteArray text = body(_queue.mid(0, n));
        while (text.size() > kBodyLimit && n > 1) {
            n = (n + 1) / 2;
            text = body(_queue.mid(0, n));
        }
        const QList<StatsEvent> batch = _queue.mid(0, n);
        _queue.remove(0, n);
        _inFlight = true;
        bool delivered = false;
        try {
            delivered = co_await _post(std::move(text));
        } catch (const std::exception &e) {
            zlog("analytics", QStringLiteral("statistics request failed: ") + QString::fromUtf8(e.what()));
        }
        if (!self)
            co_return;
        _inFlight = false;
        if (delivered)
            continue;
        if (_started) {
            _queue = batch + _queue;
            _trim();
        }
        co_return;
    }
}

QCoro::Task<bool> StatsSender::_post(QByteArray body)
{
    // Parsed for every request: an address that does not parse fails the
    // batch like a request that failed.
    const QUrl url(_endpoint);
    const QString scheme = url.scheme().toLower();
    if (!url.isValid() || url.host().isEmpty()
        || (scheme != QLatin1String("http") && scheme != QLatin1String("https"))) {
        zlog("analytics", QStringLiteral("statistics endpoint is not an http(s) address"));
        co_return false;
    }
    QNetworkRequest request(url);
    request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArray("text/plain;charset=utf-8"));
    // The status of this answer decides; a redirect is an answer below 500.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                         QNetworkRequest::ManualRedirectPolicy);
    std::unique_ptr<QNetworkReply, LaterDeleter> reply(_http->post(request, body));
    _reply = reply.get();
    // The whole exchange is bounded, not only a pause in the transfer.
    QTimer::singleShot(_requestTimeoutMs, reply.get(), [r = reply.get()] { r->abort(); });
    co_await reply.get();
    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    const QNetworkReply::NetworkError error = reply->error();
    // An answer cut off by the time limit is a failure, whatever its status.
    if (error == QNetworkReply::OperationCanceledError || error == QNetworkReply::TimeoutError
        || !status.isValid()) {
        zlog("analytics", QStringLiteral("statistics request failed: ") + reply->errorString());
        co_return false;
    }
    const int code = status.toInt();
    if (code >= 500) {
        zlog("analytics", QStringLiteral("statistics server answered %1").arg(code));
        co_return false;
    }
    co_return true;
}

QByteArray StatsSender::body(const QList<StatsEvent> &events) const
{
    QCborArray list;
    for (const StatsEvent &event : events) {
        QCborMap item;
        item.insert(QStringLiteral("name"), event.name);
        if (!event.props.isEmpty()) {
            QCborMap props;
            for (const auto &[name, value] : event.props)
                props.insert(name, value);
            item.insert(QStringLiteral("props"), props);
        }
        list.append(item);
    }
    QCborMap root;
    root.insert(QStringLiteral("app"), QStringLiteral("player"));
    root.insert(QStringLiteral("platform"), _platform);
    root.insert(QStringLiteral("channel"), _channel);
    root.insert(QStringLiteral("events"), list);
    return JsonFile::encode(root);
}

QCoro::Task<void> StatsSender::stop()
{
    _started = false;
    _timer.reset();
    _queue.clear();
    // Aborting finishes the open request, whose flush then ends; the
    // manager goes once that has unwound.
    if (_reply)
        _reply->abort();
    if (_http)
        _http.release()->deleteLater();
    co_return;
}

} // namespace zelvo
