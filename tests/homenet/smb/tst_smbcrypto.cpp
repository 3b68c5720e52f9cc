// The hashes and ciphers of the NTLMv2 sign-in against published values.
#include "homenet/smb/md4.h"
#include "homenet/smb/ntlm.h"
#include "homenet/smb/rc4.h"
#include "support/testmain.h"

#include <QTest>

namespace tst_smbcrypto {

using namespace Qt::StringLiterals;
using namespace zelvo::smb;

// Checks the hash, cipher and key functions of the NTLMv2 sign-in against fixed results written in
// hex. MD4 and RC4 are tested alone first; ntlmV2KnownValues then chains ntowfv2, ntlmV2Response
// and rc4, each step using the result of the one before. A failure there while the first two tests
// pass points to how the parts are combined and not to the hash or the cipher. The tests share no
// state and need no server.
class SmbCryptoTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void md4Digest_data()
    {
        // The test suite of RFC 1320.
        QTest::addColumn<QByteArray>("input");
        QTest::addColumn<QByteArray>("digest");
        QTest::newRow("empty") << QByteArray() << QByteArray("31d6cfe0d16ae931b73c59d7e0c089c0");
        QTest::newRow("a") << QByteArray("a") << QByteArray("bde52cb31de33e46245e05fbdbd6fb24");
        QTest::newRow("abc") << QByteArray("abc") << QByteArray("a448017aaf21d8525fc10ae87aa6729d");
        QTest::newRow("message digest") << QByteArray("message digest") << QByteArray("d9130a8164549fe818874806e1c7014b");
        QTest::newRow("alphabet") << QByteArray("abcdefghijklmnopqrstuvwxyz") << QByteArray("d79e1c308aa5bbcdeea8ed63df412da9");
        // These 62 bytes fit in one 64-byte block, but the padding byte and the 8-byte length do
        // not fit after them, so the padding alone forces a second block.
        QTest::newRow("alphanumeric")
            << QByteArray("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789")
            << QByteArray("043f8582f241db351ce627e153e7f0e4");
        // 80 bytes run past the first block, so the state has to carry over into a second block
        // that also holds input.
        QTest::newRow("80 digits, two blocks") << QByteArray("1234567890").repeated(8)
                                               << QByteArray("e33b4ddc9c38f2199c3e7b164fcc0536");
    }
    void md4Digest()
    {
        QFETCH(QByteArray, input);
        QFETCH(QByteArray, digest);
        QCOMPARE(md4(input).toHex(), digest);
    }

    void rc4KnownVectors_data()
    {
        QTest::addColumn<QByteArray>("key");
        QTest::addColumn<QByteArray>("plain");
        // Hex digits, while key and plain are raw bytes.
        QTest::addColumn<QByteArray>("cipher");
        QTest::newRow("Key/Plaintext") << QByteArray("Key") << QByteArray("Plaintext") << QByteArray("bbf316e8d940af0ad3");
        QTest::newRow("Wiki/pedia") << QByteArray("Wiki") << QByteArray("pedia") << QByteArray("1021bf0420");
        QTest::newRow("Secret/Attack at dawn") << QByteArray("Secret") << QByteArray("Attack at dawn")
                                               << QByteArray("45a01f645fc35b383552544b9bf5");
    }
    void rc4KnownVectors()
    {
        QFETCH(QByteArray, key);
        QFETCH(QByteArray, plain);
        QFETCH(QByteArray, cipher);
        QCOMPARE(rc4(key, plain).toHex(), cipher);
        // RC4 combines the data with a key stream by XOR, so the same call also decrypts. This
        // holds just when each call starts the stream afresh from the key.
        QCOMPARE(rc4(key, QByteArray::fromHex(cipher)), plain);
    }

    // The NTLMv2 example of the protocol document: user "User", domain
    // "Domain", password "Password", time stamp zero, the target information
    // of its CHALLENGE (NetBIOS domain "Domain", computer "Server").
    void ntlmV2KnownValues()
    {
        const QByteArray responseKey = ntowfv2(u"User"_s, u"Domain"_s, u"Password"_s);
        QCOMPARE(responseKey.toHex(), QByteArray("0c868a403bfd7a93a3001ef22ef02e3f"));

        const QByteArray targetInfo = QByteArray::fromHex("02000c0044006f006d00610069006e00"
                                                          "01000c005300650072007600650072000000"
                                                          "0000");
        const QByteArray serverChallenge = QByteArray::fromHex("0123456789abcdef");
        // Fixed here, where a real sign-in would draw it at random, so that the results can be
        // compared.
        const QByteArray clientChallenge(8, '\xaa');
        const NtlmV2Response r = ntlmV2Response(responseKey, serverChallenge, clientChallenge,
                                                QByteArray(8, '\0'), targetInfo);
        QCOMPARE(r.ntProofStr.toHex(), QByteArray("68cd0ab851e51c96aabc927bebef6a1c"));
        QCOMPARE(r.sessionBaseKey.toHex(), QByteArray("8de40ccadbc14a82f15cb0ad0de95ca3"));
        // Of the 24 bytes the first 16 are the computed proof and the last 8 repeat the client
        // challenge.
        QCOMPARE(r.lmResponse.toHex(), QByteArray("86c35097ac9cec102554764a57cccc19aaaaaaaaaaaaaaaa"));
        // The NT response begins with the 16-byte proof checked above, so the comparison starts
        // behind it. The rest is version bytes, the time stamp, the client challenge, four zero
        // bytes, the target information unchanged and four closing zero bytes.
        QCOMPARE(r.ntResponse.mid(16),
                 QByteArray::fromHex("0101000000000000" "0000000000000000" "aaaaaaaaaaaaaaaa" "00000000")
                     + targetInfo + QByteArray(4, '\0'));
        // The example's key exchange: random session key 0x55 x 16.
        QCOMPARE(rc4(r.sessionBaseKey, QByteArray(16, '\x55')).toHex(),
                 QByteArray("c5dad2544fc9799094ce1ce90bc9d03e"));
    }

    void ntowfv2Cases()
    {
        // The reference key for the comparisons below; the user name is put in upper case before
        // hashing, so its spelling must not matter.
        const QByteArray key = ntowfv2(u"User"_s, u"Domain"_s, u"Password"_s);
        QCOMPARE(ntowfv2(u"user"_s, u"Domain"_s, u"Password"_s), key);
        QCOMPARE(ntowfv2(u"USER"_s, u"Domain"_s, u"Password"_s), key);
        // The domain keeps its case.
        QVERIFY(ntowfv2(u"User"_s, u"DOMAIN"_s, u"Password"_s) != key);
        // An empty password keys the HMAC with MD4 of no bytes.
        QCOMPARE(ntowfv2(u"User"_s, u"Domain"_s, QString()),
                 hmacMd5(QByteArray::fromHex("31d6cfe0d16ae931b73c59d7e0c089c0"), utf16le(u"USERDomain"_s)));
    }
};

ZELVO_TEST_APPLESS_MAIN(SmbCryptoTest)

#include "tst_smbcrypto.moc"
} // namespace tst_smbcrypto
