// The receiving side against the maker's-server fake's relay, on an
// injected clock and a short poll interval: how opening fails (with the one
// forced check-in), silent renewals, poll errors that are absorbed, what
// cannot be read, and the user's answers, each acknowledged at the relay.
// Envelopes are sealed by the test as a sender would.
#include "features/handoff/handoffreceiver.h"
#include "relaytestkit.h"
#include "state/deviceidentity.h"
#include "support/memorystorage.h"
#include "support/testmain.h"

#include <QTest>

// Its own namespace: the files of a test folder compile together.
namespace tst_handoffreceiver {

using namespace zelvo;
using namespace std::chrono_literals;
using test::FakeHandoffRelay;
using test::RelayKit;
using test::twoAccounts;

namespace {

// The fake server counts requests by path. The tests read those counts to prove that a request was
// made, or that none was.
const QString kOpen = QStringLiteral("/zelvoiptv/handoff/open");
const QString kPoll = QStringLiteral("/zelvoiptv/handoff/poll");
const QString kAck = QStringLiteral("/zelvoiptv/handoff/ack");
const QString kCheckin = QStringLiteral("/zelvoiptv/checkin");

// A scripted answer for the fake relay. With a delay of -1 the answer is held back until
// releaseHeld(), as envelopeOfAnOlderStartIsRefused() uses it.
FakeHandoffRelay::Scripted reply(int status, const char *body = "{}", int delayMs = 0)
{
    return {status, QByteArray(body), delayMs};
}

} // namespace

// Drives a real receiver against the fake server. init() gives each test a new server and a
// checked-in identity, and the test then builds its receiver, starts it and waits with QTRY macros
// while the event loop runs. Two kinds of time are in play: codes run out by _now, which moves
// only when a test moves it, while the polls follow a real timer of 20 ms.
class HandoffReceiverTest : public QObject {
    Q_OBJECT
private:
    // Members are destroyed in reverse order, so the receiver goes before the identity and the
    // identity before the kit. That matters because the later ones hold plain pointers into the
    // earlier ones.
    std::unique_ptr<RelayKit> _kit;
    test::MemoryStorage _storage;
    std::unique_ptr<DeviceIdentity> _identity;
    QDateTime _now;
    std::unique_ptr<HandoffReceiver> _rx;

    // Builds the receiver under test and replaces an earlier one. It takes _identity as it is at
    // this moment, so a test that wants another identity must set it before calling this.
    HandoffReceiver &receiver(HandoffReceiverOptions::Apply apply = {})
    {
        HandoffReceiverOptions options;
        HandoffClientOptions clientOptions;
        clientOptions.client = _kit->api.get();
        options.client = std::make_shared<HandoffClient>(clientOptions);
        options.pollInterval = 20ms;
        // Reads the member at each call, so a test moves the receiver's time simply by assigning
        // _now.
        options.clock = [this] { return _now; };
        options.apply = std::move(apply);
        // A plain pointer: the identity stays owned by the test and has to outlive the receiver.
        options.identity = _identity.get();
        _rx = std::make_unique<HandoffReceiver>(std::move(options));
        return *_rx;
    }

    // The identity made and checked in at the fake.
    void checkedIn()
    {
        _identity = std::make_unique<DeviceIdentity>(_kit->api.get(), &_storage, [this] { return _now; });
        QCoro::waitFor(_identity->init(QStringLiteral("desktop")));
        // Having an id is not enough. The fake must also know the secret and the check-in must be
        // over, or a late request could still change the check-in count that openFailures()
        // compares.
        QTRY_VERIFY(_identity->deviceId() && _kit->server.secrets.contains(*_identity->deviceId())
                    && !_identity->checkingIn());
    }

    bool waiting() const { return _rx->stage() == HandoffStage::waiting; }

    // Looks the session up by the receiver's current id and returns a copy, so it must be called
    // again to see a change. After a renewal or a rejection it follows the new session, and tests
    // that need the old one keep its id.
    FakeHandoffRelay::Session relaySession() const { return _kit->relay.sessions.value(_rx->session()->sid); }

