#pragma once

#include <QByteArray>
#include <QString>
#include <QStringDecoder>

namespace zelvo {

// Decodes a body that arrives in pieces as UTF-8, malformed sequences
// replaced by U+FFFD (never an error), with the same result as decoding the
// whole body at once: a sequence cut by a piece boundary waits for the next
// piece. An initial byte-order mark is kept as U+FEFF.
class Utf8Chunks {
public:
    Utf8Chunks();

    // The text of the complete sequences so far.
    QString decode(const QByteArray &piece);
    // The rest: a sequence left unfinished at the end becomes U+FFFD.
    QString finish();

    // The whole body at once.
    static QString decodeAll(const QByteArray &body);

private:
    QString run(const QByteArray &bytes);

    QStringDecoder _decoder;
    QByteArray _carry;
};

} // namespace zelvo
