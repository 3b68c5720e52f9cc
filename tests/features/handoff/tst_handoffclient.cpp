// The relay client against the maker's-server fake's handoff relay: a
// whole session from open to the sender's status, the relay's refusals, the
// status ladder on scripted answers, and the defaults of missing answer
// fields. No request is ever sent twice.
#include "features/handoff/handoffclient.h"
#include "relaytestkit.h"
#include "support/testmain.h"

#include <QRegularExpression>
#include <QTest>

// Its own namespace: the files of a test folder compile together.
namespace tst_handoffclient {

using namespace zelvo;
using test::FakeHandoffRelay;
using test::RelayKit;
using test::waitOutcome;

namespace {

// The path is the key under which the fake server logs open requests, so logOf(kOpen) must match
// the path the client really calls. kPub has 43 characters, the length that 32 bytes take in
// base64url without padding.
const QString kOpen = QStringLiteral("/zelvoiptv/handoff/open");
const QString kPub = QStringLiteral("3p7bfXt9wbTTW2HC7OQ1Nz-DQ8hbeGdNrfx-FG-IK08");

// The third member stays 0 in each scripted answer here, so the tests only spell out status and
// body.
FakeHandoffRelay::Scripted reply(int status, const QByteArray &body)
{
    return {status, body, 0};
}

} // namespace

// QtTest calls init() and cleanup() around each test function and also around each data row.
// Sessions, request logs, scripts and limits set on the relay therefore never reach the next row,
// and the tests can use fixed log indexes and exact counts.
class HandoffClientTest : public QObject {
    Q_OBJECT
private:
    // Owns the fake server, its relay and the client under test. It is filled by init() and
    // emptied by cleanup(), so it can be used only inside a test function.
    std::unique_ptr<RelayKit> _kit;

    // Drives open() to its end and returns the session by value. Tests that need a live session
    // start here, which also makes this the first entry in the log for the open path.
    HandoffSession openSession()
    {
        const auto opened = waitOutcome(_kit->client->open(RelayKit::kDevice, RelayKit::kSecret, QStringLiteral("desktop"), kPub));
        // The QtTest check macros leave the function with a plain return, which does not compile
        // in a function that returns a value. Hence qFatal, which ends the whole run.
        if (!opened.value)
            qFatal("the relay did not open a session");
        return *opened.value;
    }

private Q_SLOTS:
    void init()
    {
        _kit = std::make_unique<RelayKit>();
        // A failed check in init() makes QtTest skip the test body, so no test runs against a
        // server that did not start. The comparison also prints the text start() gave back.
        QCOMPARE(_kit->start(), QString());
    }

    // Runs after a failed test too, so the old server is gone before init() builds the next one.
    void cleanup() { _kit.reset(); }