    // What a sender posts: the payload for the session, sealed to its key.
    void send(HandoffPayload payload, std::optional<QByteArray> key = std::nullopt)
    {
        const FakeHandoffRelay::Session session = relaySession();
        // The id and the expiry are filled in only where the test left them unset.
        // unreadableIsRefused() relies on this to send a wrong session or a past expiry.
        if (payload.sid.isEmpty())
            payload.sid = session.sid;
        if (payload.exp == 0)
            payload.exp = _now.toSecsSinceEpoch() + 600;
        // The posting itself must succeed, even for a payload the receiver will refuse, because
        // only the receiver can open it.
        QCOMPARE(QCoro::waitFor(test::caughtVoid(_kit->sendSealed(session, payload, key))), std::nullopt);
    }

    // Brings a started receiver to the point where the user has to answer. start() must have been
    // called already.
    void received()
    {
        QTRY_VERIFY(waiting());
        send(twoAccounts());
        QTRY_COMPARE(_rx->stage(), HandoffStage::received);
    }

private Q_SLOTS:
    // Qt Test runs this before each test function and again for each data row.
    void init()
    {
        _kit = std::make_unique<RelayKit>();
        QCOMPARE(_kit->start(), QString());
        // The storage belongs to the test object and outlives a single test. Without clearing it,
        // the next identity would find what the last one stored.
        _storage.values.clear();
        _now = QDateTime::currentDateTimeUtc();
        // Comes last because it needs the running server, the empty storage and the clock.
        checkedIn();
    }

    // Tears down from user to used: the receiver points to the identity, and both work through the
    // kit's API client.
    void cleanup()
    {
        _rx.reset();
        _identity.reset();
        _kit.reset();
    }

    void openFailures_data()
    {
        QTest::addColumn<QList<FakeHandoffRelay::Scripted>>("answers");
        QTest::addColumn<QString>("failure"); // empty: the session opens
        QTest::addColumn<int>("opens");
        QTest::addColumn<int>("checkins");
        const auto checkinFirst = reply(409, R"({"detail":"checkin_first"})");
        // The relay asks for a check-in. The receiver makes one and opens again, and when the
        // second answer is the same it gives up: two opens, one check-in.
        QTest::newRow("check in first, twice") << QList{checkinFirst, checkinFirst} << "device" << 2 << 1;
        // Only the first open is scripted, so the second gets the relay's normal answer and the
        // session opens.
        QTest::newRow("check in first, once") << QList{checkinFirst} << "" << 2 << 1;
        QTest::newRow("unbound") << QList{reply(409, R"({"detail":"secret_unbound"})")} << "unbound" << 1 << 0;
        QTest::newRow("bad secret") << QList{reply(403, R"({"detail":"bad_secret"})")} << "device" << 1 << 0;
        QTest::newRow("rate limited") << QList{reply(429)} << "rateLimited" << 1 << 0;
        // The same status 409 as in the rows above, but with another detail, so it is the detail
        // that decides the failure.
        QTest::newRow("other conflict") << QList{reply(409, R"({"detail":"already_sent"})")} << "server" << 1 << 0;
        // A success status is not enough: an answer without a session id counts as a server
        // failure.
        QTest::newRow("no sid") << QList{reply(200, R"({"code":"ABCDEFGH"})")} << "server" << 1 << 0;
    }
    void openFailures()
    {
        QFETCH(QList<FakeHandoffRelay::Scripted>, answers);
        QFETCH(QString, failure);
        QFETCH(int, opens);
        QFETCH(int, checkins);
        // The relay numbers requests from 1, so the first answer in the list goes to the first
        // open.
        for (int i = 0; i < answers.size(); ++i)
            _kit->relay.script(QStringLiteral("open"), i + 1, answers.at(i));
        // init() has already checked the identity in, so only the difference shows what the
        // receiver itself caused.
        const int checkinsBefore = _kit->server.count(kCheckin);
        HandoffReceiver &rx = receiver();
        rx.start();
        // start() changes the stage at once, before the event loop has run and before any answer
        // can arrive.
        QCOMPARE(rx.stage(), HandoffStage::opening);
        if (failure.isEmpty()) {
            QTRY_VERIFY(waiting());
            QVERIFY(rx.code() && rx.link());
            // Split at the dots, the link ends in the session id and the public key, so the second
            // field from the end is the id. Counting from the end makes the dots in the host name
            // irrelevant.
            QCOMPARE(rx.link()->section(QLatin1Char('.'), -2, -2), rx.session()->sid);
        } else {
            QTRY_COMPARE(rx.stage(), HandoffStage::failed);
            QCOMPARE(handoffFailureName(*rx.failure()), failure);
            QVERIFY(!rx.code());
        }
        // The exact counts also show that the receiver did not retry further or check in without
        // being asked.
        QCOMPARE(_kit->server.count(kOpen), opens);
        QCOMPARE(_kit->server.count(kCheckin) - checkinsBefore, checkins);
    }

