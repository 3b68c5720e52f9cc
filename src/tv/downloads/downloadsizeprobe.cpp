#include "tv/downloads/downloadsizeprobe.h"

#include <QCoroSignal>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QTimer>
#include <QUrl>

#include <memory>

namespace zelvo {

namespace {

// Completes at the answer's head, its end or the time-out, whichever comes
// first; the reply is aborted afterwards so that no body is read.
class HeadWait : public QObject {
    Q_OBJECT
public:
    HeadWait(QNetworkReply *reply, int timeoutMs)
    {
        connect(reply, &QNetworkReply::metaDataChanged, this, &HeadWait::_end);
        connect(reply, &QNetworkReply::finished, this, &HeadWait::_end);
        _timer.setSingleShot(true);
        connect(&_timer, &QTimer::timeout, this, &HeadWait::_end);
        _timer.start(timeoutMs);
    }

Q_SIGNALS:
    void ended();

private:
    void _end()
    {
        if (_done)
            return;
        _done = true;
        _timer.stop();
        Q_EMIT ended();
    }

    QTimer _timer;
    bool _done = false;
};

QCoro::Task<std::optional<qint64>> ask(QNetworkAccessManager *client, QUrl url, bool ranged, int timeoutMs)
{
    QNetworkRequest request(url);
    request.setTransferTimeout(timeoutMs);
    // Sizes must be those of the file, not of a compressed form.
    request.setRawHeader("Accept-Encoding", "identity");
    if (ranged)
        request.setRawHeader("range", "bytes=0-0");
    QNetworkReply *reply = ranged ? client->get(request) : client->head(request);
    std::unique_ptr<QNetworkReply, void (*)(QNetworkReply *)> owned(reply, [](QNetworkReply *r) {
        r->abort();
        r->deleteLater();
    });
    HeadWait wait(reply, timeoutMs);
    auto ended = qCoro(&wait, &HeadWait::ended);
    co_await ended;
    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    if (!status.isValid() || (reply->error() != QNetworkReply::NoError && reply->isFinished()))
        co_return std::nullopt;
    const QVariant length = reply->header(QNetworkRequest::ContentLengthHeader);
    std::optional<qint64> contentLength;
    if (length.isValid())
        contentLength = length.toLongLong();
    co_return downloadSizeOfHead(status.toInt(), reply->rawHeader("content-range"), contentLength);
}

} // namespace

std::optional<qint64> downloadSizeOfHead(int status, const QByteArray &contentRange,
                                         std::optional<qint64> contentLength)
{
    if (status == 206) {
        const qsizetype slash = contentRange.lastIndexOf('/');
        if (slash < 0)
            return std::nullopt;
        bool ok = false;
        const qint64 total = contentRange.mid(slash + 1).trimmed().toLongLong(&ok);
        return ok && total >= 1 ? std::optional<qint64>(total) : std::nullopt;
    }
    if (status >= 200 && status <= 299 && contentLength && *contentLength > 0)
        return contentLength;
    return std::nullopt;
}

QCoro::Task<std::optional<qint64>> probeDownloadSize(QString url, int timeoutMs)
{
    const QUrl parsed(url, QUrl::StrictMode);
    if (!parsed.isValid() || (parsed.scheme() != u"http" && parsed.scheme() != u"https") || parsed.host().isEmpty())
        co_return std::nullopt;
    auto client = std::make_unique<QNetworkAccessManager>();
    std::optional<qint64> size;
    try {
        QCoro::Task<std::optional<qint64>> head = ask(client.get(), parsed, false, timeoutMs);
        size = co_await head;
        if (!size) {
            QCoro::Task<std::optional<qint64>> first = ask(client.get(), parsed, true, timeoutMs);
            size = co_await first;
        }
    } catch (...) {
        size.reset();
    }
    client->clearConnectionCache();
    co_return size;
}

} // namespace zelvo

#include "downloadsizeprobe.moc"
