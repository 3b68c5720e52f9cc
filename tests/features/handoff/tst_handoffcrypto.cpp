// The handoff envelope: the NaCl paper's box vector byte for byte through
// sealHandoff, PyNaCl sealing and opening against our code, and every
// refusal of open() in its order.
#include "core/argumenterror.h"
#include "data/jsonfile.h"
#include "features/handoff/handoffcrypto.h"
#include "support/testmain.h"

#include <QCborMap>
#include <QProcess>
#include <QTest>

// Its own namespace: the files of a test folder compile together.
namespace tst_handoffcrypto {

using namespace zelvo;

namespace {

// The box test of the NaCl paper (also libsodium's own): Alice seals to Bob.
const QByteArray kAliceSecret = QByteArray::fromHex("7707424a079a42c75475c4f8a03391df5bd0a774af47a81c34a6d18b90bf13eb");
// The receiver's key in the vector and in the refusal table. naclVector() derives the public key
// from it and compares that with kBobPublic.
const QByteArray kBobSecret = QByteArray::fromHex("5dafade0eaed6963904de9d7bc9a6208e7f665b912b9747ce6c2049c571ebee6");
const QByteArray kBobPublic = QByteArray::fromHex("de9edb7d7b7dc1b4d35b61c2ece435373f8343c85b78674dadfc7e146f882b4f");
// 24 bytes, the nonce size of a NaCl box; 23 and 25 are both refused further down.
const QByteArray kNonce = QByteArray::fromHex("69696ee955b62b73cd62bda875fc73d68219e0036b7a0b37");
const QByteArray kMessage = QByteArray::fromHex(
    "be075fc53c81f2d5cf141316ebeb0c7b5228c52a4c62cbd44b66849b64244ffce5ecbaaf33bd751a1ac728d45e6c61296cdc3c01233561f41db66cce314adb310e"
    "3be8250c46f06dceea3a7fa1348057e2f6556ad6b1318a024a838f21af1fde048977eb48f59ffd4924ca1c60902e52f0a089bc76897040e082f937763848645e0705");
// authenticator, then the cipher text
const QByteArray kBox = QByteArray::fromHex(
    "f3ffc7703f9400e52a7dfb4b3d3305d9"
    "8e993b9f48681273c29650ba32fc76ce48332ea7164d96a4476fb8c531a1186ac0dfc17c98dce87b4da7f011ec48c97271d2c20f"
    "9b928fe2270d6fb863d51738b48eeee314a7cc8ab932164548e526ae90224368517acfeabd6bb3732bc0e9da99832b61ca01b6de"
    "56244a9e88d5f9b37973f622a43d14a6599b1f654cb45a74e355a5");

QString peerScript()
{
    // The script's path comes in as a macro from the build. It has to expand to a string literal,
    // because QStringLiteral takes nothing else.
    return QStringLiteral(ZELVO_NACLPEER_SCRIPT);
}

struct PeerRun {
    // Stays -1 unless the process ended by itself, so a crash cannot be mistaken for the script's
    // 0 or 1.
    int exitCode = -1;
    QByteArray out;
};

// Runs the Python side once. The command is "seal" with a public key or "open" with a secret key;
// the key goes in as a hex argument, while the data goes through standard input and output as raw
// bytes.
PeerRun peer(const QString &command, const QByteArray &keyHex, const QByteArray &input)
{
    QProcess python;
    python.start(QStringLiteral("/usr/bin/python3"), {peerScript(), command, QString::fromLatin1(keyHex)});
    python.write(input);
    // Closing the channel sends end of file once the buffered input is written. A script that
    // reads its input to the end would otherwise hang until the timeout.
    python.closeWriteChannel();
    if (!python.waitForFinished(30000)) {
        python.kill();
        // Waits for the killed process to be gone before the QProcess object is destroyed and its
        // exit status is read.
        python.waitForFinished(5000);
    }
    return {python.exitStatus() == QProcess::NormalExit ? python.exitCode() : -1, python.readAllStandardOutput()};
}

// The envelope's JSON object.
QCborMap fieldsOf(const QString &envelope)
{
    // The decoded result is used without a check, so this is only for envelopes that are known to
    // be well formed, such as those from sealHandoff.
    return JsonFile::decode(b64uDecode(envelope))->toMap();
}

QString envelopeOf(const QCborMap &fields)
{
    // The reverse of fieldsOf(). The refusal rows take an envelope apart, change one field and
    // rebuild it, so that field alone is the reason for the refusal.
    return b64uEncode(JsonFile::encode(fields));
}

QString errorOf(const HandoffKeyPair &pair, const QString &envelope)
{
    // Gives success and refusal as one text that a table can compare. Only HandoffCryptoException
    // is caught, so a B64uFormatError that escaped from open() would fail the test instead of
    // passing as a refusal.
    try {
        pair.open(envelope);
        return QStringLiteral("opened");
    } catch (const HandoffCryptoException &e) {
        return e.message();
    }
}

// A random source that hands out the given bytes in order and counts.
struct ScriptedRandom {
    QByteArray bytes;
    // Counts the bytes asked for, not the bytes that were available.
    qsizetype drawn = 0;
    void operator()(unsigned char *buffer, size_t size)
    {
        // Past the end of the script the buffer is filled with zeros and the count still grows. An
        // unexpected extra draw thus shows up in the total and reads nothing out of range.
        for (size_t i = 0; i < size; ++i)
            buffer[i] = drawn + qsizetype(i) < bytes.size() ? uchar(bytes.at(drawn + qsizetype(i))) : 0;
        drawn += qsizetype(size);
    }
};

} // namespace

class HandoffCryptoTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // The random source is shared by the whole process. Left in place, a scripted one would feed
    // fixed bytes to later tests, and twoSealsDifferAndOpen() needs fresh ones.
    void cleanup() { setHandoffRandomForTest({}); }

