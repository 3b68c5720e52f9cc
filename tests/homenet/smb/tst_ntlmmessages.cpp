// The sign-in tokens byte by byte: DER, SPNEGO, and the NTLM NEGOTIATE,
// CHALLENGE and AUTHENTICATE messages.
#include "homenet/smb/der.h"
#include "homenet/smb/ntlm.h"
#include "homenet/smb/rc4.h"
#include "homenet/smb/spnego.h"
#include "support/testmain.h"

#include <QTest>
#include <QtEndian>

namespace tst_ntlmmessages {

using namespace Qt::StringLiterals;
using namespace zelvo::smb;

// The three readers don't check bounds: the caller must know that the whole number lies inside b.
// The position needn't be aligned.
quint16 le16(const QByteArray &b, int at)
{
    return qFromLittleEndian<quint16>(b.constData() + at);
}

quint32 le32(const QByteArray &b, int at)
{
    return qFromLittleEndian<quint32>(b.constData() + at);
}

quint64 le64(const QByteArray &b, int at)
{
    return qFromLittleEndian<quint64>(b.constData() + at);
}

QByteArray u16(quint16 v)
{
    QByteArray b(2, '\0');
    qToLittleEndian(v, b.data());
    return b;
}

QByteArray u32(quint32 v)
{
    QByteArray b(4, '\0');
    qToLittleEndian(v, b.data());
    return b;
}

// An id, the length of the value and the value itself, both numbers little-endian. Id 0 with an
// empty value makes the end pair. The length has 16 bits, so a value must stay below 65536 bytes.
QByteArray avPair(quint16 id, const QByteArray &value)
{
    return u16(id) + u16(quint16(value.size())) + value;
}

// A CHALLENGE message as a server lays it out: target name, flags, server
// challenge, reserved, target information fields, version, then the payload
// (target information at 56).
QByteArray challengeMessage(const QByteArray &serverChallenge, const QByteArray &targetInfo)
{
    // The literal has seven letters; the size of 8 takes in its closing zero, which belongs to the
    // signature.
    QByteArray m = QByteArray("NTLMSSP", 8) + u32(2);
    m += u16(0) + u16(0) + u32(56); // target name
    m += u32(0xE2898215);
    m += serverChallenge;
    m += QByteArray(8, '\0');
    // Length, maximum length and offset, at bytes 40 to 47. The offset of 56 holds only with an
    // 8-byte server challenge: 12 + 8 + 4 + 8 + 8 + 8 + 8 = 56.
    m += u16(quint16(targetInfo.size())) + u16(quint16(targetInfo.size())) + u32(56);
    m += QByteArray::fromHex("0a00614a0000000f"); // version
    return m + targetInfo;
}

// A SESSION_SETUP answer body: structure size, session flags, security buffer
// offset (from the SMB2 header) and length, then the buffer.
QByteArray sessionSetupBody(const QByteArray &buffer, int offsetFromHeader = 72, int length = -1)
{
    // The default offset of 72 is the 64-byte SMB2 header plus the 8 bytes of fields written here.
    // A negative length means the buffer's real size; rows pass other values to make the fields
    // lie.
    return u16(9) + u16(0) + u16(quint16(offsetFromHeader)) + u16(quint16(length < 0 ? buffer.size() : length))
        + buffer;
}

// A random source that hands out a fixed byte run.
SmbRandom fixedRandom(QByteArray bytes)
{
    // The position is shared, so copies of the source go on from the same place instead of
    // starting over. The run repeats when used up, and it must not be empty, since its size is the
    // divisor.
    auto at = std::make_shared<int>(0);
    return SmbRandom([bytes, at] { return quint8(bytes.at((*at)++ % bytes.size())); });
}

// The six length/length/offset fields of an AUTHENTICATE message.
struct Field {
    int length;
    int maxLength;
    int offset;
};
QList<Field> type3Fields(const QByteArray &m)
{
    // Six entries of 8 bytes, from 12 up to 60, so the message needs at least 60 bytes. In order:
    // LM response, NT response, domain, user, workstation, encrypted session key.
    QList<Field> fields;
    for (int at = 12; at < 60; at += 8)
        fields.append({le16(m, at), le16(m, at + 2), int(le32(m, at + 4))});
    return fields;
}

// No two of the eight bytes are equal, so a read from a shifted position can't pass.
const QByteArray serverChallenge = QByteArray::fromHex("0123456789abcdef");

// Works from the encoding up to whole messages. Builders are compared with literal bytes or with
// values recomputed here, and parsers get messages from the helpers above, some of them damaged.
class NtlmMessagesTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void derLengths_data()
    {
        QTest::addColumn<int>("size");
        QTest::addColumn<QByteArray>("header");
        // Sizes on both sides of each change of form: one length byte up to 127, 81 and one byte
        // up to 255, then 82 and two bytes, high byte first. 300 is 0x012c, hence 82012c.
        QTest::newRow("0") << 0 << QByteArray("0400");
        QTest::newRow("127") << 127 << QByteArray("047f");
        QTest::newRow("128") << 128 << QByteArray("048180");
        QTest::newRow("200") << 200 << QByteArray("0481c8");
        QTest::newRow("255") << 255 << QByteArray("0481ff");
        QTest::newRow("256") << 256 << QByteArray("04820100");
        QTest::newRow("300") << 300 << QByteArray("0482012c");
    }
    void derLengths()
    {
        QFETCH(int, size);
        QFETCH(QByteArray, header);
        const QByteArray content(size, 'x');
        const QByteArray element = der(0x04, content);
        // The expected header is hex text, two digits to a byte, so 04820100 covers four bytes of
        // the element.
        QCOMPARE(element.left(header.size() / 2).toHex(), header);
        QCOMPARE(element.mid(header.size() / 2), content);
    }

