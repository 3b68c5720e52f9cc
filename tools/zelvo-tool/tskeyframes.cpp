/*
 * Lists where the keyframes of a transport stream lie, for checking the scanner against a recorded
 * file. The whole file is read into memory and scanned in one call, then the offsets and their
 * total are written as tab-separated lines.
 */
#include "tools/zelvo-tool/tskeyframes.h"

#include "features/livetee/tsscan.h"

#include <QFile>

#include <cstdio>

namespace zelvo::tool {

int runTsKeyframes(const QStringList &args)
{
    if (args.size() != 1) {
        std::fprintf(stderr, "usage: zelvo-tool ts-keyframes FILE\n");
        return 2;
    }
    QFile file(args.first());
    if (!file.open(QIODevice::ReadOnly)) {
        std::fprintf(stderr, "zelvo-tool ts-keyframes: cannot read %s: %s\n", qPrintable(args.first()),
                     qPrintable(file.errorString()));
        return 1;
    }
    const QByteArray bytes = file.readAll();
    // Checked after readAll, since a partial read would otherwise be scanned as if it were the
    // complete stream.
    if (file.error() != QFileDevice::NoError) {
        std::fprintf(stderr, "zelvo-tool ts-keyframes: cannot read %s: %s\n", qPrintable(args.first()),
                     qPrintable(file.errorString()));
        return 1;
    }
    const auto found = tsKeyframes(bytes);
    QByteArray out;
    // No scan result counts as 0, so it prints the same "total 0" as an empty list and also
    // returns 0. Offsets 0 and 1880 would give two key lines and "total 2".
    const qsizetype count = found ? found->offsets.size() : 0;
    if (found) {
        for (const qsizetype offset : found->offsets)
            out += "key\t" + QByteArray::number(offset) + '\n';
    }
    out += "total\t" + QByteArray::number(count) + '\n';
    if (std::fwrite(out.constData(), 1, size_t(out.size()), stdout) != size_t(out.size())
        || std::fflush(stdout) != 0) {
        std::fprintf(stderr, "zelvo-tool ts-keyframes: cannot write standard output\n");
        return 1;
    }
    return 0;
}

} // namespace zelvo::tool
