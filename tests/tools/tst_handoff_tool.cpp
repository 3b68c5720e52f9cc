// zelvo-tool handoff-seal and handoff-open against PyNaCl: what the tool
// seals opens there, what PyNaCl seals the tool opens, and the exact
// outputs and exit codes of failures and bad keys.
#include "support/testmain.h"

#include <QProcess>
#include <QTest>

// Its own namespace: the files of a test folder compile together.
namespace tst_handoff_tool {

namespace {

// A key pair PyNaCl and the tool agree on (the NaCl paper's Bob).
const QByteArray kSecretHex = "5dafade0eaed6963904de9d7bc9a6208e7f665b912b9747ce6c2049c571ebee6";
// Sealing is given this public half and opening the secret half, each as 64 hex digits for 32
// bytes.
const QByteArray kPublicHex = "de9edb7d7b7dc1b4d35b61c2ece435373f8343c85b78674dadfc7e146f882b4f";

// What one finished process left behind. An exitCode of -1 means that it crashed or was killed, so
// it matches no expected code.
struct Run {
    int exitCode = -1;
    QByteArray out;
    QByteArray err;
};

Run run(const QString &program, const QStringList &args, const QByteArray &input)
{
    QProcess process;
    process.start(program, args);
    process.write(input);
    // Closing the channel gives the child its end of input. Without it a program that reads
    // everything first would wait until the timeout kills it.
    process.closeWriteChannel();
    if (!process.waitForFinished(30000)) {
        process.kill();
        process.waitForFinished(5000);
    }
    return {process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1, process.readAllStandardOutput(),
            process.readAllStandardError()};
}

// The key is an argument and the payload goes through standard input, so the input can hold
// arbitrary bytes and line ends.
Run tool(const char *command, const QByteArray &key, const QByteArray &input)
{
    return run(QStringLiteral(ZELVO_TOOL_PATH), {QString::fromLatin1(command), QString::fromLatin1(key)}, input);
}

// Takes the same command, key and input as tool, so that either side can open what the other
// sealed. The script path comes first because Python is the program being started.
Run python(const char *command, const QByteArray &key, const QByteArray &input)
{
    return run(QStringLiteral("/usr/bin/python3"),
               {QStringLiteral(ZELVO_NACLPEER_SCRIPT), QString::fromLatin1(command), QString::fromLatin1(key)}, input);
}

} // namespace

// Each case starts real processes and compares bytes. The round trips cross over between the tool
// and the Python script, so an error made the same way in sealing and opening by the tool cannot
// cancel itself out. Failures come in two kinds: an envelope that cannot be opened gives an error
// line on standard output and code 1, a malformed key gives a message on standard error and code
// 2.
class HandoffToolTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // One trailing LF or CRLF is not sealed; anything before it is.
    void sealOpensInPyNaCl_data()
    {
        QTest::addColumn<QByteArray>("input");
        QTest::addColumn<QByteArray>("sealed");
        QTest::newRow("LF") << QByteArray("{\"v\":1}\n") << QByteArray("{\"v\":1}");
        QTest::newRow("CRLF") << QByteArray("{\"v\":1}\r\n") << QByteArray("{\"v\":1}");
        // Only one line end is dropped: the three bytes a, LF, LF are sealed as a, LF.
        QTest::newRow("two LF") << QByteArray("a\n\n") << QByteArray("a\n");
        QTest::newRow("none") << QByteArray("caf\xc3\xa9") << QByteArray("caf\xc3\xa9");
        // An empty payload is not refused. It still gives a one-line envelope, which opens to
        // nothing.
        QTest::newRow("empty") << QByteArray() << QByteArray();
    }

    void sealOpensInPyNaCl()
    {
        QFETCH(QByteArray, input);
        QFETCH(QByteArray, sealed);
        const Run seal = tool("handoff-seal", kPublicHex, input);
        QCOMPARE(seal.exitCode, 0);
        QVERIFY(seal.out.endsWith('\n'));
        // Together with the check above, this means the envelope is a single line whose only LF is
        // the last byte.
        QCOMPARE(seal.out.count('\n'), 1);
        const Run opened = python("open", kSecretHex, seal.out);
        QCOMPARE(opened.exitCode, 0);
        QCOMPARE(opened.out, sealed);
    }

