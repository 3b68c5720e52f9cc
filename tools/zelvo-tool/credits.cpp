/*
 * Prints the credits start and up-next times worked out from a title's length and a saved chapter
 * list. runCredits checks its arguments, parses the file, passes the chapters and the length in
 * microseconds to the two timing functions, and formats each answer through seconds.
 */
#include "tools/zelvo-tool/credits.h"

#include "player/creditstiming.h"

#include <QFile>

#include <cmath>
#include <cstdio>

namespace zelvo::tool {

namespace {

// Seconds with up to three decimals and no trailing zeros; none as "none".
QByteArray seconds(const std::optional<MediaTime> &time)
{
    if (!time)
        return "none";
    // Microseconds are rounded to milliseconds first: 1500000 gives 1500, then "1" and the
    // fraction 500, which is trimmed to give "1.5".
    const qint64 ms = qint64(std::llround(double(time->count()) / 1000.0));
    QByteArray text = QByteArray::number(ms / 1000);
    if (const qint64 fraction = std::abs(ms % 1000)) {
        // Padding keeps the leading zeros: 50 ms becomes "050" and then "05", giving 0.05 rather
        // than 0.5.
        QByteArray digits = QByteArray::number(fraction).rightJustified(3, '0');
        while (digits.endsWith('0'))
            digits.chop(1);
        text += '.' + digits;
    }
    return text;
}

} // namespace

int runCredits(const QStringList &args)
{
    bool ok = false;
    const double duration = args.size() == 2 ? args.at(0).toDouble(&ok) : 0;
    // ok stays false on a wrong argument count. The upper limit keeps duration * 1e6 at 1e18 or
    // less, within a 64-bit integer.
    if (!ok || !std::isfinite(duration) || duration < 0 || duration > 1e12) {
        std::fprintf(stderr, "usage: zelvo-tool credits DURATION_SECONDS CHAPTER_LIST_FILE\n");
        return 2;
    }
    QFile file(args.at(1));
    if (!file.open(QIODevice::ReadOnly)) {
        std::fprintf(stderr, "zelvo-tool credits: cannot read %s: %s\n", qPrintable(args.at(1)),
                     qPrintable(file.errorString()));
        return 1;
    }
    const std::optional<QList<MediaChapter>> chapters = parseMpvChapterList(QString::fromUtf8(file.readAll()));
    QByteArray out;
    // A chapter list that can't be parsed adds a chapters line but still exits with 0.
    if (!chapters) {
        out = "chapters\tnone\ncredits\tnone\nupnext\tnone\n";
    } else {
        const MediaTime length(std::llround(duration * 1e6));
        out = "credits\t" + seconds(creditsStart(*chapters, length)) + "\nupnext\t"
            + seconds(upNextTrigger(length, *chapters)) + '\n';
    }
    if (std::fwrite(out.constData(), 1, size_t(out.size()), stdout) != size_t(out.size()) || std::fflush(stdout) != 0) {
        std::fprintf(stderr, "zelvo-tool credits: cannot write standard output\n");
        return 1;
    }
    return 0;
}

} // namespace zelvo::tool
