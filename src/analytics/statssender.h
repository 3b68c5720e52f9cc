#pragma once

#include "analytics/statsevent.h"

#include <QCoroTask>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>
#include <memory>

class QNetworkAccessManager;
class QNetworkReply;

namespace zelvo {

// Queues usage events in memory and posts them in batches to the maker's
// statistics endpoint: at 20 queued events, every minute in the
// foreground and when the application is hidden. At most one request is
// open at a time; a batch the server could not take (5xx, time-out,
// network failure) goes back to the front of the queue.
class StatsSender : public QObject {
    Q_OBJECT
public:
    static constexpr int kQueueLimit = 100;
    static constexpr int kFlushThreshold = 20;
    static constexpr int kBatchLimit = 50;
    static constexpr qsizetype kBodyLimit = 16000;
    static constexpr int kFlushPeriodMs = 60 * 1000;
    static constexpr int kRequestTimeoutMs = 15 * 1000;
    static inline const QString kEndpointPath = QStringLiteral("/istatistik/v1/olay");

    // The configured server address followed by the endpoint path.
    static QString defaultEndpoint();

    StatsSender(QString channel, QString platform, QObject *parent = nullptr);
    ~StatsSender() override;

    void start();
    void setForeground(bool on);
    void capture(const QString &name, const QList<QPair<QString, QString>> &props);
    QCoro::Task<void> flush();
    // The request body of these events: {"app", "platform", "channel", "events"}.
    QByteArray body(const QList<StatsEvent> &events) const;
    QCoro::Task<void> stop();

    // Where batches go; tests point it at a loopback server.
    void setEndpoint(const QString &url) { _endpoint = url; }
    const QString &endpoint() const { return _endpoint; }
    // Tests shorten the timers.
    void setFlushPeriod(int ms) { _flushPeriodMs = ms; _arm(); }
    void setRequestTimeout(int ms) { _requestTimeoutMs = ms; }

    const QList<StatsEvent> &queue() const { return _queue; }
    bool started() const { return _started; }
    bool foreground() const { return _foreground; }
    bool inFlight() const { return _inFlight; }
    bool timerActive() const { return _timer && _timer->isActive(); }

private:
    void _arm();
    void _trim();
    void _flushLater();
    // True when the server answered with a status below 500.
    QCoro::Task<bool> _post(QByteArray body);

    QString _platform;
    QString _channel;
    QString _endpoint;
    int _flushPeriodMs = kFlushPeriodMs;
    int _requestTimeoutMs = kRequestTimeoutMs;
    bool _started = false;
    bool _foreground = true;
    bool _inFlight = false;
    QList<StatsEvent> _queue;
    std::unique_ptr<QNetworkAccessManager> _http;
    QPointer<QNetworkReply> _reply;
    std::unique_ptr<QTimer> _timer;
};

} // namespace zelvo