    void openWhatPyNaClSealed()
    {
        const Run sealed = python("seal", kPublicHex, "{\"accounts\":[]}");
        QCOMPARE(sealed.exitCode, 0);
        // White space around the envelope is not part of it.
        const Run opened = tool("handoff-open", kSecretHex, "  \n" + sealed.out + "\r\n\t");
        QCOMPARE(opened.exitCode, 0);
        // The tool adds an LF after the payload, which was sealed without one.
        QCOMPARE(opened.out, QByteArray("{\"accounts\":[]}\n"));
        // Upper-case hex names the same key.
        QCOMPARE(tool("handoff-open", kSecretHex.toUpper(), sealed.out).out, opened.out);
    }

    void openFailures_data()
    {
        QTest::addColumn<QByteArray>("envelope");
        QTest::addColumn<QByteArray>("out");
        // The plus sign belongs to plain base64 but not to the URL-safe alphabet.
        QTest::newRow("not a blob") << QByteArray("a+b") << QByteArray("error\tnot a blob\n");
        // 262145 is 256 * 1024 + 1. The letter A is valid in the alphabet, so the size is what
        // gets reported.
        QTest::newRow("too big") << QByteArray(262145, 'A') << QByteArray("error\ttoo big\n");
        QTest::newRow("unknown format") << QByteArray("eyJ2IjoyfQ") << QByteArray("error\tunknown format\n"); // {"v":2}
        // The version is accepted here, so the check gets as far as the other fields and finds
        // them incomplete.
        QTest::newRow("bad fields") << QByteArray("eyJ2IjoxLCJhbGciOiJuYWNsLWJveCJ9") // {"v":1,"alg":"nacl-box"}
                                    << QByteArray("error\tbad fields\n");
        // A well-formed envelope made for a different public key, so it fails only at decryption.
        // Authenticated decryption cannot tell a changed message from a wrong key, hence the one
        // message for both.
        const Run other = python("seal", "8520f0098930a754748b7ddcb43ef75a0dbf3a0d26381af4eba4a98eaa9b4e6a", "x");
        QTest::newRow("for another key") << other.out << QByteArray("error\tforged or not for this key\n");
    }

    void openFailures()
    {
        QFETCH(QByteArray, envelope);
        QFETCH(QByteArray, out);
        const Run opened = tool("handoff-open", kSecretHex, envelope);
        QCOMPARE(opened.out, out);
        QCOMPARE(opened.exitCode, 1);
    }

    void badKeys_data()
    {
        QTest::addColumn<QByteArray>("command");
        QTest::addColumn<QByteArray>("key");
        // One digit short of 64. The next row has the right length but no hex digits, and the 66
        // digits after it are one whole byte too many.
        QTest::newRow("seal, 63 digits") << QByteArray("handoff-seal") << kPublicHex.left(63);
        QTest::newRow("seal, not hex") << QByteArray("handoff-seal") << QByteArray(64, 'g');
        QTest::newRow("open, 66 digits") << QByteArray("handoff-open") << kSecretHex + "00";
        // The empty string is still passed as an argument, so this is an empty key and not a
        // missing one.
        QTest::newRow("open, empty") << QByteArray("handoff-open") << QByteArray();
    }

    void badKeys()
    {
        QFETCH(QByteArray, command);
        QFETCH(QByteArray, key);
        // The payload is no envelope, but the open rows still expect code 2, so the key error
        // takes precedence.
        const Run result = tool(command.constData(), key, "payload");
        QCOMPARE(result.exitCode, 2);
        QVERIFY(result.out.isEmpty());
        QVERIFY(!result.err.isEmpty());
    }
};

ZELVO_TEST_APPLESS_MAIN(HandoffToolTest)

#include "tst_handoff_tool.moc"
} // namespace tst_handoff_tool
