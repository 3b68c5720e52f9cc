#pragma once

// OMDb on 127.0.0.1 over https with the test CA: answers by the request's
// "i", or by "t" with its "y" ("t=<title>&y=<year>") before "t" alone,
// from a table, "{}" otherwise; keeps what it was asked. Points the rating
// lookup at itself while it lives.
#include "features/ratings/imdbrating.h"
#include "support/fakeservice.h"

#include <QHash>
#include <QStringList>
#include <QUrl>

namespace zelvo::test {

class FakeOmdb {
public:
    FakeOmdb()
    {
        _service.setHandler([this](const HttpRequest &request) -> std::optional<FakeService::Reply> {
            QStringList asked;
            for (const auto &[name, value] : request.query)
                asked.append(name + u'=' + value);
            _asked.append(asked.join(u'&'));
            QStringList keys;
            if (request.hasQueryItem(QStringLiteral("i")))
                keys.append(QStringLiteral("i=") + request.queryValue(QStringLiteral("i")));
            if (request.hasQueryItem(QStringLiteral("t"))) {
                const QString title = QStringLiteral("t=") + request.queryValue(QStringLiteral("t"));
                if (request.hasQueryItem(QStringLiteral("y")))
                    keys.append(title + QStringLiteral("&y=") + request.queryValue(QStringLiteral("y")));
                keys.append(title);
            }
            FakeService::Reply reply = FakeService::json("{}");
            for (const QString &key : keys) {
                if (const auto found = _answers.constFind(key); found != _answers.cend()) {
                    reply = *found;
                    break;
                }
            }
            reply.delayMs = _delayMs;
            return reply;
        });
    }
    ~FakeOmdb() { setOmdbBaseUrl(_previous); }

    bool listen()
    {
        if (!_service.start().isEmpty())
            return false;
        setOmdbBaseUrl(QUrl(_service.baseUrl() + u'/'));
        return omdbBaseUrl().port() == _service.port();
    }
    // A body that is no JSON (an error page) is given as it is.
    void answer(const QString &query, const QByteArray &body, int status = 200)
    {
        _answers.insert(query, FakeService::Reply{status, body, {}});
    }
    void delay(int ms) { _delayMs = ms; }
    const QStringList &asked() const { return _asked; }
    FakeService &service() { return _service; }

private:
    FakeService _service;
    QHash<QString, FakeService::Reply> _answers;
    QStringList _asked;
    int _delayMs = 0;
    QUrl _previous = omdbBaseUrl();
};

} // namespace zelvo::test
