/*
 * Serves scripted replies over https on the loopback address and keeps a timed record of the
 * requests. start() sets up the test certificates before it listens and starts the clock behind
 * the recorded times. handle() records a request, picks its reply and sends it at once or from a
 * timer.
 */
#include "support/fakeservice.h"

#include "core/http/httpresponder.h"
#include "support/testtls.h"

#include <QPointer>
#include <QTimer>

namespace zelvo::test {

FakeService::FakeService(QObject *parent) : QObject(parent)
{
    _server.setHandler([this](const HttpRequest &request, HttpResponder *responder) { handle(request, responder); });
}

QString FakeService::start()
{
    if (const QString missing = TestTls::setUp(); !missing.isEmpty())
        return missing;
    _server.setTlsConfiguration(TestTls::serverConfiguration());
    if (!_server.listen())
        return _server.errorString();
    _clock.start();
    return {};
}

QString FakeService::host() const
{
    return QStringLiteral("127.0.0.1:%1").arg(_server.port());
}

QList<HttpRequest> FakeService::requests(const QString &path) const
{
    QList<HttpRequest> out;
    for (const Seen &seen : _seen) {
        if (path.isEmpty() || seen.request.path == path)
            out.append(seen.request);
    }
    return out;
}

void FakeService::handle(const HttpRequest &request, HttpResponder *responder)
{
    const qsizetype index = _seen.size();
    _seen.append(Seen{request, _clock.elapsed(), -1});
    // A reply without delay is counted off again before this call returns; delayed ones stay
    // counted until their timer fires.
    _maxInFlight = qMax(_maxInFlight, ++_inFlight);
    std::optional<Reply> reply;
    // A one-shot list that has run empty stays in the hash, so the emptiness check is what lets
    // the standing reply take over.
    if (auto once = _once.find(request.path); once != _once.end() && !once->isEmpty())
        reply = once->takeFirst();
    else if (auto standing = _standing.constFind(request.path); standing != _standing.constEnd())
        reply = *standing;
    else if (_handler)
        reply = _handler(request);
    if (!reply)
        reply = Reply{404, "{}"};
    // The responder may be gone when a delayed reply is due; the request is then still counted
    // off, but nothing is sent.
    QPointer<HttpResponder> target(responder);
    auto answer = [this, target, index, reply = *reply] {
        --_inFlight;
        if (index < _seen.size())
            _seen[index].answeredMs = _clock.elapsed();
        if (target)
            target->respond(reply.status, reply.headers, reply.body);
    };
    if (reply->delayMs > 0)
        QTimer::singleShot(reply->delayMs, this, answer);
    else
        answer();
}

} // namespace zelvo::test
