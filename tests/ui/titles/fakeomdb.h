#pragma once

// OMDb on 127.0.0.1 for the title pages' tests; points the rating lookup at
// itself while it lives.
#include "core/http/httpserver.h"
#include "features/ratings/imdbrating.h"

#include <QHash>
#include <QPointer>
#include <QStringList>
#include <QTimer>
#include <QUrl>

namespace zelvo::test {

// OMDb on 127.0.0.1: answers by the request's "i" or "t" from a table,
// "{}" otherwise; counts what it was asked.
class FakeOmdb {
public:
    FakeOmdb()
    {
        _server.setHandler([this](const HttpRequest &request, HttpResponder *responder) {
            QStringList asked;
            for (const auto &[name, value] : request.query)
                asked.append(name + u'=' + value);
            _asked.append(asked.join(u'&'));
            QByteArray body = "{}";
            for (const auto &[name, value] : request.query) {
                if ((name == u"i" || name == u"t") && _answers.contains(name + u'=' + value))
                    body = _answers.value(name + u'=' + value);
            }
            if (_delayMs > 0) {
                QPointer<HttpResponder> later(responder);
                QTimer::singleShot(_delayMs, [later, body] {
                    if (later)
                        later->respond(200, {}, body);
                });
                return;
            }
            responder->respond(200, {}, body);
        });
    }
    ~FakeOmdb() { setOmdbBaseUrl(_previous); }

    bool listen()
    {
        if (!_server.listen(0))
            return false;
        setOmdbBaseUrl(QUrl(QStringLiteral("http://127.0.0.1:%1/").arg(_server.port())));
        return true;
    }
    void answer(const QString &query, const QByteArray &body) { _answers.insert(query, body); }
    void delay(int ms) { _delayMs = ms; }
    const QStringList &asked() const { return _asked; }

private:
    HttpServer _server;
    QHash<QString, QByteArray> _answers;
    QStringList _asked;
    int _delayMs = 0;
    QUrl _previous = omdbBaseUrl();
};

} // namespace zelvo::test