    // Receiver opens, sender finds it by code, sends; the receiver polls
    // the envelope and acknowledges; the sender's status follows.
    void wholeSession()
    {
        const HandoffSession session = openSession();
        // The anchors are \A and \z because $ would also accept a newline after the last
        // character.
        QVERIFY(QRegularExpression(QStringLiteral("\\A[A-Za-z0-9_-]{16}\\z")).match(session.sid).hasMatch());
        // The class leaves out I, O, 0 and 1. That makes 24 letters and 8 digits, so each of the
        // eight characters is one of 32.
        QVERIFY(QRegularExpression(QStringLiteral("\\A[A-HJ-NP-Z2-9]{8}\\z")).match(session.code).hasMatch());
        // 600 is also the client's default for a missing field. That the answer's own number is
        // read is shown by the 90.7 case in answerDefaults().
        QCOMPARE(session.expiresIn, 600);
        // The lists are compared in order, so this fixes the sequence of the body's fields as well
        // as their names.
        QCOMPARE(_kit->server.logOf(kOpen).at(0).keys, (QStringList{"device_id", "device_secret", "platform", "pub"}));

        const auto found = waitOutcome(_kit->client->info(session.code));
        QCOMPARE(*found.value, (HandoffInfo{session.sid, QStringLiteral("desktop"), QStringLiteral("waiting"), kPub}));
        const auto byCode = _kit->server.logOf(QStringLiteral("/zelvoiptv/handoff/info")).at(0);
        QCOMPARE(byCode.method, QByteArray("GET"));
        // The whole query list is compared, so an extra empty "sid" pair would fail here. The same
        // check by sid below rules out a stray "code".
        QCOMPARE(byCode.query, (QList<QPair<QString, QString>>{{QStringLiteral("code"), session.code}}));
        QVERIFY(byCode.body.isEmpty());
        QCOMPARE(waitOutcome(_kit->client->info(std::nullopt, session.sid)).value->pub, kPub);
        QCOMPARE(_kit->server.logOf(QStringLiteral("/zelvoiptv/handoff/info")).at(1).query,
                 (QList<QPair<QString, QString>>{{QStringLiteral("sid"), session.sid}}));

        // There are two optionals: the outer one says the request succeeded, the inner one holds
        // the envelope. A sender who has not sent yet is thus a success with nothing inside, not
        // an error.
        const auto waiting = waitOutcome(_kit->client->poll(RelayKit::kDevice, RelayKit::kSecret, session.sid));
        QVERIFY(waiting.value && !*waiting.value);
        QCOMPARE(QCoro::waitFor(test::caughtVoid(_kit->client->send(QStringLiteral("ENVELOPE"), session.sid))), std::nullopt);
        // The second envelope is refused and must not replace the first. The next poll proves it
        // by still returning "ENVELOPE".
        QCOMPARE(QCoro::waitFor(test::caughtVoid(_kit->client->send(QStringLiteral("AGAIN"), session.sid))),
                 std::optional<HandoffError>(HandoffError::alreadySent));
        const auto ready = waitOutcome(_kit->client->poll(RelayKit::kDevice, RelayKit::kSecret, session.sid));
        QCOMPARE(*ready.value, std::optional<QString>(QStringLiteral("ENVELOPE")));
        // Sending and polling leave the sender's view at "waiting". It changes only after the
        // receiver's ack below.
        QCOMPARE(waitOutcome(_kit->client->status(session.sid)).value->st, QStringLiteral("waiting"));
        // The count comes before the flag in the call, while the body writes "ok" before
        // "n_accounts". Swapped arguments would still compile, since int and bool convert to each
        // other, and would send a count of 1.
        QCOMPARE(QCoro::waitFor(test::caughtVoid(_kit->client->ack(RelayKit::kDevice, RelayKit::kSecret, 2, true, session.sid))),
                 std::nullopt);
        const HandoffStatus status = *waitOutcome(_kit->client->status(session.sid)).value;
        QVERIFY(status.received() && !status.failed());
        QCOMPARE(_kit->relay.sessions.value(session.sid).nAccounts, 2);

        QCOMPARE(_kit->server.logOf(QStringLiteral("/zelvoiptv/handoff/poll")).at(0).keys,
                 (QStringList{"sid", "device_id", "device_secret"}));
        QCOMPARE(_kit->server.logOf(QStringLiteral("/zelvoiptv/handoff/send")).at(0).keys, (QStringList{"sid", "blob"}));
        const auto ack = _kit->server.logOf(QStringLiteral("/zelvoiptv/handoff/ack")).at(0);
        QCOMPARE(ack.keys, (QStringList{"sid", "device_id", "device_secret", "ok", "n_accounts"}));
        // The exact bytes fix what the key list cannot show: "ok" is a JSON boolean, the count is
        // a number, and there are no blanks. toLatin1() loses nothing, as the sid matched an
        // ASCII-only pattern above.
        QCOMPARE(ack.body, QByteArray("{\"sid\":\"") + session.sid.toLatin1() + "\",\"device_id\":\"DEVICE234567\","
                           "\"device_secret\":\"00112233445566778899aabbccddeeff\",\"ok\":true,\"n_accounts\":2}");
    }