    void negotiateMessage()
    {
        // Signature, message type, flags and two empty 8-byte fields, 32 bytes in all. The SPNEGO
        // test below relies on that size in its lengths.
        QCOMPARE(ntlmType1().toHex(), QByteArray("4e544c4d53535000" "01000000" "058208e0"
                                                 "0000000000000000" "0000000000000000"));
    }

    void spnegoInitToken()
    {
        const QByteArray type1 = ntlmType1();
        // Each length covers everything nested in it. The 32-byte message gives 0420, its 34 bytes
        // give a222, and with the 16 bytes of mechTypes that makes 52, or 3034. Around it come
        // a036 and, with the 8-byte SPNEGO identifier, 64, or 6040.
        const QByteArray expected = QByteArray::fromHex("6040"                         // application 0
                                                        "06062b0601050502"             // SPNEGO
                                                        "a036" "3034"                  // negTokenInit
                                                        "a00e" "300c"                  // mechTypes
                                                        "060a2b06010401823702020a"     // NTLMSSP
                                                        "a222" "0420")                 // mechToken
            + type1;
        QCOMPARE(spnegoInit(type1).toHex(), expected.toHex());
    }

    void spnegoRespToken_data()
    {
        QTest::addColumn<int>("size");
        QTest::addColumn<QByteArray>("header");
        // Every wrapper adds its own header to the length outside it. For 65 bytes that is 0x41,
        // 0x43, 0x45, 0x47. For 200 each header takes three bytes, so the lengths grow by three:
        // 0xc8, 0xcb, 0xce, 0xd1.
        QTest::newRow("anonymous, 65 bytes") << 65 << QByteArray("a147" "3045" "a243" "0441");
        QTest::newRow("200 bytes") << 200 << QByteArray("a181d1" "3081ce" "a281cb" "0481c8");
        QTest::newRow("300 bytes") << 300 << QByteArray("a1820138" "30820134" "a2820130" "0482012c");
    }
    void spnegoRespToken()
    {
        QFETCH(int, size);
        QFETCH(QByteArray, header);
        const QByteArray token(size, '\x5a');
        QCOMPARE(spnegoResp(token).toHex(), (QByteArray::fromHex(header) + token).toHex());
    }

