#include "data/m3u/m3ufile.h"

#include "data/m3u/m3uparser.h"
#include "data/m3u/m3ureaderror.h"

#include <QByteArray>
#include <QFile>
#include <QFileInfo>
#include <QStringDecoder>
#include <QThread>
#include <algorithm>
#include <exception>
#include <optional>
#include <thread>
#include <vector>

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
        // One buffer for every line: UTF-8 never needs more UTF-16 units
        // than it has bytes.
        _line.resize(bytes.size());
        QChar *const end = _decoder.appendToBuffer(_line.data(), bytes);
        _line.truncate(end - _line.constData());
        _parser.addLine(_line);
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
    QString _line;
    bool _skipLf = false;
    qint64 _nextMark = kProgressStep;
};

// Reads to the end, or limit bytes when it is not negative.
void readLines(QIODevice &device, M3uParser &parser, const M3uProgress &onProgress, qint64 limit = -1)
{
    LineFeeder feeder(parser, onProgress);
    QByteArray chunk(kChunkBytes, Qt::Uninitialized);
    for (;;) {
        const qint64 want = limit < 0 ? kChunkBytes : std::min(kChunkBytes, limit);
        if (want == 0)
            break;
        const qint64 got = device.read(chunk.data(), want);
        if (limit > 0 && got > 0)
            limit -= got;
        if (got < 0)
            throw M3uReadError("cannot read the playlist: " + device.errorString().toStdString());
        if (got == 0)
            break;
        feeder.feed(chunk.constData(), got);
    }
    feeder.end();
}

template <typename Fn>
auto readFile(const QString &path, Fn read)
{
    QFile file(path);
    const std::string name = QFileInfo(path).fileName().toStdString();
    if (!file.open(QIODevice::ReadOnly))
        throw M3uReadError("cannot open " + name + ": " + file.errorString().toStdString());
    try {
        return read(file);
    } catch (const M3uReadError &) {
        throw M3uReadError("cannot read " + name + ": " + file.errorString().toStdString());
    }
}

constexpr qint64 kCutWindow = 1024 * 1024;

bool isAsciiLetter(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

bool isSchemeLine(QByteArrayView line)
{
    if (line.isEmpty() || !isAsciiLetter(line[0]))
        return false;
    qsizetype i = 1;
    while (i < line.size()
           && (isAsciiLetter(line[i]) || (line[i] >= '0' && line[i] <= '9') || line[i] == '+' || line[i] == '.'
               || line[i] == '-'))
        ++i;
    return line.sliced(i).startsWith("://");
}

// A place near the middle of a large playlist where a second parser can
// start as if the file began there: right after a link line (which leaves
// no directive pending) and before an #EXTINF line. -1 when the window
// after the middle has none.
qint64 findCut(QFile &file)
{
    const qint64 middle = file.size() / 2;
    if (!file.seek(middle))
        return -1;
    const QByteArray window = file.read(kCutWindow);
    qsizetype at = window.indexOf('\n');
    while (at >= 0 && at + 8 < window.size()) {
        const qsizetype next = window.indexOf('\n', at + 1);
        if (next < 0)
            break;
        QByteArrayView line(window.constData() + at + 1, next - at - 1);
        if (line.endsWith('\r'))
            line.chop(1);
        const QByteArrayView after(window.constData() + next + 1, window.size() - next - 1);
        // A lone "\r" ends a line too: the link must be the whole line.
        if (isSchemeLine(line) && !line.contains('\r') && after.size() >= 8 && after.startsWith('#')
            && QByteArrayView(after.data() + 1, 7).compare("EXTINF:", Qt::CaseInsensitive) == 0)
            return middle + next + 1;
        at = next;
    }
    return -1;
}

// Two parsers, one per half, when the file is large and a second core is
// there; the second half's batches and progress marks follow the first's.
std::optional<M3uStreamed> parseHalves(QFile &file, const M3uProgress &onProgress,
                                       const std::function<void(M3uBatch &&)> &onBatch, qint64 splitFrom)
{
    if (file.size() < splitFrom || QThread::idealThreadCount() < 2)
        return std::nullopt;
    const qint64 cut = findCut(file);
    if (cut < 0 || !file.seek(0))
        return std::nullopt;
    QFile second(file.fileName());
    if (!second.open(QIODevice::ReadOnly) || !second.seek(cut))
        return std::nullopt;

    std::vector<M3uBatch> later;
    M3uParser tail([&later](M3uBatch &&batch) { later.push_back(std::move(batch)); });
    std::exception_ptr tailError;
    std::thread worker([&] {
        try {
            readLines(second, tail, {});
            tail.flush();
        } catch (...) {
            tailError = std::current_exception();
        }
    });
    M3uParser head(onBatch);
    std::exception_ptr headError;
    try {
        readLines(file, head, onProgress, cut);
        head.flush();
    } catch (...) {
        headError = std::current_exception();
    }
    worker.join();
    if (headError)
        std::rethrow_exception(headError);
    if (tailError)
        std::rethrow_exception(tailError);

    const qint64 headCount = head.entryCount();
    const qint64 total = headCount + tail.entryCount();
    if (onProgress) {
        for (qint64 mark = (headCount / kProgressStep + 1) * kProgressStep; mark <= total; mark += kProgressStep)
            onProgress(mark);
    }
    for (M3uBatch &batch : later)
        onBatch(std::move(batch));
    M3uStreamed read{head.guideUrls(), head.drmSkipped() + tail.drmSkipped(), total};
    for (const QString &url : tail.guideUrls()) {
        if (!read.guideUrls.contains(url))
            read.guideUrls.append(url);
    }
    return read;
}

} // namespace

M3uPlaylist parseM3u(QIODevice &device, const M3uProgress &onProgress)
{
    M3uParser parser;
    readLines(device, parser, onProgress);
    return parser.finish();
}

M3uPlaylist parseM3uFile(const QString &path, const M3uProgress &onProgress)
{
    return readFile(path, [&onProgress](QIODevice &file) { return parseM3u(file, onProgress); });
}

M3uStreamed parseM3uBatches(QIODevice &device, const M3uProgress &onProgress,
                            const std::function<void(M3uBatch &&)> &onBatch)
{
    M3uParser parser(onBatch);
    readLines(device, parser, onProgress);
    parser.flush();
    return {parser.guideUrls(), parser.drmSkipped(), parser.entryCount()};
}

M3uStreamed parseM3uFileBatches(const QString &path, const M3uProgress &onProgress,
                                const std::function<void(M3uBatch &&)> &onBatch, qint64 splitFrom)
{
    return readFile(path, [&](QFile &device) {
        if (std::optional<M3uStreamed> read = parseHalves(device, onProgress, onBatch, splitFrom))
            return *read;
        return parseM3uBatches(device, onProgress, onBatch);
    });
}

} // namespace zelvo
