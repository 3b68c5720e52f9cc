// zelvo-tool catalog: the catalogue of one account folder as plain lines, so
// that two builds (or a build and a hand-written expectation) can be diffed.
#include "tools/zelvo-tool/commands.h"
#include "tools/zelvo-tool/linewriter.h"

#include "data/catalog/catalogbuild.h"

#include <QElapsedTimer>
#include <algorithm>
#include <cstdio>
#include <exception>

namespace zelvo::tool {

namespace {

// The defaults, used when no option is given: variants merged, adult titles left out, and the full
// listing rather than the total alone.
struct CatalogOptions {
    bool merge = true;
    bool showAdult = false;
    bool summary = false;
    QString dir;
};

const char *const kUsage = "usage: zelvo-tool catalog [--no-merge] [--show-adult] [--summary] DIR\n";

// Returns 2 so that a caller can report and return in one statement; failures of the build or of
// the output return 1 instead.
int usageError(const QString &why)
{
    std::fprintf(stderr, "catalog: %s\n%s", qPrintable(why), kUsage);
    return 2;
}

// Commas go only between texts, so an empty list writes nothing and leaves an empty column between
// the caller's tabs.
void joined(LineWriter &out, const QStringList &texts)
{
    for (qsizetype i = 0; i < texts.size(); ++i) {
        if (i > 0)
            out.comma();
        out.field(texts.at(i));
    }
}

void writeCategories(LineWriter &out, const Catalog &catalog)
{
    for (Section section : kSections) {
        const QString name = sectionName(section);
        for (const Category &category : catalog.categories(section)) {
            out.field("cat").tab().field(name).tab().field(category.id).tab();
            out.field(category.name).tab().number(category.count).endLine();
        }
    }
}

// Variants share the last column, separated by commas, with their parts separated by slashes:
// stream id, label, rank, guide id. Two of them could read "101/HD/2/news.one,102/SD/1/", where
// the second has no guide id and so ends in a slash. A missing icon likewise leaves its column
// empty.
void writeChannels(LineWriter &out, const Catalog &catalog)
{
    for (const ChannelPtr &channel : catalog.channels) {
        out.field("live").tab().field(channel->key).tab().field(channel->name).tab();
        out.number(channel->number).tab().field(channel->icon.value_or(QString())).tab();
        joined(out, channel->categoryIds);
        out.tab();
        for (qsizetype i = 0; i < channel->variants.size(); ++i) {
            const LiveVariant &v = channel->variants.at(i);
            if (i > 0)
                out.comma();
            out.number(v.streamId).slash().field(v.label).slash().number(v.rank).slash();
            out.field(v.epgChannelId.value_or(QString()));
        }
        out.endLine();
    }
}

// Writes nothing for an unknown year. The callers write the tabs on both sides, so the later
// columns keep their places.
void writeYear(LineWriter &out, const std::optional<int> &year)
{
    if (year)
        out.number(*year);
}

// The columns match those of the series lines except for the file extension, which stands before
// the category ids here.
void writeMovies(LineWriter &out, const Catalog &catalog)
{
    for (const MoviePtr &movie : catalog.movies) {
        out.field("movie").tab().field(movie->key).tab().field(movie->name).tab();
        out.field(movie->title).tab();
        writeYear(out, movie->year);
        out.tab().fixed3(movie->rating).tab().number(movie->added).tab();
        out.field(movie->extension).tab();
        joined(out, movie->categoryIds);
        out.endLine();
    }
}

void writeSeries(LineWriter &out, const Catalog &catalog)
{
    for (const SeriesPtr &series : catalog.series) {
        out.field("series").tab().field(series->key).tab().field(series->name).tab();
        out.field(series->title).tab();
        writeYear(out, series->year);
        out.tab().fixed3(series->rating).tab().number(series->added).tab();
        joined(out, series->categoryIds);
        out.endLine();
    }
}

// Writes one line for each pair of section and sort mode, holding only item keys, so a changed
// order shows up in a diff apart from changed item data. A section without items still gets its
// lines, with nothing after the last tab.
void writeOrders(LineWriter &out, const Catalog &catalog)
{
    for (Section section : kSections) {
        const QString name = sectionName(section);
        for (SortMode mode : kSortModes) {
            out.field("order").tab().field(name).tab().field(sortModeName(mode)).tab();
            const ItemList items = catalog.orderedItems(section, mode);
            for (qsizetype i = 0; i < items.size(); ++i) {
                if (i > 0)
                    out.comma();
                out.field(items.at(i)->key);
            }
            out.endLine();
        }
    }
}

void writeHidden(LineWriter &out, const Catalog &catalog)
{
    // Copied to a list and sorted so that the line does not depend on the order in which the
    // catalogue's container yields its keys.
    QStringList keys(catalog.hiddenKeys.cbegin(), catalog.hiddenKeys.cend());
    std::sort(keys.begin(), keys.end()); // QString orders by UTF-16 code unit
    out.field("hidden").tab().number(keys.size()).tab();
    joined(out, keys);
    out.endLine();
}

void writeTotal(LineWriter &out, const Catalog &catalog)
{
    // The three counts form one column, separated by spaces: "live=3 movies=20 series=5" after the
    // first tab.
    out.field("total").tab().field("live=").number(catalog.channels.size());
    out.field(" movies=").number(catalog.movies.size());
    out.field(" series=").number(catalog.series.size()).endLine();
}

} // namespace

int runCatalog(const QStringList &args)
{
    CatalogOptions options;
    bool haveDir = false;
    // Options and DIR may come in any order. The dash test precedes the DIR test, so a folder
    // whose name begins with a dash has to be written as "./-name".
    for (const QString &arg : args) {
        if (arg == QLatin1String("--no-merge")) {
            options.merge = false;
        } else if (arg == QLatin1String("--show-adult")) {
            options.showAdult = true;
        } else if (arg == QLatin1String("--summary")) {
            options.summary = true;
        } else if (arg.startsWith(QLatin1Char('-'))) {
            return usageError(QStringLiteral("unknown option %1").arg(arg));
        } else if (haveDir) {
            return usageError(QStringLiteral("unexpected argument %1").arg(arg));
        } else {
            options.dir = arg;
            haveDir = true;
        }
    }
    if (!haveDir)
        return usageError(QStringLiteral("missing DIR"));

    CatalogPtr catalog;
    qint64 buildMs = 0;
    try {
        // Times the build alone, without argument handling or output.
        QElapsedTimer timer;
        timer.start();
        catalog = buildCatalogFromDir(options.dir, options.merge, options.showAdult);
        buildMs = timer.elapsed();
    } catch (const CatalogReadError &e) {
        std::fprintf(stderr, "catalog: %s\n", e.what());
        return 1;
    } catch (const std::exception &e) {
        std::fprintf(stderr, "catalog: build failed: %s\n", e.what());
        return 1;
    }
    if (!catalog) {
        std::fprintf(stderr, "catalog: build gave no catalogue\n");
        return 1;
    }

    LineWriter out(stdout);
    // The time goes to stderr because it differs from run to run, and stdout has to stay
    // comparable between builds.
    if (options.summary) {
        writeTotal(out, *catalog);
        std::fprintf(stderr, "build_ms=%lld\n", static_cast<long long>(buildMs));
    } else {
        // The order of these calls is the order of the blocks in the output, so changing it makes
        // every comparison with an earlier listing differ.
        writeCategories(out, *catalog);
        writeChannels(out, *catalog);
        writeMovies(out, *catalog);
        writeSeries(out, *catalog);
        writeOrders(out, *catalog);
        writeHidden(out, *catalog);
        writeTotal(out, *catalog);
    }
    // Checked before success is reported, so that a listing cut short by a write error is not
    // compared as if it were whole.
    if (!out.finish()) {
        std::fprintf(stderr, "catalog: cannot write the output\n");
        return 1;
    }
    return 0;
}

} // namespace zelvo::tool
