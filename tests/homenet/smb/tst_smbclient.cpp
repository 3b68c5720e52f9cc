// The SMB client's connection against real smbd servers, and against a
// scripted peer for what no server does on demand.
#include "data/friendlyerror.h"
#include "homenet/net/tcpconnect.h"
#include "l10n/applocalizations.h"
#include "homenet/smb/ntlm.h"
#include "homenet/smb/smbclient.h"
#include "support/homenet/awaited.h"
#include "support/homenet/sambaset.h"
#include "support/homenet/scriptedsmb.h"
#include "support/testmain.h"

#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

namespace tst_smbclient {

using namespace Qt::StringLiterals;
using namespace zelvo;
using namespace zelvo::smb;
using test::awaited;
using test::errorCode;
using test::ScriptedSmb;
using test::smbAnswer;

// Drives an SmbClient through connect and single requests, then compares its state, the bytes that
// went out or the code of its SmbException. The real servers start once in initTestCase and are
// shared by the tests through _mandatory, _auto and _old. Where a test needs late, cut, forged or
// stingy answers, a ScriptedSmb peer plays the server: it records the requests it gets, and its
// hooks build the answers. A peer belongs to one test, and its hooks and fields are set before the
// client connects, because connect already runs the handshake through them.
constexpr quint16 echoCommand = 13;
constexpr quint32 badNetworkName = 0xC00000CC;

// An SMB2 ECHO body is its own structure size, 4, and a reserved zero, so four bytes in all.
QByteArray echoBody() { return SmbWriter().u16(4).u16(0).take(); }

QByteArray treeConnectBody(const QString &host, const QString &share)
{
    const QByteArray path = utf16le(u"\\\\"_s + host + u'\\' + share);
    // The structure size 9 is the protocol's fixed value, though the fixed part has 8 bytes. The
    // path offset counts from the start of the message: 64 header bytes + 8 = 72.
    return SmbWriter().u16(9).u16(0).u16(72).u16(quint16(path.size())).bytes(path).take();
}

// With every random byte equal to 0x5A the client's session key is known beforehand, so a scripted
// peer can sign with the same key without unwrapping it.
SmbRandom fixedRandom()
{
    return SmbRandom([] { return quint8(0x5A); });
}

// An empty user stands for an anonymous sign-in; the tests use it wherever the scripted peer
// answers without a challenge.
SmbClient::Settings settingsFor(quint16 port, const QString &share, const QString &user, const QString &password)
{
    return {u"127.0.0.1"_s, port, share, user, password, {}};
}

// The client is borrowed, so it must outlive the returned task. The bodies come back in the order
// of sending, whatever order the answers arrive in.
QCoro::Task<QList<QByteArray>> echoes(SmbClient *client, int count)
{
    std::vector<QCoro::Task<Smb2Message>> sent;
    // A QCoro task starts running when it is made, so all requests are out before the first wait.
    // Awaiting inside this loop would block the framing test, whose peer holds its answers until
    // every request has arrived.
    for (int i = 0; i < count; ++i)
        sent.push_back(client->_sendRecv(echoCommand, echoBody()));
    QList<QByteArray> bodies;
    for (auto &task : sent) {
        const Smb2Message answer = co_await std::move(task);
        bodies << answer.body().toByteArray();
    }
    co_return bodies;
}

// Qt Test runs the private slots in the order of their declaration, and a slot ending in _data
// supplies the rows for the slot of the same name.
class SmbClientTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(_work.isValid());
        // start gives back an empty string on success and otherwise the reason, which the next
        // check prints.
        const QString why = _servers.start(_work.path());
        QVERIFY2(why.isEmpty(), qPrintable(why));
        // These pointers borrow from _servers, which stays the owner.
        _mandatory = _servers.mandatory.get();
        _auto = _servers.optional.get();
        _old = _servers.old.get();
    }
    void cleanupTestCase() { _servers.stop(); }

    // Alice signs on the server that demands it; a later request is signed
    // and its signed answer accepted.
    void signsAsAliceWhereRequired()
    {
        SmbClient client(settingsFor(_mandatory->port(), u"media"_s, u"alice"_s, QString::fromLatin1(test::Samba::password)));
        awaited(client.connect());
        QVERIFY(client.signingRequired());
        QVERIFY(client.isSigning());
        QVERIFY(client.treeId() != 0);
        QVERIFY(client.sessionId() != 0);
        // The handshake took the ids 0 to 3: NEGOTIATE, two SESSION_SETUPs and TREE_CONNECT.
        QCOMPARE(client.nextMessageId(), 4u);
        QCOMPARE(client.dialect(), SmbDialect210);
        // A second TREE_CONNECT on the same session yields a tree of its own; the client's own
        // tree id stays that of the share it connected to.
        const Smb2Message ro = awaited(client._sendRecv(SmbCommand::treeConnect, treeConnectBody(u"127.0.0.1"_s, u"ro"_s)));
        QVERIFY(ro.isSigned());
        QVERIFY(ro.treeId != 0 && ro.treeId != client.treeId());
        client.close();
        // Closing twice must do no harm.
        client.close();
    }

    void connects_data()
    {
        QTest::addColumn<QString>("server");
        QTest::addColumn<QString>("user");
        QTest::addColumn<QString>("share");
        // Whether the client signs in the end, which is not the same as whether the server demands
        // it: all three rows use servers that do not.
        QTest::addColumn<bool>("signing");
        QTest::newRow("alice where signing is optional") << u"auto"_s << u"alice"_s << u"ro"_s << true;
        QTest::newRow("anonymous where signing is optional") << u"auto"_s << QString() << u"public"_s << false;
        QTest::newRow("alice on 2.0.2") << u"old"_s << u"alice"_s << u"media"_s << true;
    }
    void connects()
    {
        QFETCH(QString, server);
        QFETCH(QString, user);
        QFETCH(QString, share);
        QFETCH(bool, signing);
        // The password follows from the user, so an anonymous row gets an empty one.
        const QString password = user == u"alice"_s ? QString::fromLatin1(test::Samba::password) : QString();
        SmbClient client(settingsFor(samba(server)->port(), share, user, password));
        awaited(client.connect());
        QCOMPARE(client.isSigning(), signing);
        QVERIFY(!client.signingRequired());
        QVERIFY(client.treeId() != 0);
        // A second request on the session.
        awaited(client._sendRecv(SmbCommand::treeConnect, treeConnectBody(u"127.0.0.1"_s, share)));
        client.close();
    }

    void readsTheNegotiatedLimits()
    {
        SmbClient old(settingsFor(_old->port(), u"media"_s, u"alice"_s, QString::fromLatin1(test::Samba::password)));
        awaited(old.connect());
        QCOMPARE(old.dialect(), SmbDialect202);
        QVERIFY(old.maxReadSize() >= 65536);
        // The 2.0.2 server may offer more than 64 KiB, yet the client must stay at 65536, because
        // that dialect has no requests that cost several credits.
        QCOMPARE(old.readLimit(), 65536u);
        old.close();

        SmbClient current(settingsFor(_auto->port(), u"media"_s, u"alice"_s, QString::fromLatin1(test::Samba::password)));
        awaited(current.connect());
        QCOMPARE(current.dialect(), SmbDialect210);
        // Reads above 64 KiB depend on this capability, so it is checked before the larger limit.
        QVERIFY(current.capabilities() & SmbCapLargeMtu);
        QVERIFY(current.maxReadSize() > 65536);
        QCOMPARE(current.readLimit(), current.maxReadSize());
        current.close();
        // A credit pays for each started 64 KiB: 65536 bytes cost 1, one byte more costs 2, and
        // 1048576 / 65536 gives 16.
        QCOMPARE(SmbClient::creditChargeFor(65536), 1);
        QCOMPARE(SmbClient::creditChargeFor(65537), 2);
        QCOMPARE(SmbClient::creditChargeFor(1 << 20), 16);
    }

    void refuses_data()
    {
        QTest::addColumn<QString>("server");
        QTest::addColumn<QString>("user");
        QTest::addColumn<QString>("password");
        QTest::addColumn<QString>("share");
        QTest::addColumn<QString>("code");
        QTest::newRow("wrong password") << u"mandatory"_s << u"alice"_s << u"wrong"_s << u"media"_s << u"status 0xc000006d"_s;
        // An unknown user becomes the guest on these servers.
        QTest::newRow("named user made a guest") << u"auto"_s << u"stranger"_s << u"x"_s << u"public"_s << u"guest"_s;
        QTest::newRow("named user made a guest, signing required") << u"mandatory"_s << u"stranger"_s << u"x"_s << u"public"_s << u"guest"_s;
        QTest::newRow("anonymous, signing required") << u"mandatory"_s << QString() << QString() << u"public"_s << u"signing-required"_s;
        // arg writes the constant in lower-case hex, so the expected code reads "status
        // 0xc00000cc".
        QTest::newRow("missing share") << u"mandatory"_s << u"alice"_s << QString::fromLatin1(test::Samba::password)
                                       << u"nothere"_s << u"status 0x%1"_s.arg(badNetworkName, 0, 16);
    }
    void refuses()
    {
        QFETCH(QString, server);
        QFETCH(QString, user);
        QFETCH(QString, password);
        QFETCH(QString, share);
        QFETCH(QString, code);
        SmbClient client(settingsFor(samba(server)->port(), share, user, password));
        // errorCode runs the lambda and gives the code of the exception it throws; rows elsewhere
        // in this class expect an empty string where nothing is thrown.
        QCOMPARE(errorCode<SmbException>([&] { awaited(client.connect()); }), code);
        // close must also work after a connect that failed halfway.
        client.close();
    }

    void closesWithoutConnecting()
    {
        // Port 1 is never contacted, since the test does not call connect.
        SmbClient client(settingsFor(1, u"media"_s, {}, {}));
        client.close();
        client.close();
        // A request without a connection has to throw at once instead of waiting for an answer
        // that cannot come.
        QVERIFY_THROWS_EXCEPTION(SmbException, awaited(client._sendRecv(echoCommand, echoBody())));
    }

    // Frames cut anyhow over the reads reach their own requests.
    void framing_data()
    {
        QTest::addColumn<int>("requests");
        QTest::addColumn<QList<int>>("cuts"); // where the answers' bytes are cut into writes
        QTest::addColumn<bool>("extras");     // an unknown id and an interim answer come first
        // A frame here is 4 length bytes, 64 header bytes and the 8 bytes of "answer 3", 76 in
        // all. The cut at 2 splits the length itself, and the one at 70 falls two bytes into the
        // body.
        QTest::newRow("one frame over three reads") << 1 << QList<int> {2, 70} << false;
        QTest::newRow("two frames in one read") << 2 << QList<int> {} << false;
        // Byte 90 lies 14 bytes into the second frame, so the first read holds one whole frame and
        // a tail that must wait for the rest.
        QTest::newRow("partial tail kept") << 2 << QList<int> {90} << false;
        QTest::newRow("unknown id and pending in one read") << 2 << QList<int> {} << true;
    }
    void framing()
    {
        QFETCH(int, requests);
        QFETCH(QList<int>, cuts);
        QFETCH(bool, extras);
        ScriptedSmb peer;
        // The peer accepts the first SESSION_SETUP at once, which makes the handshake three
        // requests with the ids 0 to 2.
        peer.challengeFirst = false;
        QList<QByteArray> waiting;
        // onOther gets the requests that follow the handshake. It stays silent until the last
        // expected one is in, so that all are waiting when the answers come.
        peer.onOther = [&](const QByteArray &request) {
            waiting << request;
            if (waiting.size() < requests)
                return;
            // All answers are joined first, so the cuts count from the start of the whole stream
            // and not of a frame. The stray answer bears id 999, which no request used, and the
            // interim ones must not complete their requests. Each final body repeats the message
            // id found at offset 24 of its request.
            QByteArray bytes;
            if (extras) {
                bytes += SmbClient::frame(smbAnswer(waiting.first(), 0, "stray", 0, 999));
                for (const QByteArray &r : waiting)
                    bytes += SmbClient::frame(smbAnswer(r, SmbStatus::pending, ""));
            }
            // Answered in reverse: each must still reach its own request.
            for (auto r = waiting.crbegin(); r != waiting.crend(); ++r)
                bytes += SmbClient::frame(smbAnswer(*r, 0, "answer " + QByteArray::number(smbU64(*r, 24))));
            int from = 0;
            int delay = 0;
            // The cuts are absolute offsets: {2, 70} sends bytes 0 to 1, then 2 to 69, then the
            // rest. The 40 ms between writes keep TCP from handing them over as one read. The
            // timers' lambdas copy their part, because they run after this handler has returned.
            for (int cut : cuts) {
                const QByteArray part = bytes.mid(from, cut - from);
                QTimer::singleShot(delay, &peer, [&peer, part] { peer.send(part); });
                from = cut;
                delay += 40;
            }
            // With no cuts this is the whole stream, sent with no delay.
            const QByteArray rest = bytes.mid(from);
            QTimer::singleShot(delay, &peer, [&peer, rest] { peer.send(rest); });
        };
        SmbClient client(settingsFor(peer.port(), u"media"_s, {}, {}));
        awaited(client.connect());
        QCOMPARE(peer.ids(), (QList<quint64> {0, 1, 2}));
        const QList<QByteArray> bodies = awaited(echoes(&client, requests));
        QList<QByteArray> expected;
        // The handshake used the ids 0 to 2, so request i bears the id 3 + i.
        for (int i = 0; i < requests; ++i)
            expected << "answer " + QByteArray::number(3 + i);
        QCOMPARE(bodies, expected);
        client.close();
    }

    // A request that timed out keeps its id; its late answer is dropped.
    void timedOutRequestKeepsItsId()
    {
        ScriptedSmb peer;
        peer.challengeFirst = false;
        // Counts the requests after the handshake; inside this test the name hides the function
        // echoes.
        int echoes = 0;
        QByteArray first;
        peer.onOther = [&](const QByteArray &request) {
            // The first request is kept but left unanswered, so that it times out and can still be
            // answered later.
            if (echoes++ == 0) {
                first = request;
                return;
            }
            // Both answers leave in one write with the late one in front, so the client has to
            // pass over an id nobody waits for before it finds the one it wants.
            peer.send(SmbClient::frame(smbAnswer(first, 0, "late")) + SmbClient::frame(smbAnswer(request, 0, "fresh")));
        };
        SmbClient client(settingsFor(peer.port(), u"media"_s, {}, {}));
        awaited(client.connect());
        // Set after connect, so the short limits do not touch the handshake.
        client.setAnswerLimits(std::chrono::milliseconds(300), std::chrono::milliseconds(300));
        QCOMPARE(errorCode<SmbException>([&] { awaited(client._sendRecv(echoCommand, echoBody())); }), u"timeout"_s);
        const Smb2Message fresh = awaited(client._sendRecv(echoCommand, echoBody()));
        QCOMPARE(fresh.body().toByteArray(), "fresh");
        // Id 3 went to the request that timed out and is not used again.
        QCOMPARE(fresh.messageId, 4u);
        QCOMPARE(peer.ids(), (QList<quint64> {0, 1, 2, 3, 4}));
        client.close();
    }

    // Each STATUS_PENDING answer allows another wait.
    void pendingExtendsTheWait()
    {
        ScriptedSmb peer;
        peer.challengeFirst = false;
        // The real answer comes 1300 ms after the request, 300 ms past the first limit of 1000 ms.
        // It can arrive in time just because the interim answer at 200 ms grants a further wait.
        peer.onOther = [&](const QByteArray &request) {
            QTimer::singleShot(200, &peer, [&peer, request] { peer.send(SmbClient::frame(smbAnswer(request, SmbStatus::pending, ""))); });
            QTimer::singleShot(1300, &peer, [&peer, request] { peer.send(SmbClient::frame(smbAnswer(request, 0, "done"))); });
        };
        SmbClient client(settingsFor(peer.port(), u"media"_s, {}, {}));
        awaited(client.connect());
        client.setAnswerLimits(std::chrono::milliseconds(1000), std::chrono::milliseconds(3000));
        QCOMPARE(awaited(client._sendRecv(echoCommand, echoBody())).body().toByteArray(), "done");
        client.close();
    }

    void socketEndFailsTheWaiting_data()
    {
        QTest::addColumn<bool>("serverCloses");
        QTest::newRow("server closes") << true;
        QTest::newRow("client closes") << false;
    }
    void socketEndFailsTheWaiting()
    {
        QFETCH(bool, serverCloses);
        ScriptedSmb peer;
        peer.challengeFirst = false;
        // Made before the hook below, which captures it.
        SmbClient client(settingsFor(peer.port(), u"media"_s, {}, {}));
        // Either end closes after the request has reached the peer, so the client is surely
        // waiting by then. The client's own close goes through a zero timer to run from the event
        // loop and not inside the peer's handler.
        peer.onOther = [&](const QByteArray &) {
            if (serverCloses)
                peer.socket()->disconnectFromHost();
            else
                QTimer::singleShot(0, &client, [&client] { client.close(); });
        };
        awaited(client.connect());
        // The waiting request fails with the same code whichever side ended the connection.
        QCOMPARE(errorCode<SmbException>([&] { awaited(client._sendRecv(echoCommand, echoBody())); }), u"closed"_s);
        client.close();
    }

    // Once signing runs, an answer must bear the true signature.
    void checksSignatures_data()
    {
        QTest::addColumn<QString>("tamper");
        // An empty code means that connect succeeds.
        QTest::addColumn<QString>("code");
        QTest::newRow("true signature") << u"none"_s << QString();
        QTest::newRow("wrong signature") << u"signature"_s << u"bad-signature"_s;
        QTest::newRow("altered after signing") << u"body"_s << u"bad-signature"_s;
        QTest::newRow("unsigned") << u"unsigned"_s << u"bad-signature"_s;
    }
    void checksSignatures()
    {
        QFETCH(QString, tamper);
        QFETCH(QString, code);
        ScriptedSmb peer;
        // The fixed random source makes the exported session key 16 × 0x5A.
        peer.key = QByteArray(16, char(0x5A));
        peer.requireSigning = true;
        // Offsets count from the start of the SMB2 header. Byte 50 lies in the signature, which
        // fills bytes 48 to 63; changing the last byte alters the body under an unchanged
        // signature. The unsigned case zeroes the signature and sets the flags byte at 16 to 0x01,
        // an answer without the signed bit 0x08.
        peer.treeAnswer = [tamper](QByteArray message) {
            if (tamper == u"signature"_s)
                message[50] = char(message[50] ^ 0x01);
            else if (tamper == u"body"_s)
                message[message.size() - 1] = char(message[message.size() - 1] ^ 0x01);
            else if (tamper == u"unsigned"_s)
                message.replace(48, 16, QByteArray(16, '\0')).data()[16] = char(0x01);
            return message;
        };
        SmbClient client(settingsFor(peer.port(), u"media"_s, u"alice"_s, u"pw"_s), fixedRandom());
        QCOMPARE(errorCode<SmbException>([&] { awaited(client.connect()); }), code);
        // The client signs with the same key: the peer could check it.
        const QByteArray treeRequest = peer.requests.value(3);
        // Request 3 is the TREE_CONNECT, after NEGOTIATE and two SESSION_SETUPs. The message
        // passed in already bears its signature, so signature has to compute as if those 16 bytes
        // were zero, as SMB2 signing prescribes.
        QCOMPARE(treeRequest.mid(48, 16), SmbClient::signature(peer.key, treeRequest));
        QVERIFY(smbU32(treeRequest, 16) & 0x08);
        client.close();
    }

    // Requests use the credits granted, and their ids advance by the charge.
    void countsCredits()
    {
        ScriptedSmb peer;
        peer.challengeFirst = false;
        // The last argument is the grant: each answer after the handshake gives back one credit.
        peer.onOther = [&](const QByteArray &request) { peer.send(SmbClient::frame(smbAnswer(request, 0, "ok", 0, std::nullopt, 1))); };
        SmbClient client(settingsFor(peer.port(), u"media"_s, {}, {}));
        awaited(client.connect());
        // The request below costs 16, so the handshake has to have left at least that many.
        QVERIFY(client.credits() >= 16);
        SmbRequestOptions big;
        big.creditCharge = 16;
        awaited(client._sendRecv(echoCommand, echoBody(), big));
        // The credit charge stands at offset 6 of the header.
        QCOMPARE(smbU16(peer.requests.last(), 6), 16);
        // The handshake used 3 ids and the big request takes 16 in a row, so the next one is 19.
        QCOMPARE(client.nextMessageId(), 3u + 16u);
        awaited(client._sendRecv(echoCommand, echoBody()));
        QCOMPARE(smbU64(peer.requests.last(), 24), 19u);
        // More than granted is never sent.
        const int left = client.credits();
        // One more than the client holds is the smallest charge it must refuse.
        big.creditCharge = quint16(left + 1);
        QCOMPARE(errorCode<SmbException>([&] { awaited(client._sendRecv(echoCommand, echoBody(), big)); }), u"no-credits"_s);
        // Three handshake requests and two echoes; the refused request did not reach the peer.
        QCOMPARE(peer.requests.size(), 5);
        client.close();

        // A server that grants nothing after the NEGOTIATE gets nothing more.
        ScriptedSmb stingy;
        stingy.grants = 0;
        SmbClient starved(settingsFor(stingy.port(), u"media"_s, {}, {}));
        QCOMPARE(errorCode<SmbException>([&] { awaited(starved.connect()); }), u"no-credits"_s);
        // NEGOTIATE spends the one credit a connection starts with, and without a grant nothing
        // may follow.
        QCOMPARE(stingy.requests.size(), 1);
        starved.close();
    }

    // A server that grants only a few credits gets READs within them, never
    // a charge beyond what it granted, and the file still arrives whole.
    void readsWithinFewCredits()
    {
        // The odd 123 bytes make the end of the file fall inside a 64 KiB piece.
        QByteArray file(3 * 1048576 + 123, Qt::Uninitialized);
        // The first term repeats every 256 bytes, but the second changes every 4096, so a piece
        // put 64 KiB too early or too late shows in the comparison.
        for (qsizetype i = 0; i < file.size(); ++i)
            file[i] = char((i * 7) ^ (i >> 12));
        ScriptedSmb peer;
        peer.challengeFirst = false;
        peer.grants = 2;
        peer.setupGrants = 2;
        constexpr quint16 give = 3;
        qint64 granted = 1 + 2 + 2 + 2; // the first credit, then the handshake's answers
        // One credit for each of the three handshake requests, which leaves 7 - 3 = 4 when the
        // file is opened.
        qint64 charged = 3;
        bool exceeded = false;
        peer.onOther = [&](const QByteArray &request) {
            // The charge is added before this request's own answer grants anything, so the check
            // sees the balance as it was when the request came in. Once set, exceeded stays set.
            charged += smbU16(request, 6);
            exceeded = exceeded || charged > granted;
            quint32 status = 0;
            QByteArray body;
            switch (smbU16(request, 12)) {
            case SmbCommand::create:
                body = test::smbCreateBody(quint64(file.size()));
                break;
            // In a READ the length stands 4 and the file offset 8 bytes after the 64-byte header.
            // mid gives an empty array from the end of the file on, which is answered with the
            // end-of-file status.
            case SmbCommand::read: {
                const QByteArray data = file.mid(qsizetype(smbU64(request, 64 + 8)), smbU32(request, 64 + 4));
                status = data.isEmpty() ? SmbStatus::endOfFile : 0;
                body = test::smbReadBody(data);
                break;
            }
            default:
                body = test::smbCloseBody();
            }
            // Counted before sending, since the client may spend the grant as soon as the answer
            // arrives.
            granted += give;
            peer.send(SmbClient::frame(smbAnswer(request, status, body, 0, std::nullopt, give)));
        };
        SmbClient client(settingsFor(peer.port(), u"media"_s, {}, {}));
        awaited(client.connect());
        QByteArray got;
        SmbReadStream stream = client.openRead(u"film.mkv"_s);
        // The bound turns a stream that does not end into a failed size check instead of a hang.
        for (int i = 0; i < 1000; ++i) {
            const std::optional<QByteArray> chunk = awaited(stream.next());
            if (!chunk)
                break;
            got += *chunk;
        }
        QCOMPARE(got.size(), file.size());
        QVERIFY(got == file);
        QVERIFY(!exceeded);
        QVERIFY(stream.isClosed());
        client.close();
    }

    // A session the server grants without the user's key never runs
    // unsigned on its word: a named user made a guest or a null session is
    // refused, also where signing is optional; only an anonymous client may
    // be a guest, and not where signing is required.
    void sessionWithoutTheUsersKey_data()
    {
        QTest::addColumn<QString>("user");
        QTest::addColumn<bool>("challenge");
        // The session flags of the SESSION_SETUP answer: 1 marks a guest, 2 a null session.
        QTest::addColumn<int>("flags");
        QTest::addColumn<bool>("required");
        QTest::addColumn<QString>("code");
        QTest::newRow("named, guest") << u"alice"_s << true << 1 << false << u"guest"_s;
        QTest::newRow("named, null session") << u"alice"_s << true << 2 << false << u"guest"_s;
        QTest::newRow("named, guest, signing required") << u"alice"_s << true << 1 << true << u"guest"_s;
        QTest::newRow("anonymous, guest") << QString() << true << 1 << false << QString();
        QTest::newRow("anonymous at once, signing required") << QString() << false << 0 << true << u"signing-required"_s;
    }
    void sessionWithoutTheUsersKey()
    {
        QFETCH(QString, user);
        QFETCH(bool, challenge);
        QFETCH(int, flags);
        QFETCH(bool, required);
        QFETCH(QString, code);
        ScriptedSmb peer;
        peer.challengeFirst = challenge;
        peer.sessionFlags = quint16(flags);
        peer.requireSigning = required;
        SmbClient client(settingsFor(peer.port(), u"media"_s, user, u"pw"_s), fixedRandom());
        // errorCode gives just the code, so the exception itself is kept here for the message text
        // checked further down.
        std::exception_ptr failure;
        QCOMPARE(errorCode<SmbException>([&] {
                     try {
                         awaited(client.connect());
                     } catch (...) {
                         failure = std::current_exception();
                         // Thrown on, so that errorCode still sees it.
                         throw;
                     }
                 }),
                 code);
        if (code.isEmpty()) {
            // The anonymous guest is the one row that connects, and it has no key to sign with.
            QVERIFY(!client.isSigning());
            QVERIFY(client.treeId() != 0);
        } else if (code == u"guest"_s) {
            // Nothing more goes to the server, and the user reads why.
            QCOMPARE(peer.requests.size(), 3);
            // The language is fixed to English so that the text does not depend on the machine's
            // locale.
            QCOMPARE(friendlyError(failure, *lookupAppLocalizations(QLocale(QLocale::English))),
                     u"The server signed you in as a guest instead of as alice."_s);
        }
        client.close();
    }

    // A named user answered at once with status 0 is not taken as signed in.
    void namedUserNeedsAChallenge()
    {
        ScriptedSmb peer;
        peer.challengeFirst = false;
        SmbClient client(settingsFor(peer.port(), u"media"_s, u"alice"_s, u"pw"_s));
        QCOMPARE(errorCode<SmbException>([&] { awaited(client.connect()); }), u"no-challenge"_s);
        // NEGOTIATE and one SESSION_SETUP; the client stops before it asks for the share.
        QCOMPARE(peer.requests.size(), 2);
        client.close();
    }

private:
    // Any name other than "mandatory" and "auto" gives the old server, so a misspelt row would run
    // against that one. The pointers are null until initTestCase has run.
    test::Samba *samba(const QString &name) const
    {
        return name == u"mandatory"_s ? _mandatory : name == u"auto"_s ? _auto : _old;
    }

    // Declared before _servers and so destroyed after it: the folder outlasts the servers that
    // work in it.
    QTemporaryDir _work;
    test::SambaSet _servers;
    test::Samba *_mandatory = nullptr;
    test::Samba *_auto = nullptr;
    test::Samba *_old = nullptr;
};

ZELVO_TEST_GUILESS_MAIN(SmbClientTest)

#include "tst_smbclient.moc"
} // namespace tst_smbclient