    void findsChallenge_data()
    {
        const QByteArray challenge = challengeMessage(serverChallenge, avPair(0, {}));
        // What a server wraps around it: NegTokenResp, negState, supportedMech.
        const QByteArray wrapping = QByteArray::fromHex("a181c63081c3a0030a0101a10c060a2b06010401823702020aa281ad0481aa");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QByteArray>("found");
        QTest::newRow("wrapped in SPNEGO") << sessionSetupBody(wrapping + challenge) << challenge;
        QTest::newRow("bare message") << sessionSetupBody(challenge) << challenge;
        // The stated length leaves out the last eight bytes, so the message must end where the
        // security buffer does, not where the body does.
        QTest::newRow("bytes after the buffer are left out")
            << sessionSetupBody(wrapping + challenge + "trailing", 72, int(wrapping.size() + challenge.size()))
            << challenge;
        // Without its first letter the signature no longer matches, though the rest of the message
        // is there.
        QTest::newRow("no signature") << sessionSetupBody(wrapping + challenge.mid(1)) << QByteArray();
        QTest::newRow("no buffer") << sessionSetupBody({}, 0, 0) << QByteArray();
        QTest::newRow("buffer runs past the body")
            << sessionSetupBody(challenge, 72, int(challenge.size() + 1)) << QByteArray();
        // An offset of 40 lies before the end of the 64-byte header, so taken relative to the body
        // it would be negative.
        QTest::newRow("offset inside the header") << sessionSetupBody(challenge, 40) << QByteArray();
        // Three bytes can't hold the 8 bytes of fixed fields, so the size has to be checked before
        // they are read.
        QTest::newRow("body shorter than its fields") << QByteArray::fromHex("090000") << QByteArray();
        QTest::newRow("signature without a challenge")
            << sessionSetupBody(wrapping + challenge.left(31)) << QByteArray();
    }
    void findsChallenge()
    {
        QFETCH(QByteArray, body);
        QFETCH(QByteArray, found);
        const std::optional<QByteArray> message = extractNtlmType2(body);
        // An empty expectation means that nothing may be found; a result that is present but empty
        // fails too.
        QCOMPARE(message.has_value(), !found.isEmpty());
        if (message)
            QCOMPARE(message->toHex(), found.toHex());
    }

    void readsChallenge_data()
    {
        const QByteArray info = avPair(2, utf16le(u"HOME"_s)) + avPair(7, QByteArray::fromHex("0011223344556677"))
            + avPair(0, {});
        QByteArray longInfo = challengeMessage(serverChallenge, info);
        // Byte 40 is the low byte of the target information length: 29 is stated where 28 bytes
        // follow.
        longInfo[40] = char(info.size() + 1); // states one byte more than there is
        QByteArray farInfo = challengeMessage(serverChallenge, info);
        // Byte 47 is the top byte of the offset, which turns 56 into 0x7f000038.
        farInfo[47] = '\x7f'; // offset far outside the message
        QTest::addColumn<QByteArray>("message");
        QTest::addColumn<QByteArray>("targetInfo");
        QTest::newRow("with target information") << challengeMessage(serverChallenge, info) << info;
        QTest::newRow("empty target information") << challengeMessage(serverChallenge, {}) << QByteArray();
        QTest::newRow("too short for its length") << longInfo << QByteArray();
        QTest::newRow("offset outside the message") << farInfo << QByteArray();
        // 32 bytes end right after the server challenge, before the fields at 40.
        QTest::newRow("no target information fields") << challengeMessage(serverChallenge, {}).left(32) << QByteArray();
    }
    void readsChallenge()
    {
        QFETCH(QByteArray, message);
        QFETCH(QByteArray, targetInfo);
        const NtlmChallenge parsed = parseNtlmChallenge(message);
        // Each row expects the server challenge, even where the target information is unusable:
        // that part comes back empty and doesn't spoil the rest.
        QCOMPARE(parsed.serverChallenge.toHex(), serverChallenge.toHex());
        QCOMPARE(parsed.targetInfo.toHex(), targetInfo.toHex());
    }

