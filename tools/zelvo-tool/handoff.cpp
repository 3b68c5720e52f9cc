/*
 * Seals standard input to a public key, or opens a sealed envelope with a secret key, as two
 * subcommands. Both check the hex key before reading any input, read the input to its end, and
 * write the result with a newline added. Bad arguments exit with 2; a failed write or a reported
 * crypto error exits with 1.
 */
#include "tools/zelvo-tool/handoff.h"

#include "features/handoff/handoffcrypto.h"

#include <QByteArray>
#include <QRegularExpression>

#include <cstdio>

namespace zelvo::tool {

namespace {

QByteArray readStandardInput()
{
    QByteArray all;
    char buffer[1 << 16];
    size_t got;
    while ((got = std::fread(buffer, 1, sizeof buffer, stdin)) > 0)
        all.append(buffer, qsizetype(got));
    return all;
}

// 64 hex digits as 32 bytes; none otherwise.
std::optional<QByteArray> keyOf(const QString &hex)
{
    // The check has to come first because QByteArray::fromHex skips characters that aren't hex
    // digits instead of failing. \z, unlike $, also rejects a trailing newline.
    static const QRegularExpression form(QStringLiteral("\\A[0-9A-Fa-f]{64}\\z"));
    if (!form.match(hex).hasMatch())
        return std::nullopt;
    return QByteArray::fromHex(hex.toLatin1());
}

bool writeOut(const QByteArray &bytes)
{
    return std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stdout) == size_t(bytes.size())
           && std::fflush(stdout) == 0;
}

} // namespace

int runHandoffSeal(const QStringList &args)
{
    if (args.size() != 1) {
        std::fprintf(stderr, "usage: zelvo-tool handoff-seal PUBLIC_KEY_HEX < payload\n");
        return 2;
    }
    const std::optional<QByteArray> key = keyOf(args.at(0));
    if (!key) {
        std::fprintf(stderr, "zelvo-tool handoff-seal: the public key must be 64 hex digits\n");
        return 2;
    }
    QByteArray plain = readStandardInput();
    // CRLF is tested first, or its CR would stay in the payload. Only one line ending goes:
    // "a\n\n" is sealed as "a\n".
    if (plain.endsWith("\r\n"))
        plain.chop(2);
    else if (plain.endsWith('\n'))
        plain.chop(1);
    try {
        const QString envelope = sealHandoff(plain, *key);
        if (!writeOut(envelope.toLatin1() + '\n'))
            return 1;
    } catch (const std::exception &e) {
        std::fprintf(stderr, "zelvo-tool handoff-seal: %s\n", e.what());
        return 1;
    }
    return 0;
}

int runHandoffOpen(const QStringList &args)
{
    if (args.size() != 1) {
        std::fprintf(stderr, "usage: zelvo-tool handoff-open SECRET_KEY_HEX < envelope\n");
        return 2;
    }
    const std::optional<QByteArray> key = keyOf(args.at(0));
    if (!key) {
        std::fprintf(stderr, "zelvo-tool handoff-open: the secret key must be 64 hex digits\n");
        return 2;
    }
    // Trimming drops the newline that handoff-seal puts after the envelope.
    const QString envelope = QString::fromUtf8(readStandardInput()).trimmed();
    try {
        const QByteArray plain = HandoffKeyPair::fromSecretKey(*key).open(envelope);
        return writeOut(plain + '\n') ? 0 : 1;
    } catch (const HandoffCryptoException &e) {
        // The error line goes to standard output, where the payload would be; the exit code tells
        // the two apart.
        writeOut("error\t" + e.message().toUtf8() + '\n');
        return 1;
    }
}

} // namespace zelvo::tool
