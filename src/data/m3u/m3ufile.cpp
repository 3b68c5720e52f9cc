#include "data/m3u/m3ufile.h"

#include "data/m3u/m3uparser.h"
#include "data/m3u/m3ureaderror.h"

#include <QByteArray>
#include <QFile>
#include <QFileInfo>
#include <QStringDecoder>

namespace zelvo {
namespace {

constexpr qint64 kChunkBytes = 256 * 1024;
constexpr qint64 kProgressStep = 2000;

// Cuts bytes into lines. Line breaks are ASCII, which never occurs inside a
// UTF-8 sequence, so every line can be decoded on its own; a sequence cut
// off at a line end is malformed and becomes U+FFFD as it would in one
// decode of the whole file.
class LineFeeder {
public:
    LineFeeder(M3uParser &parser, const M3uProgress &onProgress)
        : _parser(parser)
        , _onProgress(onProgress)
    {
    }

    void feed(const char *data, qsizetype size)
    {
        qsizetype start = 0;
        if (_skipLf && size > 0) {
            _skipLf = false;
            if (data[0] == '\n')
                start = 1;
        }
        for (qsizetype i = start; i < size; ++i) {
            const char c = data[i];
            if (c != '\n' && c != '\r')
                continue;
            if (_partial.isEmpty()) {
                offer(QByteArrayView(data + start, i - start));
            } else {
                _partial.append(data + start, i - start);
                offer(_partial);
                _partial.clear();
            }
            if (c == '\r') {
                if (i + 1 == size)
                    _skipLf = true; // the "\n" of "\r\n" may begin the next chunk
                else if (data[i + 1] == '\n')
                    ++i;
            }
            start = i + 1;
        }
        _partial.append(data + start, size - start);
    }

    void end()
    {
        if (!_partial.isEmpty())
            offer(_partial);
        _partial.clear();
    }

private:
    void offer(QByteArrayView bytes)
    {
        _parser.addLine(QString(_decoder.decode(bytes)));
        if (_parser.entryCount() >= _nextMark) {
            if (_onProgress)
                _onProgress(_nextMark);
            _nextMark += kProgressStep;
        }
    }

    M3uParser &_parser;
    const M3uProgress &_onProgress;
    // Stateless: a line's bytes never combine with the next line's.
    // ConvertInitialBom: only the parser decides which mark to drop.
    QStringDecoder _decoder{QStringDecoder::Utf8,
                            QStringDecoder::Flag::Stateless | QStringDecoder::Flag::ConvertInitialBom};
    QByteArray _partial;
    bool _skipLf = false;
    qint64 _nextMark = kProgressStep;
};

} // namespace

M3uPlaylist parseM3u(QIODevice &device, const M3uProgress &onProgress)
{
    M3uParser parser;
    LineFeeder feeder(parser, onProgress);
    QByteArray chunk(kChunkBytes, Qt::Uninitialized);
    for (;;) {
        const qint64 got = device.read(chunk.data(), kChunkBytes);
        if (got < 0)
            throw M3uReadError("cannot read the playlist: " + device.errorString().toStdString());
        if (got == 0)
            break;
        feeder.feed(chunk.constData(), got);
    }
    feeder.end();
    return parser.finish();
}

M3uPlaylist parseM3uFile(const QString &path, const M3uProgress &onProgress)
{
    QFile file(path);
    const std::string name = QFileInfo(path).fileName().toStdString();
    if (!file.open(QIODevice::ReadOnly))
        throw M3uReadError("cannot open " + name + ": " + file.errorString().toStdString());
    try {
        return parseM3u(file, onProgress);
    } catch (const M3uReadError &) {
        throw M3uReadError("cannot read " + name + ": " + file.errorString().toStdString());
    }
}

} // namespace zelvo
