// The television search on a generated catalogue (bench/gen_catalog with
// 20,000 live streams, 150,000 movies and 130,000 series, built as an
// account's lists are, adult titles behind a PIN): each query's search of
// the three sections beside its floor, measured in the same run: one
// findUnits pass, counting hits, over the same three name buffers
// (target: at most 1.5 times as long).
//
// usage: bench_tvsearch ACCOUNTDIR
#include "core/textfold.h"
#include "data/catalog/catalogbuild.h"
#include "data/catalog/searchindex.h"
#include "data/securestorage.h"
#include "data/settings/settingsstore.h"
#include "features/adult/adultlock.h"
#include "tv/ui/kit/search/tvsearchcatalog.h"

#include <QCoreApplication>
#include <QCoroTask>
#include <QElapsedTimer>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <functional>

using namespace zelvo;

namespace {

constexpr int kRuns = 40;

double bestMs(const std::function<void()> &work)
{
    double best = 1e9;
    for (int i = 0; i < kRuns; ++i) {
        QElapsedTimer clock;
        clock.start();
        work();
        best = std::min(best, clock.nsecsElapsed() / 1e6);
    }
    return best;
}

// Every occurrence of needle in text, as a plain scan finds them.
qint64 countUnits(QStringView text, QStringView needle)
{
    qint64 hits = 0;
    for (qsizetype at = findUnits(text, 0, needle); at >= 0; at = findUnits(text, at + needle.size(), needle))
        ++hits;
    return hits;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: bench_tvsearch ACCOUNTDIR\n");
        return 2;
    }
    QElapsedTimer building;
    building.start();
    // Unmerged, adult titles kept: every stream is an item, the lock guards.
    const CatalogPtr catalog = buildCatalogFromDir(QString::fromLocal8Bit(argv[1]), false, true);
    if (!catalog || catalog->isEmpty()) {
        std::fprintf(stderr, "bench_tvsearch: no catalogue in %s\n", argv[1]);
        return 1;
    }
    // What the worker that builds a catalogue does before handing it over.
    catalog->prepareIndexes();
    std::printf("catalogue: %lld live, %lld movies, %lld series, built and indexed in %lld ms\n",
                qlonglong(catalog->channels.size()), qlonglong(catalog->movies.size()),
                qlonglong(catalog->series.size()), qlonglong(building.elapsed()));

    QTemporaryDir dir;
    SettingsStore settings(dir.filePath(QStringLiteral("settings.json")));
    MemorySecureStorage secrets;
    AdultLock lock;
    lock.setStorage(&secrets);
    AdultLockHooks hooks;
    hooks.settings = [&settings] { return &settings; };
    hooks.catalog = [catalog] { return catalog; };
    lock.setHooks(hooks);
    settings.setShowAdult(true);
    QCoro::waitFor(lock.setPin(QStringLiteral("1234")));
    if (!lock.guarding()) {
        std::fprintf(stderr, "bench_tvsearch: the lock does not guard\n");
        return 1;
    }

    // The first search lays out the names in their shown orders, once for
    // this catalogue.
    QElapsedTimer first;
    first.start();
    tvSearchCatalog(catalog, &lock, QStringLiteral("night"));
    std::printf("first search (names laid out in their orders): %lld ms\n", qlonglong(first.elapsed()));

    const QStringView names[] = {catalog->index(Section::live).names.text(),
                                 catalog->index(Section::movies).names.text(),
                                 catalog->index(Section::series).names.text()};
    const char *const queries[] = {"a", "ni", "gece", "night", "storm", "yıldız", "hd", "secret 19", "qqqq"};
    double worst = 0;
    qint64 sink = 0;
    std::printf("%-12s %10s %10s %10s %8s\n", "query", "hits", "search ms", "floor ms", "ratio");
    for (const char *query : queries) {
        const QString text = QString::fromUtf8(query);
        qint64 total = 0;
        const double search = bestMs([&] {
            total = 0;
            for (const TvSearchHits &group : tvSearchCatalog(catalog, &lock, text))
                total += group.total;
        });
        const QString folded = normalizeForSearch(QStringView(text));
        const double floor = bestMs([&] {
            for (QStringView buffer : names)
                sink += countUnits(buffer, folded);
        });
        const double ratio = search / floor;
        worst = std::max(worst, ratio);
        std::printf("%-12s %10lld %10.3f %10.3f %8.2f\n", query, qlonglong(total), search, floor, ratio);
    }
    std::printf("tvsearch_worst_ratio=%.2f (target <= 1.5)\n", worst);
    return sink < 0;
}
