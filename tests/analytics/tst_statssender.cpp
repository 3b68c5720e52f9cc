#include "analytics/statssender.h"
#include "core/http/httpserver.h"
#include "data/jsonfile.h"
#include "support/testmain.h"

#include <QCborArray>
#include <QCborMap>
#include <QCoroTask>
#include <QPointer>
#include <QTest>

// Its own namespace: the files of a test folder compile together.
namespace tst_statssender {

using namespace zelvo;

namespace {

// What the statistics server was sent in one request.
struct Received {
    QByteArray method;
    QString path;
    QByteArray contentType;
    QStringList names; // event names, in order
};

// A loopback statistics endpoint: answers each request with the next of
// its statuses (204 when none is left), or holds the answer back.
class StatsServer {
public:
    StatsServer()
    {
        if (!_server.listen())
            qFatal("cannot listen on 127.0.0.1");
        _server.setHandler([this](const HttpRequest &request, HttpResponder *responder) {
            Received r{request.method, request.path, request.header("content-type"), {}};
            const QCborMap body = JsonFile::decode(request.body).value_or(QCborValue()).toMap();
            for (const QCborValue &event : body.value(QStringLiteral("events")).toArray())
                r.names.append(event.toMap().value(QStringLiteral("name")).toString());
            received.append(r);
            if (hold) {
                held.append(responder);
                return;
            }
            responder->respond(statuses.isEmpty() ? 204 : statuses.takeFirst());
        });
    }
    QString url() const
    {
        return QStringLiteral("http://127.0.0.1:%1/istatistik/v1/olay").arg(_server.port());
    }

    QList<int> statuses;
    bool hold = false;
    QList<Received> received;
    QList<QPointer<HttpResponder>> held;

private:
    HttpServer _server;
};

QList<QPair<QString, QString>> props(const QString &value)
{
    return {{QStringLiteral("v"), value}};
}

QStringList names(const QList<StatsEvent> &events)
{
    QStringList out;
    for (const StatsEvent &e : events)
        out.append(e.name);
    return out;
}

QStringList numbered(int from, int count)
{
    QStringList out;
    for (int i = from; i < from + count; ++i)
        out.append(QStringLiteral("e%1").arg(i));
    return out;
}

// A started sender whose batches cannot be delivered until the endpoint
// is set, so that captures only fill the queue.
std::unique_ptr<StatsSender> filledSender(const QStringList &eventNames, const QString &value = {})
{
    auto sender = std::make_unique<StatsSender>(QStringLiteral("store"), QStringLiteral("windows"));
    sender->setEndpoint(QStringLiteral("ftp://127.0.0.1/istatistik/v1/olay"));
    sender->start();
    for (const QString &name : eventNames)
        sender->capture(name, value.isEmpty() ? QList<QPair<QString, QString>>() : props(value));
    return sender;
}

} // namespace

class StatsSenderTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void bodyShape()
    {
        StatsSender sender(QStringLiteral("test"), QStringLiteral("android_tv"));
        const QByteArray body = sender.body(
            {{QStringLiteral("active_day"), {}},
             {QStringLiteral("playback_started"),
              {{QStringLiteral("media_kind"), QStringLiteral("live")},
               {QStringLiteral("device_class"), QStringLiteral("tv")}}}});
        QCOMPARE(body,
                 QByteArray(R"({"app":"player","platform":"android_tv","channel":"test","events":[)"
                            R"({"name":"active_day"},)"
                            R"({"name":"playback_started","props":{"media_kind":"live","device_class":"tv"}}]})"));
    }

    // The twentieth capture sends; the request carries the queued events,
    // in order, to the endpoint path with the one content type.
    void thresholdSends()
    {
        StatsServer server;
        StatsSender sender(QStringLiteral("store"), QStringLiteral("windows"));
        sender.setEndpoint(server.url());
        sender.capture(QStringLiteral("before_start"), {});
        QVERIFY(sender.queue().isEmpty());
        sender.start();
        for (int i = 0; i < 19; ++i)
            sender.capture(QStringLiteral("e%1").arg(i), {});
        QTest::qWait(100);
        QVERIFY(server.received.isEmpty());
        sender.capture(QStringLiteral("e19"), {});
        QTRY_COMPARE_WITH_TIMEOUT(server.received.size(), 1, 5000);
        const Received &r = server.received.first();
        QCOMPARE(r.method, QByteArray("POST"));
        QCOMPARE(r.path, QStringLiteral("/istatistik/v1/olay"));
        QCOMPARE(r.contentType, QByteArray("text/plain;charset=utf-8"));
        QCOMPARE(r.names, numbered(0, 20));
        QTRY_VERIFY(!sender.inFlight());
        QVERIFY(sender.queue().isEmpty());
    }

    // Undeliverable batches stay queued, bounded at 100: the oldest go.
    void queueLimit()
    {
        const auto sender = filledSender(numbered(0, 101));
        QCOMPARE(sender->queue().size(), 100);
        QCOMPARE(names(sender->queue()), numbered(1, 100));
    }