    void timestampPair_data()
    {
        const QByteArray stamp = QByteArray::fromHex("0011223344556677");
        const QByteArray domain = avPair(2, utf16le(u"HOME"_s));
        QTest::addColumn<QByteArray>("targetInfo");
        QTest::addColumn<QByteArray>("timestamp");
        QTest::newRow("after other pairs") << domain + avPair(7, stamp) + avPair(0, {}) << stamp;
        // A missing end pair is no error if the time stamp has been reached before the data runs
        // out.
        QTest::newRow("first, no end pair") << avPair(7, stamp) << stamp;
        QTest::newRow("none") << domain + avPair(0, {}) << QByteArray();
        // The end pair stops the walk, so a time stamp behind it doesn't count.
        QTest::newRow("after the end pair") << domain + avPair(0, {}) + avPair(7, stamp) << QByteArray();
        // The pair states 8 bytes, but only 6 are left after its 4-byte head.
        QTest::newRow("cut short") << domain + avPair(7, stamp).left(10) << QByteArray();
        // The filler leaves enough bytes behind the 4-byte value that a reader taking 8 without
        // looking at the stated length would return a wrong time.
        QTest::newRow("pair shorter than a time stamp")
            << domain + avPair(7, stamp.left(4)) + QByteArray(8, '\x01') << QByteArray();
        QTest::newRow("empty") << QByteArray() << QByteArray();
    }
    void timestampPair()
    {
        QFETCH(QByteArray, targetInfo);
        QFETCH(QByteArray, timestamp);
        const std::optional<QByteArray> found = extractTimestamp(targetInfo);
        QCOMPARE(found.has_value(), !timestamp.isEmpty());
        if (found)
            QCOMPARE(found->toHex(), timestamp.toHex());
    }