    // What the relay itself refuses.
    void relayRefusals()
    {
        // A device the relay does not know is told to check in first. The next case uses a known
        // device with a wrong secret and gets a different error, so the two must not be merged.
        QCOMPARE(waitOutcome(_kit->client->open(QStringLiteral("UNKNOWN23456"), RelayKit::kSecret, "desktop", kPub)).error,
                 std::optional<HandoffError>(HandoffError::checkinFirst));
        QCOMPARE(waitOutcome(_kit->client->open(RelayKit::kDevice, QStringLiteral("ffff"), "desktop", kPub)).error,
                 std::optional<HandoffError>(HandoffError::badSecret));
        const HandoffSession session = openSession();
        // The second device is registered with a valid secret, so the poll passes the secret check
        // and is refused only because the session belongs to another device.
        _kit->server.secrets.insert(QStringLiteral("OTHER2345678"), RelayKit::kSecret);
        QCOMPARE(waitOutcome(_kit->client->poll(QStringLiteral("OTHER2345678"), RelayKit::kSecret, session.sid)).error,
                 std::optional<HandoffError>(HandoffError::forbidden));
        _kit->relay.maxBlob = 10;
        // Eleven characters against a limit of ten, the smallest envelope that is too big.
        QCOMPARE(QCoro::waitFor(test::caughtVoid(_kit->client->send(QString(11, u'A'), session.sid))), std::optional<HandoffError>(HandoffError::tooBig));
        // The code is well formed but belongs to no session. The client reports an unknown code
        // and an outdated session with the same error.
        QCOMPARE(waitOutcome(_kit->client->info(QStringLiteral("ZZZZZZZZ"))).error, std::optional<HandoffError>(HandoffError::expired));
        // Moves the relay's clock one second past the 600 second lifetime without waiting. The
        // session is dead from here on, so checks that need it have to stand above.
        _kit->relay.advance(601);
        QCOMPARE(waitOutcome(_kit->client->status(session.sid)).error, std::optional<HandoffError>(HandoffError::expired));
        _kit->relay.unbound.insert(RelayKit::kDevice);
        QCOMPARE(waitOutcome(_kit->client->open(RelayKit::kDevice, RelayKit::kSecret, "desktop", kPub)).error,
                 std::optional<HandoffError>(HandoffError::secretUnbound));
        // The unbound mark has to go first, or open would still be refused with secretUnbound.
        // With the limit at 1, the opens made earlier in this test already use it up.
        _kit->relay.unbound.clear();
        _kit->relay.openLimit = 1;
        QCOMPARE(waitOutcome(_kit->client->open(RelayKit::kDevice, RelayKit::kSecret, "desktop", kPub)).error,
                 std::optional<HandoffError>(HandoffError::rateLimited));
    }

    // Every status and body, through one request; each is sent once.
    void statusLadder_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        // One text column serves both outcomes: the name of the expected error, or the "st" value
        // when the answer is accepted.
        QTest::addColumn<QString>("result");
        QTest::newRow("200 object") << 200 << QByteArray("{\"st\":\"failed\"}") << "failed";
        // A 200 is accepted only with a JSON object as its body. Empty, array and non-JSON bodies
        // all become "server".
        QTest::newRow("200 empty") << 200 << QByteArray() << "server";
        QTest::newRow("200 array") << 200 << QByteArray("[]") << "server";
        QTest::newRow("200 not JSON") << 200 << QByteArray("<html>") << "server";
        QTest::newRow("403 bad_secret") << 403 << QByteArray("{\"detail\":\"bad_secret\"}") << "badSecret";
        // Only the exact detail "bad_secret" gets its own error; any other 403, even without a
        // body, is "forbidden".
        QTest::newRow("403 other") << 403 << QByteArray("{\"detail\":\"banned\"}") << "forbidden";
        QTest::newRow("403 no body") << 403 << QByteArray() << "forbidden";
        QTest::newRow("404") << 404 << QByteArray() << "expired";
        QTest::newRow("409 checkin_first") << 409 << QByteArray("{\"detail\":\"checkin_first\"}") << "checkinFirst";
        QTest::newRow("409 secret_unbound") << 409 << QByteArray("{\"detail\":\"secret_unbound\"}") << "secretUnbound";
        QTest::newRow("409 already_sent") << 409 << QByteArray("{\"detail\":\"already_sent\"}") << "alreadySent";
        // For 409 the detail decides everything, so an unknown one falls back to "server". The
        // next row has the right word as bare text, which does not count because it is not a JSON
        // object.
        QTest::newRow("409 other") << 409 << QByteArray("{\"detail\":\"busy\"}") << "server";
        QTest::newRow("409 not JSON") << 409 << QByteArray("checkin_first") << "server";
        QTest::newRow("413") << 413 << QByteArray() << "tooBig";
        QTest::newRow("429") << 429 << QByteArray() << "rateLimited";
        QTest::newRow("401") << 401 << QByteArray() << "server";
        QTest::newRow("410") << 410 << QByteArray() << "server";
        QTest::newRow("500") << 500 << QByteArray() << "server";
        // A detail has meaning only under its own status: "bad_secret" on a 503 is still a server
        // error.
        QTest::newRow("503") << 503 << QByteArray("{\"detail\":\"bad_secret\"}") << "server";
    }

