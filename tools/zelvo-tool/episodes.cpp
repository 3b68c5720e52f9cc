/*
 * Turns a saved series JSON file into tab-separated lines of season, episode number, id and title.
 * runEpisodes parses the file, lets SeriesEpisodes::read arrange the seasons and episodes, and
 * writes them through LineWriter in the order it gets them, with no sorting of its own.
 */
#include "tools/zelvo-tool/episodes.h"

#include "tools/zelvo-tool/linewriter.h"
#include "ui/titles/seriesepisodes.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonParseError>

#include <cstdio>

namespace zelvo::tool {

int runEpisodes(const QStringList &args)
{
    if (args.size() != 1) {
        std::fprintf(stderr, "usage: zelvo-tool episodes SERIES_INFO_FILE\n");
        return 2;
    }
    QFile file(args.at(0));
    if (!file.open(QIODevice::ReadOnly)) {
        std::fprintf(stderr, "zelvo-tool episodes: cannot read %s: %s\n", qPrintable(args.at(0)),
                     qPrintable(file.errorString()));
        return 1;
    }
    QJsonParseError error;
    const QJsonDocument json = QJsonDocument::fromJson(file.readAll(), &error);
    if (error.error != QJsonParseError::NoError) {
        std::fprintf(stderr, "zelvo-tool episodes: %s is not JSON: %s at offset %d\n", qPrintable(args.at(0)),
                     qPrintable(error.errorString()), error.offset);
        return 1;
    }
    // An answer that is no object has no episodes, as the source reads it.
    const SeriesEpisodes read = SeriesEpisodes::read(json.object());
    LineWriter out(stdout);
    for (const auto &[season, episodes] : read.seasons) {
        for (const Episode &episode : episodes)
            out.number(season).tab().number(episode.number).tab().field(episode.id).tab().field(episode.title).endLine();
    }
    // LineWriter buffers its output and remembers a failed write, so this call both sends the rest
    // and reports an error from any earlier line.
    if (!out.finish()) {
        std::fprintf(stderr, "zelvo-tool episodes: cannot write standard output\n");
        return 1;
    }
    return 0;
}

} // namespace zelvo::tool
