/*
 * Extracts subtitle files from a ZIP archive held in memory, limiting how much it unpacks. The
 * reader walks the local headers from the start and does not use the central directory, so each
 * entry's length decides where the next header is looked for. Entries are inflated through zlib or
 * copied, and one that breaks or exceeds its limit is skipped while the walk goes on. The
 * asynchronous variant runs the same walk on a worker thread and brings its failure back to the
 * awaiting coroutine.
 */
#include "features/subtitles/ziparchive.h"

#include <QCoroFuture>
#include <QRegularExpression>
#include <QStringDecoder>
#include <QtConcurrent>

#include <zlib.h>

#include <algorithm>
#include <optional>
#include <stdexcept>
#include <string>

namespace zelvo {

namespace {

constexpr quint32 kLocalHeader = 0x04034b50;
constexpr quint32 kCentralHeader = 0x02014b50;
constexpr quint32 kDescriptor = 0x08074b50;

// ZIP numbers are little-endian; the caller must make sure that two bytes, or four for u32, can be
// read.
quint16 u16(const uchar *p)
{
    return quint16(p[0] | (p[1] << 8));
}

quint32 u32(const uchar *p)
{
    // Each byte is widened before the shift, so a high top byte does not run into the sign bit of
    // an int.
    return quint32(p[0]) | (quint32(p[1]) << 8) | (quint32(p[2]) << 16) | (quint32(p[3]) << 24);
}

// Raw deflate (no header, no checksum) up to `cap` bytes; none when the
// data is broken or inflates past the cap.
std::optional<QByteArray> inflateRaw(const char *data, qint64 size, qint64 cap, qint64 sizeHint)
{
    z_stream stream{};
    // Negative window bits tell zlib to expect raw deflate data, with a window of up to 32 KiB.
    if (inflateInit2(&stream, -15) != Z_OK)
        return std::nullopt;
    // The declared size is the archive's word: the buffer starts no larger
    // than the data could well inflate to and grows with what really does.
    QByteArray out;
    // 1000 packed bytes declared as 1,000,000 start with 16,000; with no declared size they start
    // at the 4096 minimum. The extra byte above the cap tells output that just fits from output
    // that is too long.
    out.resize(qBound<qint64>(4096, sizeHint > 0 ? std::min(sizeHint, size * 16) : size * 4, cap + 1));
    stream.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(data));
    stream.avail_in = uInt(size);
    qint64 produced = 0;
    int status = Z_OK;
    while (status != Z_STREAM_END) {
        if (produced == out.size()) {
            // A full buffer of cap + 1 bytes proves the output is too long; the check after the
            // loop then rejects it.
            if (out.size() > cap)
                break;
            out.resize(std::min<qint64>(out.size() * 2, cap + 1));
        }
        stream.next_out = reinterpret_cast<Bytef *>(out.data() + produced);
        stream.avail_out = uInt(out.size() - produced);
        status = inflate(&stream, Z_NO_FLUSH);
        produced = out.size() - stream.avail_out;
        // With input left, this status only means the output space ran out, so the loop goes on
        // and grows the buffer.
        if (status == Z_BUF_ERROR && stream.avail_in == 0)
            break; // the data ended early
        if (status != Z_OK && status != Z_STREAM_END && status != Z_BUF_ERROR)
            break;
    }
    inflateEnd(&stream);
    if (status != Z_STREAM_END || produced > cap)
        return std::nullopt;
    out.truncate(produced);
    out.squeeze();
    return out;
}

// Where the data of a streamed entry ends: the first header or descriptor
// signature after its start, else three bytes short of the end.
qint64 streamedEnd(const QByteArray &bytes, qint64 from)
{
    qint64 end = -1;
    for (const quint32 signature : {kCentralHeader, kLocalHeader, kDescriptor}) {
        // Spells the signature in file order: 0x04034b50 becomes the bytes 50 4b 03 04.
        const char text[4] = {char(signature & 0xff), char((signature >> 8) & 0xff), char((signature >> 16) & 0xff),
                              char(signature >> 24)};
        const qint64 at = bytes.indexOf(QByteArrayView(text, 4), from);
        if (at >= 0 && (end < 0 || at < end))
            end = at;
    }
    return end >= 0 ? end : std::max(from, qint64(bytes.size()) - 3);
}

} // namespace

