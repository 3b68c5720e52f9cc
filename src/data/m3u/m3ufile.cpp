#include "data/m3u/m3ufile.h"

#include "data/m3u/m3uparser.h"
#include "data/m3u/m3ureaderror.h"

#include <QByteArray>
#include <QFile>
#include <QFileInfo>
#include <QStringDecoder>
#include <QThread>
#include <algorithm>
#include <atomic>
#include <cstring>
#include <exception>
#include <mutex>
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
        // The next of each break character is looked for once, in fast
        // runs, and kept until the lines pass it.
        const char *const stop = data + size;
        const auto next = [stop](const char *from, char c) {
            const void *found = std::memchr(from, c, size_t(stop - from));
            return found ? static_cast<const char *>(found) : stop;
        };
        const char *lf = next(data + start, '\n');
        const char *cr = next(data + start, '\r');
        for (qsizetype i = start; i < size; ++i) {
            const char *const from = data + i;
            if (lf < from)
                lf = next(from, '\n');
            if (cr < from)
                cr = next(from, '\r');
            const char *const at = std::min(lf, cr);
            if (at == stop)
                break;
            i = at - data;
            const char c = *at;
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

// A place at or after from where another parser can start as if the file
// began there: right after a link line (which leaves no directive pending)
// and before an #EXTINF line. -1 when the window after from has none.
qint64 findCut(QFile &file, qint64 from)
{
    if (!file.seek(from))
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
            return from + next + 1;
        at = next;
    }
    return -1;
}

// Where the pieces of a large playlist begin, and its size last: a piece
// per pieceBytes, a few per core at most, so that a core that is done
// early takes another; fewer where a window has no place to cut. Each piece
// keeps a part-filled large page of its own until the conversion is done,
// so their number has a ceiling whatever the number of cores.
constexpr qint64 kMostPieces = 16;

std::vector<qint64> findCuts(QFile &file, qint64 pieceBytes)
{
    const qint64 size = file.size();
    const qint64 cores = std::max(1, QThread::idealThreadCount());
    const qint64 pieces
        = std::clamp<qint64>(size / std::max<qint64>(pieceBytes, 1), 2, std::min(4 * cores, kMostPieces));
    std::vector<qint64> cuts{0};
    for (qint64 k = 1; k < pieces; ++k) {
        const qint64 cut = findCut(file, std::max(size * k / pieces, cuts.back()));
        if (cut > cuts.back())
            cuts.push_back(cut);
    }
    cuts.push_back(size);
    return cuts;
}

// One parser per piece when the file is large and a second core is there,
// each core taking the next piece left. The first piece's batches and
// progress marks go out as it is read; the others' follow in file order,
// the marks as soon as every piece before them is done.
std::optional<M3uStreamed> parsePieces(QFile &file, const M3uProgress &onProgress,
                                       const std::function<void(M3uBatch &&)> &onBatch, qint64 splitFrom,
                                       qint64 pieceBytes)
{
    if (file.size() < splitFrom || QThread::idealThreadCount() < 2)
        return std::nullopt;
    const std::vector<qint64> cuts = findCuts(file, pieceBytes);
    const size_t pieces = cuts.size() - 1;
    if (pieces < 2 || !file.seek(0))
        return std::nullopt;

    // A piece's parser goes as soon as its piece is read: each keeps the
    // room of a whole batch to build the next in, and with a few pieces per
    // core those rooms would add up with the number of cores.
    struct Piece {
        std::vector<M3uBatch> batches;
        std::optional<M3uParser> parser;
        std::exception_ptr error;
        bool done = false;
        qint64 entries = 0;
        qint64 drmSkipped = 0;
        QStringList guideUrls;
    };
    std::vector<Piece> parts(pieces);
    parts[0].parser.emplace(onBatch);
    for (size_t p = 1; p < pieces; ++p)
        parts[p].parser.emplace([&batches = parts[p].batches](M3uBatch &&batch) { batches.push_back(std::move(batch)); });

    // The marks past the first piece's, in order, by whichever thread
    // completes the run of pieces done from the start.
    std::mutex marksLock;
    size_t donePrefix = 0;
    qint64 reached = 0; // the entries of that run
    qint64 marked = 0;  // the marks up to here are out
    const auto finished = [&](size_t p) {
        Piece &part = parts[p];
        part.parser->flush();
        part.entries = part.parser->entryCount();
        part.drmSkipped = part.parser->drmSkipped();
        part.guideUrls = part.parser->guideUrls();
        part.parser.reset();
        const std::lock_guard lock(marksLock);
        part.done = true;
        if (p == 0)
            marked = part.entries; // its own went out as it was read
        while (donePrefix < pieces && parts[donePrefix].done)
            reached += parts[donePrefix++].entries;
        if (!onProgress || donePrefix == 0)
            return;
        for (qint64 mark = (marked / kProgressStep + 1) * kProgressStep; mark <= reached; mark += kProgressStep)
            onProgress(mark);
        marked = reached;
    };
    std::atomic<size_t> next{1};
    // A failed piece ends the marks: its error is passed on.
    const auto work = [&](bool first) {
        if (first) {
            try {
                readLines(file, *parts[0].parser, onProgress, cuts[1]);
                finished(0);
            } catch (...) {
                parts[0].error = std::current_exception();
            }
        }
        for (size_t p = next++; p < pieces; p = next++) {
            try {
                QFile piece(file.fileName());
                if (!piece.open(QIODevice::ReadOnly) || !piece.seek(cuts[p]))
                    throw M3uReadError("cannot read the playlist: " + piece.errorString().toStdString());
                readLines(piece, *parts[p].parser, {}, cuts[p + 1] - cuts[p]);
                finished(p);
            } catch (...) {
                parts[p].error = std::current_exception();
            }
        }
    };
    std::vector<std::thread> workers;
    const size_t helpers = std::min<size_t>(pieces, size_t(QThread::idealThreadCount())) - 1;
    for (size_t w = 0; w < helpers; ++w)
        workers.emplace_back(work, false);
    work(true);
    for (std::thread &worker : workers)
        worker.join();
    for (const Piece &part : parts) {
        if (part.error)
            std::rethrow_exception(part.error);
    }

    M3uStreamed read{parts[0].guideUrls, 0, reached};
    for (size_t p = 0; p < pieces; ++p) {
        read.drmSkipped += parts[p].drmSkipped;
        if (p == 0)
            continue;
        for (M3uBatch &batch : parts[p].batches)
            onBatch(std::move(batch));
        for (const QString &url : std::as_const(parts[p].guideUrls)) {
            if (!read.guideUrls.contains(url))
                read.guideUrls.append(url);
        }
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
                                const std::function<void(M3uBatch &&)> &onBatch, qint64 splitFrom,
                                qint64 pieceBytes)
{
    return readFile(path, [&](QFile &device) {
        if (std::optional<M3uStreamed> read = parsePieces(device, onProgress, onBatch, splitFrom, pieceBytes))
            return *read;
        return parseM3uBatches(device, onProgress, onBatch);
    });
}

} // namespace zelvo