    void statusLadder()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(QString, result);
        _kit->relay.script(QStringLiteral("status"), 1, reply(status, body));
        const auto outcome = waitOutcome(_kit->client->status(QStringLiteral("AbCdEfGhIjKlMn_-")));
        // The value is read only when there is no error, as a refused request leaves it empty.
        QCOMPARE(outcome.error ? handoffErrorName(*outcome.error) : outcome.value->st, result);
        // The kit is new for each row, so a client that retried on 429, 500 or 503 would show a
        // count of 2.
        QCOMPARE(_kit->server.count(QStringLiteral("/zelvoiptv/handoff/status")), 1);
    }

    // Missing or mistyped answer fields take their defaults.
    void answerDefaults()
    {
        const QString open = QStringLiteral("open");
        const auto opened = [this](const QByteArray &body) {
            // The previous script has to be dropped first, or its body could answer this call. The
            // whole outcome is returned because some cases expect a value and others an error.
            _kit->relay.clearScripts();
            _kit->relay.script(QStringLiteral("open"), 0, reply(200, body));
            return waitOutcome(_kit->client->open(RelayKit::kDevice, RelayKit::kSecret, "desktop", kPub));
        };
        QCOMPARE(opened("{\"sid\":\"s\",\"code\":\"c\"}").value->expiresIn, 600);
        // The fraction is cut off, not rounded: 90.7 gives 90 where rounding would give 91.
        QCOMPARE(opened("{\"sid\":\"s\",\"code\":\"c\",\"expires_in\":90.7}").value->expiresIn, 90);
        // A number written as text is not converted; it counts as mistyped and gives the default.
        QCOMPARE(opened("{\"sid\":\"s\",\"code\":\"c\",\"expires_in\":\"90\"}").value->expiresIn, 600);
        // "sid" and "code" have no default, since a session is useless without them. A missing or
        // mistyped one turns even a 200 into a server error.
        QCOMPARE(opened("{\"sid\":\"s\",\"expires_in\":90}").error, std::optional<HandoffError>(HandoffError::server));
        QCOMPARE(opened("{\"sid\":1,\"code\":\"c\"}").error, std::optional<HandoffError>(HandoffError::server));

        const auto polled = [this](const QByteArray &body) {
            _kit->relay.clearScripts();
            _kit->relay.script(QStringLiteral("poll"), 0, reply(200, body));
            // Only the outer optional is opened, so the cases below compare the inner one, where
            // nullopt means nothing to fetch yet.
            return *waitOutcome(_kit->client->poll(RelayKit::kDevice, RelayKit::kSecret, QStringLiteral("s"))).value;
        };
        QCOMPARE(polled("{\"st\":\"ready\"}"), std::nullopt);
        QCOMPARE(polled("{\"st\":\"ready\",\"blob\":5}"), std::nullopt);
        // A blob counts only together with "ready", and "ready" only with a text blob. Either one
        // alone reads as still waiting.
        QCOMPARE(polled("{\"st\":\"gone\",\"blob\":\"B\"}"), std::nullopt);
        QCOMPARE(polled("{\"st\":\"ready\",\"blob\":\"B\"}"), std::optional<QString>(QStringLiteral("B")));

        _kit->relay.clearScripts();
        _kit->relay.script(QStringLiteral("info"), 0, reply(200, "{\"platform\":3}"));
        // The answer carries no sid, so the client fills in the one it asked for. The numeric
        // platform becomes an empty text, and the missing public key stays nullopt.
        QCOMPARE(*waitOutcome(_kit->client->info(std::nullopt, QStringLiteral("asked"))).value,
                 (HandoffInfo{QStringLiteral("asked"), QString(), QStringLiteral("waiting"), std::nullopt}));
        _kit->relay.script(QStringLiteral("status"), 0, reply(200, "{\"n_accounts\":2}"));
        QCOMPARE(waitOutcome(_kit->client->status(QStringLiteral("s"))).value->st, QStringLiteral("waiting"));
    }

    // A server that cannot be reached; no usable base (none, or not https)
    // is no service at all, and nothing is asked.
    void network()
    {
        for (const QString &base : {QString(), QStringLiteral("http://127.0.0.1:9")}) {
            HandoffClientOptions unusable;
            unusable.base = base;
            HandoffClient none(unusable);
            // The unusable base is dropped on construction, so base() is empty for the http
            // address too.
            QCOMPARE(none.base(), QString());
            QCOMPARE(waitOutcome(none.status(QStringLiteral("s"))).error, std::optional<HandoffError>(HandoffError::noService));
            QCOMPARE(waitOutcome(none.open(QStringLiteral("d"), QStringLiteral("s"), QStringLiteral("linux"), QStringLiteral("p"))).error,
                     std::optional<HandoffError>(HandoffError::noService));
        }
        HandoffClientOptions closed;
        // The https scheme gets this base past the check above, so the failure comes from the
        // connection and is reported as network, not noService.
        closed.base = QStringLiteral("https://127.0.0.1:9");
        // The temporary client lives until the end of the full expression, so it is still there
        // while waitOutcome runs its request.
        QCOMPARE(waitOutcome(HandoffClient(closed).status(QStringLiteral("s"))).error, std::optional<HandoffError>(HandoffError::network));
    }

    void factoryAndTextForms()
    {
        // The factory is shared by the whole process and handed out by reference, so a copy is
        // kept to put back.
        const HandoffClientFactory saved = handoffClientFactory();
        int made = 0;
        // The lambda refers to the local counter, so it must not stay installed after this
        // function returns.
        handoffClientFactory() = [&made](const HandoffClientOptions &options) {
            ++made;
            return std::make_shared<HandoffClient>(options);
        };
        HandoffClientOptions options;
        options.base = QStringLiteral("https://relay.example");
        QCOMPARE(handoffClientFactory()(options)->base(), QStringLiteral("https://relay.example"));
        QCOMPARE(made, 1);
        handoffClientFactory() = saved;

        QCOMPARE(HandoffException(HandoffError::checkinFirst).toString(), QStringLiteral("HandoffException(checkinFirst)"));
        QCOMPARE(toString(HandoffError::tooBig), QStringLiteral("HandoffError.tooBig"));
        QCOMPARE((HandoffStatus{QStringLiteral("received")}).toString(), QStringLiteral("HandoffStatus(received)"));
        QCOMPARE((HandoffSession{"s", "ABCD2345", 600}).toString(), QStringLiteral("HandoffSession(s, ABCD2345, 600 s)"));
        QCOMPARE((HandoffInfo{"s", "android", "waiting", {}}).toString(), QStringLiteral("HandoffInfo(s, android, waiting)"));
    }
};

ZELVO_TEST_GUILESS_MAIN(HandoffClientTest)

#include "tst_handoffclient.moc"
} // namespace tst_handoffclient
