/*
 * Decodes a subtitle file to UTF-8 on standard output, below a line naming the encoding that was
 * used. The options are parsed first, in any order around the file name, and a bad command line
 * ends with 2 before the file is opened.
 */
#include "tools/zelvo-tool/submatch.h"

#include "player/subtitles/subtitleencoding.h"

#include <QFile>

#include <cstdio>
#include <optional>

namespace zelvo::tool {

int runSubDecode(const QStringList &args)
{
    QString path;
    QString encoding = QStringLiteral("auto");
    std::optional<QString> hint;
    bool bad = args.isEmpty();
    for (qsizetype i = 0; i < args.size() && !bad; ++i) {
        const QString &arg = args.at(i);
        // The conditional picks the variable to assign, so hint gets a value just when --hint is
        // given. For "a.srt --hint" the test 2 < 2 fails, and the lone option falls through to
        // bad.
        if ((arg == u"--encoding" || arg == u"--hint") && i + 1 < args.size()) {
            (arg == u"--encoding" ? encoding : hint.emplace()) = args.at(++i);
        } else if (path.isEmpty() && !arg.startsWith(u"--")) {
            path = arg;
        } else {
            bad = true;
        }
    }
    if (bad || path.isEmpty()) {
        std::fprintf(stderr, "usage: zelvo-tool sub-decode FILE [--encoding ID] [--hint CODE]\n");
        return 2;
    }
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        std::fprintf(stderr, "zelvo-tool sub-decode: cannot read %s: %s\n", qPrintable(path),
                     qPrintable(file.errorString()));
        return 1;
    }
    const DecodedSubtitle decoded = decodeSubtitle(file.readAll(), encoding, hint);
    // No newline is added after the text, so it ends as decoded.
    const QByteArray out = "encoding\t" + decoded.encoding.toUtf8() + '\n' + decoded.text.toUtf8();
    if (std::fwrite(out.constData(), 1, size_t(out.size()), stdout) != size_t(out.size()) || std::fflush(stdout) != 0) {
        std::fprintf(stderr, "zelvo-tool sub-decode: cannot write standard output\n");
        return 1;
    }
    return 0;
}

} // namespace zelvo::tool