    // The named AUTHENTICATE message, with and without the server's time stamp.
    void authenticateMessage_data()
    {
        QTest::addColumn<bool>("serverTime");
        QTest::newRow("server sends its time") << true;
        QTest::newRow("no server time") << false;
    }
    void authenticateMessage()
    {
        QFETCH(bool, serverTime);
        const QByteArray stamp = QByteArray::fromHex("00e0b1c2d3e4d501");
        const QByteArray info = avPair(2, utf16le(u"HOME"_s)) + (serverTime ? avPair(7, stamp) : QByteArray())
            + avPair(0, {});
        const QByteArray clientChallenge(8, '\xaa');
        const QByteArray exportedKey = QByteArray::fromHex("55565758595a5b5c5d5e5f6061626364");
        const NtlmCredentials who {u"alice"_s, u"Secret1"_s, u"Work"_s};

        // The clock is read before and after the build, so that a time stamp made on the client's
        // side can be checked against a range.
        const quint64 before = le64(nowFiletime(), 0);
        // The run fixes the order of the draws: 8 bytes for the client challenge first, then 16
        // for the exported key. Swapping the draws in buildType3 would break the comparisons
        // below.
        const Type3 type3 = buildType3(challengeMessage(serverChallenge, info), who,
                                       fixedRandom(clientChallenge + exportedKey));
        const quint64 after = le64(nowFiletime(), 0);
        const QByteArray &m = type3.message;

        QCOMPARE(m.left(12).toHex(), QByteArray("4e544c4d53535000" "03000000"));
        QCOMPARE(le32(m, 60), 0xE0088205u);
        const QList<Field> f = type3Fields(m);
        QCOMPARE(f.size(), 6);
        QCOMPARE(f[0].offset, 64);
        // The payload has no gaps and lies in the order of the fields, each item starting where
        // the one before it ends.
        for (int i = 1; i < 6; ++i)
            QCOMPARE(f[i].offset, f[i - 1].offset + f[i - 1].length);
        for (const Field &field : f)
            QCOMPARE(field.maxLength, field.length);
        QCOMPARE(m.size(), f[5].offset + f[5].length);
        auto item = [&m, &f](int i) { return m.mid(f[i].offset, f[i].length); };

        QCOMPARE(item(2), utf16le(u"Work"_s));
        QCOMPARE(item(3), utf16le(u"alice"_s)); // sent as typed
        // The size is given because the text contains zero bytes; without it the array would stop
        // after the first letter.
        QCOMPARE(item(4), QByteArray("Z\0E\0L\0V\0O\0I\0P\0T\0V\0", 18));

        // The key is made with the user name in capitals, although the message carries it as
        // typed. The domain keeps its spelling in both.
        const QByteArray key = ntowfv2(u"ALICE"_s, u"Work"_s, u"Secret1"_s);
        const QByteArray nt = item(1);
        // A 16-byte proof, 28 fixed bytes, the target information and 4 zero bytes. With the
        // server's time the information has 28 bytes and the response 76; without it, 16 and 64.
        QCOMPARE(f[1].length, 16 + 28 + info.size() + 4);
        const QByteArray blob = nt.mid(16);
        QCOMPARE(blob.left(8).toHex(), QByteArray("0101000000000000"));
        QCOMPARE(blob.mid(16, 8), clientChallenge);
        QCOMPARE(blob.mid(24, 4), QByteArray(4, '\0'));
        QCOMPARE(blob.mid(28, info.size()).toHex(), info.toHex());
        QCOMPARE(blob.right(4), QByteArray(4, '\0'));
        // The server's own time is sent back unchanged. Only when it gives none does the client's
        // clock fill the place.
        if (serverTime) {
            QCOMPARE(blob.mid(8, 8).toHex(), stamp.toHex());
        } else {
            const quint64 sent = le64(blob, 8);
            QVERIFY(sent >= before && sent <= after);
        }
        // The proof covers the server challenge followed by the whole blob, so any change to the
        // time, client challenge or target information changes it.
        QCOMPARE(nt.left(16), hmacMd5(key, serverChallenge + blob));

        // A server that gives its time takes no LMv2 response.
        QCOMPARE(f[0].length, 24);
        // The 48 characters are hex digits for 24 zero bytes. The other case is a 16-byte HMAC
        // followed by the 8-byte client challenge, so the length is 24 either way.
        QCOMPARE(item(0).toHex(), serverTime ? QByteArray(48, '0')
                                             : (hmacMd5(key, serverChallenge + clientChallenge) + clientChallenge).toHex());

        // The exported key travels under RC4 with the session base key.
        QVERIFY(type3.sessionKey.has_value());
        QCOMPARE(type3.sessionKey->toHex(), exportedKey.toHex());
        QCOMPARE(f[5].length, 16);
        // RC4 undoes itself when run again with the same key, so the encrypted field must give
        // back the exported key. The session base key is the HMAC of the 16-byte proof.
        QCOMPARE(rc4(hmacMd5(key, nt.left(16)), item(5)).toHex(), exportedKey.toHex());
    }

    void anonymousAuthenticate()
    {
        const QByteArray challenge = challengeMessage(serverChallenge, avPair(0, {}));
        // The empty user name asks for an anonymous sign-in. Password and domain are filled in to
        // show that neither gets into the message.
        const Type3 type3 = buildType3(challenge, NtlmCredentials {{}, u"ignored"_s, u"Work"_s}, fixedRandom("\x01"));
        const QByteArray &m = type3.message;
        // 64 bytes up to the payload plus a single zero byte, which stands as the LM response.
        QCOMPARE(m.size(), 65);
        QCOMPARE(m.left(12).toHex(), QByteArray("4e544c4d53535000" "03000000"));
        QCOMPARE(le32(m, 60), 0xA0088A05u);
        const QList<Field> f = type3Fields(m);
        QCOMPARE(f[0].length, 1);
        QCOMPARE(f[0].offset, 64);
        for (int i = 1; i < 6; ++i) {
            QCOMPARE(f[i].length, 0);
            // Empty fields still point at the end of the payload, 64 + 1, rather than at 0.
            QCOMPARE(f[i].offset, 65);
        }
        QCOMPARE(m.at(64), '\0');
        // An anonymous sign-in yields no session key, so callers must be ready for an empty
        // optional.
        QVERIFY(!type3.sessionKey.has_value());
    }
};

ZELVO_TEST_APPLESS_MAIN(NtlmMessagesTest)

#include "tst_ntlmmessages.moc"
} // namespace tst_ntlmmessages
