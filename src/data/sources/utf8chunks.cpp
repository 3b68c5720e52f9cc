#include "data/sources/utf8chunks.h"

namespace zelvo {

namespace {

// Bytes a sequence takes by its first byte; 1 for anything that cannot
// start a longer one.
int sequenceLength(uchar lead)
{
    if (lead >= 0xC2 && lead <= 0xDF)
        return 2;
    if (lead >= 0xE0 && lead <= 0xEF)
        return 3;
    if (lead >= 0xF0 && lead <= 0xF4)
        return 4;
    return 1;
}

// Where the last, unfinished sequence of the bytes begins, or their size.
qsizetype completeUpTo(const QByteArray &bytes)
{
    const qsizetype size = bytes.size();
    for (qsizetype i = size - 1; i >= 0 && i >= size - 4; --i) {
        const uchar byte = uchar(bytes.at(i));
        if ((byte & 0xC0) == 0x80)
            continue; // a continuation byte: look further back
        return i + sequenceLength(byte) > size ? i : size;
    }
    return size;
}

} // namespace

// Stateless: Qt's stateful UTF-8 decoder drops the byte that follows a
// sequence it had to cut, so unfinished sequences are carried here instead.
Utf8Chunks::Utf8Chunks()
    : _decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless | QStringDecoder::Flag::ConvertInitialBom)
{
}

QString Utf8Chunks::run(const QByteArray &bytes)
{
    _decoder.resetState();
    return _decoder.decode(bytes);
}

QString Utf8Chunks::decode(const QByteArray &piece)
{
    QByteArray bytes = _carry.isEmpty() ? piece : _carry + piece;
    const qsizetype cut = completeUpTo(bytes);
    _carry = bytes.mid(cut);
    bytes.truncate(cut);
    return run(bytes);
}

QString Utf8Chunks::finish()
{
    const QByteArray rest = std::exchange(_carry, {});
    return run(rest);
}

QString Utf8Chunks::decodeAll(const QByteArray &body)
{
    Utf8Chunks chunks;
    return chunks.run(body);
}

} // namespace zelvo
