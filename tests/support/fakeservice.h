#pragma once

#include "core/http/httpserver.h"

#include <QElapsedTimer>
#include <QHash>
#include <QList>
#include <QObject>

#include <functional>
#include <optional>

namespace zelvo::test {

// A loopback stand-in for an outside web service (subtitle sites, the
// poster and rating lookups) on our HttpServer over https with the test
// CA. Answers are scripted per path: one-shot answers first, in order,
// then the path's standing answer, else a handler, else 404. Every request
// is kept with its arrival and reply times.
class FakeService : public QObject {
    Q_OBJECT
public:
    struct Reply {
        int status = 200;
        QByteArray body;
        HttpHeaders headers{{"Content-Type", "application/json"}};
        int delayMs = 0;
    };
    struct Seen {
        HttpRequest request;
        qint64 arrivedMs = 0;
        qint64 answeredMs = -1; // -1 while open
    };
    using Handler = std::function<std::optional<Reply>(const HttpRequest &)>;

    explicit FakeService(QObject *parent = nullptr);

    // Empty when listening over https, else why not.
    QString start();
    quint16 port() const { return _server.port(); }
    // "127.0.0.1:<port>": what the program takes as a service host.
    QString host() const;
    QString baseUrl() const { return QStringLiteral("https://") + host(); }

    void enqueue(const QString &path, Reply reply) { _once[path].append(std::move(reply)); }
    void setReply(const QString &path, Reply reply) { _standing[path] = std::move(reply); }
    void setHandler(Handler handler) { _handler = std::move(handler); }
    void clearReply(const QString &path)
    {
        _once.remove(path);
        _standing.remove(path);
    }

    const QList<Seen> &seen() const { return _seen; }
    QList<HttpRequest> requests(const QString &path = {}) const;
    int count(const QString &path = {}) const { return int(requests(path).size()); }
    // Requests answered or open at the same time, at most, since start.
    int maxInFlight() const { return _maxInFlight; }
    void clearSeen() { _seen.clear(); }

    static Reply json(const QByteArray &body, int status = 200) { return Reply{status, body}; }

private:
    void handle(const HttpRequest &request, HttpResponder *responder);

    HttpServer _server;
    QElapsedTimer _clock;
    QHash<QString, QList<Reply>> _once;
    QHash<QString, Reply> _standing;
    Handler _handler;
    QList<Seen> _seen;
    int _inFlight = 0;
    int _maxInFlight = 0;
};

} // namespace zelvo::test