    void withoutIdentityNothingIsAsked()
    {
        // Replaces the identity from init() with one that was never initialised and so has no id.
        // This must come before receiver(), which takes the pointer.
        _identity = std::make_unique<DeviceIdentity>(_kit->api.get(), &_storage, [this] { return _now; });
        HandoffReceiver &rx = receiver();
        rx.start();
        QTRY_COMPARE(rx.stage(), HandoffStage::failed);
        QCOMPARE(*rx.failure(), HandoffFailure::device);
        QCOMPARE(_kit->server.count(kOpen), 0);
    }

    // A build without a server: that is the reason, even for an identity
    // that has no id yet (it could never be checked in).
    void withoutAServiceNothingIsAsked()
    {
        _identity = std::make_unique<DeviceIdentity>(_kit->api.get(), &_storage, [this] { return _now; });
        HandoffReceiverOptions options;
        // receiver() always passes the kit's API client, so this test builds its options itself,
        // with none. The identity is in the same state as in the test above, which fails with
        // `device`, so the missing service must be noticed first.
        options.client = std::make_shared<HandoffClient>(HandoffClientOptions{QString(), nullptr});
        options.identity = _identity.get();
        _rx = std::make_unique<HandoffReceiver>(std::move(options));
        _rx->start();
        QTRY_COMPARE(_rx->stage(), HandoffStage::failed);
        QCOMPARE(*_rx->failure(), HandoffFailure::noService);
        QCOMPARE(_kit->server.count(kOpen), 0);
    }

    // Three codes, renewed once by the clock and once by the relay's 404,
    // then `expired`; a start the user asks for counts from zero again.
    void codesRenewTwiceThenExpire()
    {
        HandoffReceiver &rx = receiver();
        rx.start();
        QTRY_VERIFY(waiting());
        const QString first = *rx.code();
        QVERIFY(first.contains(QLatin1Char('-')));
        // The exact value can be compared because the clock stands still: a code lasts 600 s, and
        // no test time has passed.
        QCOMPARE(rx.timeLeft(), 600000ms);
        _now = _now.addMSecs(599500);
        QCOMPARE(rx.timeLeft(), 500ms);

        // The clock is now 600.5 s past the opening, half a second beyond the end of the code, so
        // the receiver opens a new session.
        _now = _now.addSecs(1);
        QTRY_COMPARE(_kit->server.count(kOpen), 2);
        QTRY_VERIFY(waiting());
        QVERIFY(*rx.code() != first);
        QCOMPARE(rx.renewals(), 1);
        // A renewal is silent and leaves no failure behind.
        QVERIFY(!rx.failure());

        _kit->relay.advance(601); // the relay forgets the session before our clock says so
        QTRY_COMPARE(_kit->server.count(kOpen), 3);
        QTRY_VERIFY(waiting());
        QCOMPARE(rx.renewals(), 2);

        // The third code runs out, but both renewals are used up, so the stage becomes `expired`
        // instead of opening a fourth session.
        _now = _now.addSecs(601);
        QTRY_COMPARE(rx.stage(), HandoffStage::expired);
        // Five poll intervals in which a further open would show up in the count.
        QTest::qWait(100);
        QCOMPARE(_kit->server.count(kOpen), 3);
        // The clock is a second past the end, and the time left stops at zero rather than going
        // negative.
        QCOMPARE(rx.timeLeft(), 0ms);
        QVERIFY(!rx.failure());

        rx.start();
        QTRY_VERIFY(waiting());
        QCOMPARE(rx.renewals(), 0);
        QCOMPARE(_kit->server.count(kOpen), 4);
    }