    // Batches hold at most 50 events and 16000 bytes; an oversized body is
    // halved (rounding up) until it fits, down to one event.
    void batchSizes_data()
    {
        QTest::addColumn<int>("events");
        QTest::addColumn<int>("valueBytes");
        QTest::addColumn<QList<int>>("batches");
        QTest::newRow("small events, 50 per batch") << 60 << 10 << QList<int>{50, 10};
        // ~700 bytes an event: 50 and 25 are too large, 13 fits; then 37
        // halves to 19, and 18 fit at once.
        QTest::newRow("halved to 13") << 50 << 680 << QList<int>{13, 19, 18};
        QTest::newRow("one oversized event goes alone") << 2 << 20000 << QList<int>{1, 1};
    }
    void batchSizes()
    {
        QFETCH(int, events);
        QFETCH(int, valueBytes);
        QFETCH(QList<int>, batches);
        StatsServer server;
        const auto sender = filledSender(numbered(0, events), QString(valueBytes, QLatin1Char('x')));
        sender->setEndpoint(server.url());
        QCoro::waitFor(sender->flush());
        QList<int> sizes;
        QStringList all;
        for (const Received &r : server.received) {
            sizes.append(int(r.names.size()));
            all += r.names;
        }
        QCOMPARE(sizes, batches);
        QCOMPARE(all, numbered(0, events));
        QVERIFY(sender->queue().isEmpty());
    }

    // 5xx and time-outs keep the batch at the front, in order, for the next
    // flush; any status below 500 counts as delivered.
    void failedBatches_data()
    {
        QTest::addColumn<int>("status"); // 0: no answer in time
        QTest::addColumn<bool>("kept");
        QTest::newRow("503") << 503 << true;
        QTest::newRow("500") << 500 << true;
        QTest::newRow("time-out") << 0 << true;
        QTest::newRow("400") << 400 << false;
        QTest::newRow("302") << 302 << false;
    }
    void failedBatches()
    {
        QFETCH(int, status);
        QFETCH(bool, kept);
        StatsServer server;
        const auto sender = filledSender(numbered(0, 3));
        sender->setEndpoint(server.url());
        sender->setRequestTimeout(300);
        if (status == 0)
            server.hold = true;
        else
            server.statuses = {status};
        QCoro::waitFor(sender->flush());
        QCOMPARE(server.received.size(), 1);
        QVERIFY(!sender->inFlight());
        sender->capture(QStringLiteral("e3"), {});
        QCOMPARE(names(sender->queue()), kept ? numbered(0, 4) : numbered(3, 1));
        server.hold = false;
        QCoro::waitFor(sender->flush());
        QCOMPARE(server.received.last().names, kept ? numbered(0, 4) : numbered(3, 1));
        QVERIFY(sender->queue().isEmpty());
    }

    // A flush that finds a request open returns at once; the running one
    // sends what was queued meanwhile after its success.
    void oneRequestAtATime()
    {
        StatsServer server;
        server.hold = true;
        const auto sender = filledSender(numbered(0, 2));
        sender->setEndpoint(server.url());
        sender->flush();
        QTRY_COMPARE(server.received.size(), 1);
        sender->capture(QStringLiteral("e2"), {});
        QCoro::waitFor(sender->flush()); // returns at once
        QCOMPARE(server.received.size(), 1);
        server.hold = false;
        server.held.first()->respond(204);
        QTRY_COMPARE(server.received.size(), 2);
        QCOMPARE(server.received.last().names, numbered(2, 1));
        QTRY_VERIFY(sender->queue().isEmpty() && !sender->inFlight());
    }

    // The periodic flush runs in the foreground only.
    void timer()
    {
        StatsServer server;
        const auto sender = filledSender(numbered(0, 1));
        sender->setEndpoint(server.url());
        sender->setFlushPeriod(100);
        QVERIFY(sender->timerActive());
        QTRY_COMPARE_WITH_TIMEOUT(server.received.size(), 1, 5000);
        // Done with the first request: an event captured while it is still
        // open goes out with the next batch of that same flush.
        QTRY_VERIFY(!sender->inFlight());
        sender->setForeground(false);
        QVERIFY(!sender->timerActive());
        sender->capture(QStringLiteral("e1"), {});
        QTest::qWait(400);
        QCOMPARE(server.received.size(), 1);
        sender->setForeground(true);
        QVERIFY(sender->timerActive());
        QTRY_COMPARE_WITH_TIMEOUT(server.received.size(), 2, 5000);
    }

    // Stopping drops the queue and ends an open request; nothing is
    // captured or sent afterwards.
    void stopDropsEverything()
    {
        StatsServer server;
        server.hold = true;
        const auto sender = filledSender(numbered(0, 5));
        sender->setEndpoint(server.url());
        sender->flush();
        QTRY_COMPARE(server.received.size(), 1);
        sender->capture(QStringLiteral("e5"), {});
        QCoro::waitFor(sender->stop());
        QVERIFY(!sender->started());
        QVERIFY(sender->queue().isEmpty());
        QTRY_VERIFY(!sender->inFlight());
        QVERIFY(!sender->timerActive());
        sender->capture(QStringLiteral("e6"), {});
        QVERIFY(sender->queue().isEmpty());
        QCoro::waitFor(sender->flush());
        QTest::qWait(100);
        QCOMPARE(server.received.size(), 1);
    }
};

ZELVO_TEST_GUILESS_MAIN(StatsSenderTest)

#include "tst_statssender.moc"
} // namespace tst_statssender