QList<ZipEntry> unzipSubtitles(const QByteArray &bytes)
{
    static const QRegularExpression subtitleName(QStringLiteral(R"(\.(srt|ass|ssa|vtt|sub|smi)$)"),
                                                 QRegularExpression::CaseInsensitiveOption);
    const auto *data = reinterpret_cast<const uchar *>(bytes.constData());
    const qint64 size = bytes.size();
    QList<ZipEntry> entries;
    qint64 total = 0;
    qint64 at = 0;
    // 30 bytes is the fixed part of a local header. The central directory has another signature,
    // so reaching it ends the walk normally.
    while (size - at >= 30 && u32(data + at) == kLocalHeader && entries.size() < kMaxZipEntries) {
        const quint16 flags = u16(data + at + 6);
        const quint16 method = u16(data + at + 8);
        const qint64 compressed = u32(data + at + 18);
        const qint64 uncompressed = u32(data + at + 22);
        const qint64 nameLength = u16(data + at + 26);
        const qint64 extraLength = u16(data + at + 28);
        const qint64 nameStart = at + 30;
        if (nameStart + nameLength > size)
            throw std::runtime_error("a name runs past the end of the archive");
        const QByteArrayView rawName(bytes.constData() + nameStart, nameLength);
        const QString name = (flags & 0x800) ? QString::fromUtf8(rawName) : QString::fromLatin1(rawName);
        // Clamped to the archive's size, so the data length computed below cannot turn negative.
        const qint64 dataStart = std::min(size, nameStart + nameLength + extraLength);
        qint64 length = compressed;
        // Bit 3 says the sizes follow the data, so a zero here is unknown and the end has to be
        // searched for.
        if ((flags & 0x8) && compressed == 0)
            length = streamedEnd(bytes, dataStart) - dataStart;
        length = std::min(length, size - dataStart);

        if (subtitleName.match(name).hasMatch() && !name.startsWith(QLatin1String("__MACOSX"))) {
            // The smaller of the limit for one entry and what is left of the total, so the entries
            // together never exceed kMaxZipTotal.
            const qint64 cap = std::min(kMaxZipEntry, kMaxZipTotal - total);
            std::optional<QByteArray> content;
            if (method == 8)
                content = inflateRaw(bytes.constData() + dataStart, length, cap, uncompressed);
            else if (length <= cap)
                content = bytes.mid(dataStart, length);
            if (content) {
                total += content->size();
                entries.append(ZipEntry{name, *content});
            }
        }
        at = dataStart + length;
        // The optional descriptor takes 16 bytes: signature, checksum and two sizes of four bytes
        // each.
        if ((flags & 0x8) && size - at >= 4 && u32(data + at) == kDescriptor)
            at += 16;
    }
    return entries;
}

QCoro::Task<QList<ZipEntry>> unzipSubtitlesAside(QByteArray bytes)
{
    // Carries either the entries or the error text out of the worker. QtConcurrent would otherwise
    // deliver a standard exception wrapped in its own type, and callers could not catch it as
    // std::runtime_error.
    struct Read {
        QList<ZipEntry> entries;
        std::optional<std::string> failure;
    };
    QFuture<Read> reading = QtConcurrent::run(
        [](const QByteArray &archive) {
            Read read;
            try {
                read.entries = unzipSubtitles(archive);
            } catch (const std::runtime_error &error) {
                read.failure = error.what();
            }
            return read;
        },
        std::move(bytes));
    // The coroutine resumes here once the worker is done, and the failure is thrown again on the
    // awaiting side.
    const Read read = co_await reading;
    if (read.failure)
        throw std::runtime_error(*read.failure);
    co_return read.entries;
}

} // namespace zelvo
