// Subtitle text: decoding and guessing a 2 MB Windows-1251 file, and the
// overlay's text of one cue with the code-page repair on, each beside a
// plain UTF-8 decode of the same bytes.
#include "player/subtitles/subtitlecue.h"
#include "player/subtitles/subtitleencoding.h"

#include "benchtime.h"

#include <QElapsedTimer>
#include <QString>
#include <QStringList>

#include <algorithm>
#include <cstdio>

using namespace zelvo;

namespace {

// A SubRip file of Russian cues in Windows-1251, about `size` bytes.
QByteArray cp1251Subtitles(qsizetype size)
{
    const QString lines[] = {QStringLiteral("Съешь же ещё этих мягких французских булок,"),
                             QStringLiteral("да выпей чаю. Где ты был вчера вечером?")};
    QByteArray bytes;
    bytes.reserve(size + 256);
    // The size is tested before each cue, so the text ends on a whole cue and overshoots by less
    // than one. A cue takes about 120 bytes, which the 256 spare ones cover.
    for (int cue = 1; bytes.size() < size; ++cue) {
        // Each cue is five lines, the blank one included, and main() relies on that step to find
        // the text. Cue 75 runs from 00:01:15,000 to 00:01:16,500.
        QString text = QStringLiteral("%1\n00:%2:%3,000 --> 00:%2:%4,500\n%5\n%6\n\n")
                           .arg(cue)
                           .arg(cue / 60 % 60, 2, 10, QLatin1Char('0'))
                           .arg(cue % 60, 2, 10, QLatin1Char('0'))
                           .arg((cue + 1) % 60, 2, 10, QLatin1Char('0'))
                           .arg(lines[0], lines[1]);
        for (const QChar c : text) {
            const char16_t u = c.unicode();
            // А to я are contiguous in both encodings, so an offset is enough: я, U+044F, becomes
            // 0xFF. ё lies outside that run and is mapped alone. Other characters are cut to one
            // byte, which is right only for ASCII, so new sample text must keep to these.
            bytes += u >= 0x0410 && u <= 0x044F ? char(u - 0x0410 + 0xC0) : u == 0x0451 ? char(0xB8) : char(u);
        }
    }
    return bytes;
}

} // namespace

int main()
{
    const QByteArray bytes = cp1251Subtitles(2 * 1024 * 1024);
    // Every result is added here and the exit code depends on the sum, so the compiler cannot drop
    // the measured calls as unused.
    qsizetype sink = 0;
    const double utf8 = bestMs(20, [&] { sink += QString::fromUtf8(bytes).size(); });
    const double guess = bestMs(20, [&] { sink += guessCodepage(bytes).size(); });
    QString used;
    const double decode = bestMs(20, [&] {
        const DecodedSubtitle decoded = decodeSubtitle(bytes, QStringLiteral("auto"));
        used = decoded.encoding;
        sink += decoded.text.size();
    });
    std::printf("subtitle file: %.2f MB Windows-1251 (read as %s)\n", double(bytes.size()) / (1024 * 1024),
                qPrintable(used));
    std::printf("  decode and guess   %7.3f ms   (target <= 5 ms)\n", decode);
    std::printf("  guess alone        %7.3f ms\n", guess);
    std::printf("  plain UTF-8 decode %7.3f ms   ratio %.2f\n", utf8, decode / utf8);

    // The lines of embedded cues as they reach the overlay: the file's
    // bytes read as Latin-1.
    QList<QStringList> cues;
    const QList<QByteArray> blocks = bytes.split('\n');
    // Text sits at indexes 2 and 3, then 7 and 8, and so on. 2 MB holds some 17,000 cues, below
    // the cap.
    for (qsizetype i = 2; i + 1 < blocks.size() && cues.size() < 20000; i += 5)
        cues.append({QString::fromLatin1(blocks[i]), QString::fromLatin1(blocks[i + 1])});
    QList<QByteArray> cueBytes;
    for (const QStringList &cue : std::as_const(cues))
        cueBytes.append(cue.join(u'\n').toLatin1());
    // Building the cue object is part of each timed run. Milliseconds for the whole list, times
    // 1000 and divided by the cue count, give microseconds per cue.
    const double perCue = bestMs(5, [&] {
        SubtitleCueText text(QStringLiteral("auto"));
        for (const QStringList &cue : std::as_const(cues))
            sink += text.text(cue, QStringLiteral("en")).size();
    }) * 1000.0 / double(cues.size());
    const double plainPerCue = bestMs(5, [&] {
        for (const QByteArray &cue : std::as_const(cueBytes))
            sink += QString::fromUtf8(cue).size();
    }) * 1000.0 / double(cues.size());
    std::printf("overlay text of one cue (2 lines, repair on, %lld cues)\n", qlonglong(cues.size()));
    std::printf("  repaired           %7.3f us   (target <= 50 us)\n", perCue);
    std::printf("  plain UTF-8 decode %7.3f us   ratio %.2f\n", plainPerCue, perCue / plainPerCue);
    return sink == 0 ? 1 : 0;
}