    // With Alice's key as the ephemeral one and the paper's nonce, "c" is the
    // paper's box, and Bob's pair opens it; the public key is the base
    // multiple of the secret itself.
    void naclVector()
    {
        // The source is held by a shared pointer so that the test sees the count even if the
        // installed function is a copy of the lambda.
        auto random = std::make_shared<ScriptedRandom>();
        // The order matters: sealHandoff draws the 32 byte ephemeral secret first and the nonce
        // second. Drawn the other way round, neither "epk" nor "c" would match.
        random->bytes = kAliceSecret + kNonce;
        setHandoffRandomForTest([random](unsigned char *buffer, size_t size) { (*random)(buffer, size); });
        const QString envelope = sealHandoff(kMessage, kBobPublic);
        // 32 bytes of secret key and 24 bytes of nonce, and not one byte more.
        QCOMPARE(random->drawn, 56);
        const QCborMap fields = fieldsOf(envelope);
        // The keys are compared in the order they were written, which is not alphabetical.
        QCOMPARE(fields.keys(), (QList<QCborValue>{"v", "alg", "epk", "n", "c"}));
        QCOMPARE(fields.value(QLatin1String("v")).toInteger(), 1);
        QCOMPARE(fields.value(QLatin1String("alg")).toString(), QStringLiteral("nacl-box"));
        QCOMPARE(b64uDecode(fields.value(QLatin1String("epk")).toString()),
                 QByteArray::fromHex("8520f0098930a754748b7ddcb43ef75a0dbf3a0d26381af4eba4a98eaa9b4e6a"));
        QCOMPARE(b64uDecode(fields.value(QLatin1String("n")).toString()), kNonce);
        // Compared as hex so that a mismatch prints readably.
        QCOMPARE(b64uDecode(fields.value(QLatin1String("c")).toString()).toHex(), kBox.toHex());

        const HandoffKeyPair bob = HandoffKeyPair::fromSecretKey(kBobSecret);
        QCOMPARE(bob.publicKey(), kBobPublic);
        // 32 bytes are 256 bits, which need 43 characters of 6 bits when no padding is written.
        QCOMPARE(bob.publicB64u().size(), 43);
        QCOMPARE(bob.open(envelope), kMessage);
    }

    // PyNaCl seals in our framing and we open; we seal and PyNaCl opens.
    void pynaclBothWays()
    {
        const HandoffKeyPair pair = HandoffKeyPair::generate();
        // The two bytes above 0x7f show that the payload passes through as bytes, with no text
        // conversion on either side.
        const QByteArray payload = "{\"v\":1,\"sid\":\"caf\xc3\xa9\"}";
        const PeerRun sealed = peer(QStringLiteral("seal"), pair.publicKey().toHex(), payload);
        QCOMPARE(sealed.exitCode, 0);
        QCOMPARE(pair.open(QString::fromLatin1(sealed.out)), payload);

        const QByteArray secret = QByteArray::fromHex("0f11842317358bb9c675b99302314276cfd986e37240d1b1c1a83aa72cbbb6ce");
        // Python needs the secret key itself to open, so this direction uses a pair built from a
        // known secret instead of a generated one.
        const HandoffKeyPair known = HandoffKeyPair::fromSecretKey(secret);
        const PeerRun opened = peer(QStringLiteral("open"), secret.toHex(), sealHandoff(payload, known.publicKey()).toLatin1());
        QCOMPARE(opened.exitCode, 0);
        QCOMPARE(opened.out, payload);
        // Sealed to another key: PyNaCl does not open it either.
        QCOMPARE(peer(QStringLiteral("open"), secret.toHex(), sealHandoff(payload, pair.publicKey()).toLatin1()).exitCode, 1);
    }