    void pollErrorsKeepWaiting_data()
    {
        QTest::addColumn<QString>("fault");
        QTest::newRow("network") << "drop";
        QTest::newRow("server") << "500";
        QTest::newRow("rate limited") << "429";
    }
    void pollErrorsKeepWaiting()
    {
        QFETCH(QString, fault);
        // A dropped connection has to be set up by request number, so the first 400 polls are
        // marked one by one.
        if (fault == QLatin1String("drop")) {
            // Qt sends a request again once when its connection closes.
            for (int n = 1; n <= 400; ++n)
                _kit->server.dropNth(kPoll, n);
        } else {
            _kit->relay.script(QStringLiteral("poll"), 0, reply(fault.toInt()));
        }
        HandoffReceiver &rx = receiver();
        rx.start();
        QTRY_VERIFY(waiting());
        // Several failed polls must go by before the stage is looked at, since a single one would
        // not show that polling carries on.
        QTRY_VERIFY(_kit->server.count(kPoll) >= 6);
        QCOMPARE(rx.stage(), HandoffStage::waiting);
        // Still the first session: failed polls do not cause a new code.
        QCOMPARE(_kit->server.count(kOpen), 1);
        // Until the code runs out, which renews it as ever.
        _now = _now.addSecs(601);
        QTRY_COMPARE(_kit->server.count(kOpen), 2);
    }

    void unreadableIsRefused_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::newRow("another key") << "key";
        QTest::newRow("another session") << "sid";
        QTest::newRow("past its expiry") << "exp";
    }
    void unreadableIsRefused()
    {
        QFETCH(QString, kind);
        HandoffReceiver &rx = receiver();
        rx.start();
        QTRY_VERIFY(waiting());
        HandoffPayload payload = twoAccounts();
        std::optional<QByteArray> key;
        // Sealed to the public key of an unrelated pair, so the receiver's own private key cannot
        // open the envelope.
        if (kind == QLatin1String("key"))
            key = HandoffKeyPair::generate().publicKey();
        if (kind == QLatin1String("sid"))
            payload.sid = QStringLiteral("AbCdEfGhIjKlMn_-");
        // One second beyond the 60 s of grace the decoder allows, so this is the nearest whole
        // second that is refused.
        if (kind == QLatin1String("exp"))
            payload.exp = _now.toSecsSinceEpoch() - 61;
        send(payload, key);
        QTRY_COMPARE(rx.stage(), HandoffStage::failed);
        QCOMPARE(*rx.failure(), HandoffFailure::unreadable);
        QVERIFY(!rx.payload());
        // The refusal is reported to the relay as a failed handoff with no accounts, so the
        // sending side can learn of it.
        QTRY_COMPARE(relaySession().acks, 1);
        QCOMPARE(relaySession().st, QStringLiteral("failed"));
        QCOMPARE(relaySession().nAccounts, 0);
        // The poll stopped with it.
        const int polls = _kit->server.count(kPoll);
        // Five intervals without another poll show that the timer was stopped and not merely slow.
        QTest::qWait(100);
        QCOMPARE(_kit->server.count(kPoll), polls);
    }

    void accept_data()
    {
        QTest::addColumn<bool>("applies");
        QTest::newRow("applied") << true;
        QTest::newRow("apply fails") << false;
    }
    void accept()
    {
        QFETCH(bool, applies);
        std::optional<HandoffPayload> given;
        // Stands in for the code that stores the accounts. It notes the payload before it may
        // throw, so the test can tell a failing apply from one that was never called.
        HandoffReceiver &rx = receiver([&given, applies](HandoffPayload payload) -> QCoro::Task<HandoffApplied> {
            given = payload;
            if (!applies)
                throw std::runtime_error("store locked");
            co_return HandoffApplied{};
        });
        rx.start();
        QTRY_VERIFY(waiting());
        // Nothing to accept yet.
        QCOMPARE(QCoro::waitFor(rx.accept()).has_value(), false);
        QCOMPARE(rx.stage(), HandoffStage::waiting);

        send(twoAccounts());
        QTRY_COMPARE(rx.stage(), HandoffStage::received);
        QCOMPARE(rx.payload()->accounts, twoAccounts().accounts);
        QCOMPARE(QCoro::waitFor(rx.accept()).has_value(), applies);
        // Checked in both rows: the whole payload reached the apply function even where that
        // function then failed.
        QCOMPARE(given->accounts.size(), 2);
        // The acknowledgement is waited for, because accept() may return before the relay has
        // received it.
        QTRY_COMPARE(relaySession().acks, 1);
        if (applies) {
            QCOMPARE(rx.stage(), HandoffStage::done);
            QVERIFY(rx.applied());
            QCOMPARE(relaySession().st, QStringLiteral("received"));
            // The relay is told how many accounts were taken over, here both.
            QCOMPARE(relaySession().nAccounts, 2);
        } else {
            QCOMPARE(rx.stage(), HandoffStage::failed);
            QCOMPARE(*rx.failure(), HandoffFailure::apply);
            // The payload was readable, but nothing was stored, so the relay hears "failed" and
            // not "received".
            QCOMPARE(relaySession().st, QStringLiteral("failed"));
        }
    }

