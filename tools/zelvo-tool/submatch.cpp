/*
 * Tries subtitle names against a video name; the arguments are used purely as text and no file is
 * opened. One loop sorts them into video, languages and candidates, then the scores, the best pick
 * and the list are gathered in one buffer and written at once.
 */
#include "tools/zelvo-tool/submatch.h"

#include "player/subtitles/subtitlematch.h"

#include <cstdio>

namespace zelvo::tool {

int runSubMatch(const QStringList &args)
{
    QString video;
    QStringList languages;
    QStringList names;
    for (qsizetype i = 0; i < args.size(); ++i) {
        if (args.at(i) == u"--lang") {
            if (i + 1 >= args.size()) {
                // Clearing video sends a trailing --lang without a code to the usage message
                // below.
                video.clear();
                break;
            }
            languages.append(args.at(++i));
        } else if (video.isEmpty()) {
            video = args.at(i);
        } else {
            names.append(args.at(i));
        }
    }
    if (video.isEmpty() || names.isEmpty()) {
        std::fprintf(stderr, "usage: zelvo-tool sub-match VIDEO_NAME [--lang CODE]... SUBTITLE_NAME...\n");
        return 2;
    }
    QByteArray out;
    for (const QString &name : std::as_const(names))
        out += QByteArray::number(subtitleMatchScore(video, name)) + '\t' + name.toUtf8() + '\n';
    // Having no best name is a normal result: it prints "none" and still returns 0.
    out += "best\t" + bestSubtitleFor(video, names, languages).value_or(QStringLiteral("none")).toUtf8() + '\n';
    out += "list\t" + subtitlesFor(video, names, languages).join(u'\t').toUtf8() + '\n';
    if (std::fwrite(out.constData(), 1, size_t(out.size()), stdout) != size_t(out.size()) || std::fflush(stdout) != 0) {
        std::fprintf(stderr, "zelvo-tool sub-match: cannot write standard output\n");
        return 1;
    }
    return 0;
}

} // namespace zelvo::tool