    void twoSealsDifferAndOpen()
    {
        const HandoffKeyPair pair = HandoffKeyPair::generate();
        const QString first = sealHandoff("same", pair.publicKey());
        const QString second = sealHandoff("same", pair.publicKey());
        QVERIFY(first != second);
        // Comparing the fields separately shows that both the ephemeral key and the nonce are new
        // for each seal; a change in just one would already make the envelopes differ.
        QVERIFY(fieldsOf(first).value(QLatin1String("epk")) != fieldsOf(second).value(QLatin1String("epk")));
        QVERIFY(fieldsOf(first).value(QLatin1String("n")) != fieldsOf(second).value(QLatin1String("n")));
        QCOMPARE(pair.open(first), QByteArray("same"));
        QCOMPARE(pair.open(second), QByteArray("same"));
    }

    void refusals_data()
    {
        QTest::addColumn<QString>("envelope");
        QTest::addColumn<QString>("message");
        const HandoffKeyPair pair = HandoffKeyPair::fromSecretKey(kBobSecret);
        const QString good = sealHandoff("payload", pair.publicKey());
        const QCborMap fields = fieldsOf(good);
        // Starts from a copy of the good fields each time, so changes do not pile up from row to
        // row.
        const auto with = [&](const char *key, const QCborValue &value) {
            QCborMap changed = fields;
            changed.insert(QLatin1String(key), value);
            return envelopeOf(changed);
        };
        const auto without = [&](const char *key) {
            QCborMap changed = fields;
            changed.remove(QLatin1String(key));
            return envelopeOf(changed);
        };
        const auto ofBytes = [](int n) { return b64uEncode(QByteArray(n, 'x')); };
        QByteArray box = b64uDecode(fields.value(QLatin1String("c")).toString());
        // The first 16 bytes are the authenticator, so index 20 is the fifth byte of the cipher
        // text. One flipped bit there leaves all sizes right and only the authentication can fail.
        box[20] = char(box.at(20) ^ 1);

        QTest::newRow("standard base64 +") << QString(good).insert(8, u'+') << "not a blob";
        QTest::newRow("standard base64 /") << QString(good).insert(8, u'/') << "not a blob";
        QTest::newRow("length 1 mod 4") << b64uEncode("{\"v\":1}") + QStringLiteral("AAAAA") << "not a blob";
        QTest::newRow("three =") << good + QStringLiteral("===") << "not a blob";
        // The base64url itself is valid; the decoded byte 0xff is what can never occur in UTF-8.
        QTest::newRow("not UTF-8") << b64uEncode("{\"v\":\"\xff\"}") << "not a blob";
        QTest::newRow("not JSON") << b64uEncode("v=1") << "not a blob";
        // Valid JSON gets past the first stage, so an array is refused for its format and no
        // longer as "not a blob".
        QTest::newRow("an array") << b64uEncode("[1]") << "unknown format";
        QTest::newRow("v 2") << with("v", 2) << "unknown format";
        // The version must be a number; the text "1" is not converted.
        QTest::newRow("v as text") << with("v", QStringLiteral("1")) << "unknown format";
        QTest::newRow("other alg") << with("alg", QStringLiteral("nacl-secretbox")) << "unknown format";
        // A missing field, a wrong type and bad base64url inside a field share one message. Sizes
        // are looked at only after all of these pass.
        QTest::newRow("no epk") << without("epk") << "bad fields";
        QTest::newRow("n a number") << with("n", 24) << "bad fields";
        QTest::newRow("c not base64url") << with("c", QStringLiteral("ab+c")) << "bad fields";
        QTest::newRow("epk of 31") << with("epk", ofBytes(31)) << "bad sizes";
        QTest::newRow("n of 23") << with("n", ofBytes(23)) << "bad sizes";
        QTest::newRow("n of 25") << with("n", ofBytes(25)) << "bad sizes";
        // One byte less than the authenticator alone. Exactly 16 bytes are allowed, as
        // emptyPayload() shows.
        QTest::newRow("c of 15") << with("c", ofBytes(15)) << "bad sizes";
        QTest::newRow("a flipped byte of c") << with("c", b64uEncode(box)) << "forged or not for this key";
        // The box is intact but made for another key. Authentication cannot tell this from a
        // changed box, so both give the same message.
        QTest::newRow("for another key")
            << sealHandoff("payload", HandoffKeyPair::generate().publicKey()) << "forged or not for this key";
        // Up to two "=" at the end are dropped before decoding, while the row with three is
        // refused.
        QTest::newRow("padded with ==") << good + QStringLiteral("==") << "opened";
    }

    void refusals()
    {
        QFETCH(QString, envelope);
        QFETCH(QString, message);
        // The pair is built again from the same secret the table was sealed for, since the table's
        // own pair is gone by now.
        QCOMPARE(errorOf(HandoffKeyPair::fromSecretKey(kBobSecret), envelope), message);
    }