    void rejectRefusesAndShowsANewCode()
    {
        HandoffReceiver &rx = receiver();
        rx.start();
        received();
        // Kept now, because reject() moves on to a new session and the old id and code can no
        // longer be read from the receiver.
        const QString first = rx.session()->sid;
        const QString firstCode = *rx.code();
        rx.reject();
        // The new session starts within the call itself, and the refused payload is gone at the
        // same moment.
        QCOMPARE(rx.stage(), HandoffStage::opening);
        QVERIFY(!rx.payload());
        QTRY_VERIFY(waiting());
        QVERIFY(*rx.code() != firstCode);
        // A new code the user caused does not use up one of the two silent renewals.
        QCOMPARE(rx.renewals(), 0);
        // Looked up by the saved id, since relaySession() would now return the new session.
        QTRY_COMPARE(_kit->relay.sessions.value(first).acks, 1);
        QCOMPARE(_kit->relay.sessions.value(first).st, QStringLiteral("failed"));
    }

    void disposeRefusesAWaitingPayload()
    {
        HandoffReceiver &rx = receiver();
        rx.start();
        received();
        // Saved before the receiver is destroyed, as relaySession() reads the id through it.
        const QString sid = rx.session()->sid;
        // Destroying the receiver with an unanswered payload counts as a refusal. The
        // acknowledgement still gets out because the kit and its API client live on until
        // cleanup().
        _rx.reset();
        QTRY_COMPARE(_kit->relay.sessions.value(sid).acks, 1);
        QCOMPARE(_kit->relay.sessions.value(sid).st, QStringLiteral("failed"));
    }

    // One poll at a time; what the older start's poll brings is refused.
    void envelopeOfAnOlderStartIsRefused()
    {
        // The first poll is answered with an envelope, but the delay of -1 holds the answer back,
        // so it can arrive after a newer start.
        _kit->relay.script(QStringLiteral("poll"), 1, reply(200, R"({"st":"ready","blob":"eyJ2IjoxfQ"})", -1));
        HandoffReceiver &rx = receiver();
        rx.start();
        QTRY_COMPARE(_kit->relay.held(), 1);
        const QString first = rx.session()->sid;
        // Five intervals pass while the first poll is still open, and the count must stay at 1: no
        // second poll is sent alongside it.
        QTest::qWait(100);
        QCOMPARE(_kit->server.count(kPoll), 1);

        // Starts again while the old poll is unanswered. The new session must open without waiting
        // for it.
        rx.start();
        QTRY_VERIFY(waiting());
        QVERIFY(rx.session()->sid != first);
        // The old envelope arrives now, when the receiver already shows another code. It is
        // acknowledged as failed under the old session and must not touch the stage of the new
        // one.
        QCOMPARE(_kit->relay.releaseHeld(), 1);
        QTRY_COMPARE(_kit->relay.sessions.value(first).acks, 1);
        QCOMPARE(_kit->relay.sessions.value(first).st, QStringLiteral("failed"));
        QCOMPARE(rx.stage(), HandoffStage::waiting);
        // One of the three is the held poll, so at least two more have followed it since.
        QTRY_VERIFY(_kit->server.count(kPoll) >= 3); // the new session is polled
        QCOMPARE(rx.stage(), HandoffStage::waiting);
    }
};

// As in the other test, the moc output for a class declared in a .cpp file is included after it.
ZELVO_TEST_GUILESS_MAIN(HandoffReceiverTest)

#include "tst_handoffreceiver.moc"
} // namespace tst_handoffreceiver