    // A "c" of exactly the authenticator opens to an empty payload.
    void emptyPayload()
    {
        const HandoffKeyPair pair = HandoffKeyPair::generate();
        const QString envelope = sealHandoff(QByteArray(), pair.publicKey());
        QCOMPARE(b64uDecode(fieldsOf(envelope).value(QLatin1String("c")).toString()).size(), 16);
        // QByteArray treats null and empty as equal, so this checks the length and not which of
        // the two comes back.
        QCOMPARE(pair.open(envelope), QByteArray());
    }

    // 262144 characters are read (here a real envelope, padded inside its
    // JSON to the limit); one more is refused before anything is decoded.
    void sizeLimit()
    {
        const HandoffKeyPair pair = HandoffKeyPair::generate();
        // Large enough for a realistic envelope, yet its JSON stays below 196608 bytes: the 100016
        // byte box takes 133355 characters. The number of blanks added below is therefore
        // positive.
        const QByteArray plain(100000, 'p');
        QByteArray json = b64uDecode(sealHandoff(plain, pair.publicKey()));
        // 196608 bytes are exactly 262144 base64 characters.
        json.insert(json.size() - 1, QByteArray(196608 - json.size(), ' '));
        // The blanks went in just before the closing brace, where JSON ignores them, so the fields
        // are unchanged. Every 3 bytes give 4 characters: 196608 / 3 * 4 = 262144.
        const QString atLimit = b64uEncode(json);
        QCOMPARE(atLimit.size(), 262144);
        QCOMPARE(pair.open(atLimit), plain);
        // One character too many is refused for its size. At the limit the same run of "A" is
        // decoded, gives only zero bytes and fails as JSON instead.
        QCOMPARE(errorOf(pair, QString(262145, u'A')), QStringLiteral("too big"));
        QCOMPARE(errorOf(pair, QString(262144, u'A')), QStringLiteral("not a blob"));
    }

    // The key is checked before the random source is touched.
    void shortKeyDrawsNothing()
    {
        auto random = std::make_shared<ScriptedRandom>();
        setHandoffRandomForTest([random](unsigned char *buffer, size_t size) { (*random)(buffer, size); });
        try {
            sealHandoff("x", QByteArray(31, 'k'));
            QFAIL("sealed to a 31-byte key");
        } catch (const ArgumentError &e) {
            QCOMPARE(e.name(), QStringLiteral("devicePub"));
            QCOMPARE(e.message(), QStringLiteral("not 32 bytes"));
            // The error carries the length of the key, not its bytes.
            QCOMPARE(e.value(), QStringLiteral("31"));
        }
        // The scripted source is empty but would still count a request, so 0 proves that nothing
        // was asked of it.
        QCOMPARE(random->drawn, 0);
    }

    void base64url_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("hexOrError");
        QTest::newRow("empty") << "" << "";
        // The characters stand for 63, 62 and 60, or 111111 111110 111100 in bits. The first 16
        // bits are ff ef and the last two are left over.
        QTest::newRow("two bytes") << "_-8" << "ffef";
        QTest::newRow("padded") << "_-8=" << "ffef";
        QTest::newRow("one byte, two =") << "AA==" << "00";
        // A single character left after the groups of four carries 6 bits, too few for a byte. In
        // the next row the same remainder appears only once the padding is removed.
        QTest::newRow("remainder 1") << "AAAAA" << "error";
        QTest::newRow("remainder 1 padded") << "A==" << "error";
        QTest::newRow("= inside") << "AA=A" << "error";
        // Blanks are refused, not skipped, unlike in many lenient decoders.
        QTest::newRow("blank") << "AA A" << "error";
        QTest::newRow("plus") << "+w" << "error";
    }

    void base64url()
    {
        QFETCH(QString, text);
        QFETCH(QString, hexOrError);
        QString got;
        try {
            got = QString::fromLatin1(b64uDecode(text).toHex());
        } catch (const B64uFormatError &e) {
            QCOMPARE(QByteArray(e.what()), QByteArray("not base64url"));
            got = QStringLiteral("error");
        }
        QCOMPARE(got, hexOrError);
        // The way back holds only for valid input. The encoder writes no padding, so "_-8=" has to
        // be compared as "_-8".
        if (hexOrError != QLatin1String("error"))
            QCOMPARE(b64uEncode(QByteArray::fromHex(hexOrError.toLatin1())), QString(text).remove(u'='));
    }

    void textForm()
    {
        QCOMPARE(HandoffCryptoException(QStringLiteral("bad sizes")).toString(),
                 QStringLiteral("HandoffCryptoException(bad sizes)"));
    }
};

ZELVO_TEST_GUILESS_MAIN(HandoffCryptoTest)

#include "tst_handoffcrypto.moc"
} // namespace tst_handoffcrypto
