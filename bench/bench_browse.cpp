// Browse section benchmark: the Movies section's state on a generated
// catalogue of 200,000 movies in 2,000 categories (5 % of them adult, locked
// behind a PIN) and 30,000 channels. Each step is timed on the state itself
// and printed beside one plain pass over the same ordered list in the same
// run (a substring test of every name), the reference of this machine:
// the first recompute, the first letter of a search, each narrowing key,
// and category switches without a filter; then Home's search over all
// three sections per keystroke.
//
// usage: bench_browse
#include "core/textfold.h"
#include "data/catalog/catalog.h"
#include "data/securestorage.h"
#include "data/settings/settingsstore.h"
#include "features/adult/adultlock.h"
#include "l10n/applocalizations.h"
#include "ui/browse/browsestate.h"
#include "ui/browse/homerows.h"

#include <QCoreApplication>
#include <QCoroTask>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <algorithm>
#include <chrono>
#include <cstdio>

using namespace zelvo;

namespace {

constexpr int kMovies = 200'000;
constexpr int kCategories = 2'000;
constexpr int kAdultEvery = 20; // 5 %
constexpr int kChannels = 30'000;

const char *const kWords[] = {"amber", "night", "river", "storm", "golden", "shadow", "city",  "empire",
                              "winter", "dark",  "last",  "lost",  "secret", "blue",   "house", "journey",
                              "mama",   "kara",  "deniz", "ayşe",  "çiçek",  "gölge",  "yıldız", "şehir"};
constexpr int kWordCount = int(sizeof(kWords) / sizeof(kWords[0]));

double msSince(std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

template <typename F>
double timed(F &&f)
{
    const auto start = std::chrono::steady_clock::now();
    f();
    return msSince(start);
}

QString title(QRandomGenerator &random)
{
    QString name;
    const int words = 1 + int(random.bounded(3));
    for (int w = 0; w < words; ++w) {
        if (w > 0)
            name += QLatin1Char(' ');
        name += QString::fromUtf8(kWords[random.bounded(kWordCount)]);
    }
    name[0] = name[0].toUpper();
    return name + QStringLiteral(" %1").arg(1950 + random.bounded(75));
}

CatalogPtr generate()
{
    QRandomGenerator random(21);
    auto catalog = std::make_shared<Catalog>();
    QSet<QString> adult;
    for (int c = 0; c < kCategories; ++c) {
        const QString id = QString::number(100 + c);
        const QString name = c % kAdultEvery == 0 ? QStringLiteral("XXX %1").arg(c) : QStringLiteral("Genre %1").arg(c);
        catalog->movieCategories.append(Category{id, name, normalizeForSearch(name), 0});
        if (c % kAdultEvery == 0)
            adult.insert(id);
    }
    catalog->movies.reserve(kMovies);
    for (int i = 0; i < kMovies; ++i) {
        auto movie = std::make_shared<Movie>();
        movie->section = Section::movies;
        movie->streamId = i + 1;
        movie->key = QStringLiteral("movie:%1").arg(i + 1);
        movie->name = movie->title = title(random);
        movie->searchName = normalizeForSearch(movie->name);
        const int category = int(random.bounded(kCategories));
        movie->categoryIds = {catalog->movieCategories.at(category).id};
        movie->rating = random.bounded(100) / 10.0;
        movie->added = 1'600'000'000 + random.bounded(100'000'000);
        catalog->movieCategories[category].count += 1;
        catalog->moviesByCategory[movie->categoryIds.first()].append(movie);
        catalog->byKey.insert(movie->key, movie);
        catalog->movies.append(movie);
    }
    for (int i = 0; i < kChannels; ++i) {
        auto channel = std::make_shared<Channel>();
        channel->section = Section::live;
        channel->id = QStringLiteral("id#%1").arg(i);
        channel->key = QStringLiteral("live:") + channel->id;
        channel->name = QStringLiteral("Channel %1").arg(i);
        channel->searchName = normalizeForSearch(channel->name);
        channel->variants = {LiveVariant{i, channel->name, {}, 0, std::nullopt}};
        catalog->byKey.insert(channel->key, channel);
        catalog->channels.append(channel);
    }
    catalog->adultIds[Section::movies] = adult;
    catalog->adultIds[Section::live] = {};
    catalog->adultIds[Section::series] = {};

    const ItemList provider = asItems(catalog->movies);
    ItemList byRating = provider, byRecent = provider, byName = provider;
    std::stable_sort(byRating.begin(), byRating.end(), [](auto &a, auto &b) { return a->rating > b->rating; });
    std::stable_sort(byRecent.begin(), byRecent.end(), [](auto &a, auto &b) { return a->added > b->added; });
    std::sort(byName.begin(), byName.end(), [](auto &a, auto &b) { return compareByName(*a, *b) < 0; });
    ItemList byNameDown(byName.crbegin(), byName.crend());
    SectionOrders &orders = catalog->orders[Section::movies];
    orders[SortMode::provider] = provider;
    orders[SortMode::rating] = byRating;
    orders[SortMode::recent] = byRecent;
    orders[SortMode::az] = byName;
    orders[SortMode::za] = byNameDown;
    return catalog;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QTemporaryDir dir;
    const auto building = std::chrono::steady_clock::now();
    const CatalogPtr catalog = generate();
    std::printf("catalogue: %d movies in %d categories (%d adult), %d channels, made in %.0f ms\n", kMovies,
                kCategories, kCategories / kAdultEvery, kChannels, msSince(building));
    // What the worker that builds or reads a catalogue does before handing it over.
    const double indexing = timed([&] { catalog->prepareIndexes(); });
    std::printf("indexes (in the worker): %.0f ms\n", indexing);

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

    BrowseInputs in;
    in.catalog = [catalog] { return catalog; };
    in.userStore = [] { return static_cast<UserStore *>(nullptr); };
    in.settings = [&settings] { return &settings; };
    in.adult = [&lock] { return &lock; };
    in.langPrefs = [] { return LangPrefs(); };
    in.langMatch = [](const CatalogItem &) { return std::optional<LangMatch>(); };

    BrowseState state(Section::movies, in);
    state.load();
    const double first = timed([&] { state.recompute(); });
    state.selectCat(BrowseState::kAll);
    const ItemRefs ordered = state.orderedOf(catalog);

    // The reference: one plain pass of the ordered list.
    auto plainPass = [&ordered](const QString &needle) {
        qint64 hits = 0;
        for (ItemRef item : ordered)
            hits += item->searchName.contains(needle) ? 1 : 0;
        return hits;
    };
    qint64 sink = 0;
    double plain = 1e9;
    for (int i = 0; i < 5; ++i)
        plain = std::min(plain, timed([&] { sink += plainPass(QStringLiteral("a")); }));
    std::printf("plain pass over %lld visible movies: %.2f ms (hits %lld)\n", qint64(ordered.size()), plain,
                sink / 5);
    // Two letters take the slower general search of a text.
    double plainTwo = 1e9;
    for (int i = 0; i < 5; ++i)
        plainTwo = std::min(plainTwo, timed([&] { sink += plainPass(QStringLiteral("am")); }));
    std::printf("plain pass, two letters \"am\": %.2f ms\n", plainTwo);
    std::printf("first recompute:        %7.2f ms  (%.1f plain passes; target 40 ms)\n", first, first / plain);

    const double letter = timed([&] { state.setQuery(QStringLiteral("a")); });
    std::printf("first letter \"a\":       %7.2f ms  (%.1f plain passes; target 25 ms; %lld items)\n", letter,
                letter / plain, qint64(state.items().size()));
    double worst = 0;
    QString query = QStringLiteral("a");
    for (const QChar c : QStringLiteral("mber ni")) {
        query += c;
        const double t = timed([&] { state.setQuery(query); });
        worst = std::max(worst, t);
        std::printf("  narrowing \"%s\":%*s%7.2f ms  (scanned %lld, %lld items)\n", qPrintable(query),
                    int(12 - query.size()), "", t, state.lastScanCount(), qint64(state.items().size()));
    }
    std::printf("narrowing key, worst:   %7.2f ms  (%.1f plain passes; target 8 ms)\n", worst, worst / plain);
    state.setQuery(QString());

    double firstSwitch = 0, switchWorst = 0;
    for (int i = 0; i < 20; ++i) {
        const QString id = QString::number(101 + i * 37);
        const double t = timed([&] { state.selectCat(id); });
        if (i == 0)
            firstSwitch = t;
        else
            switchWorst = std::max(switchWorst, t);
    }
    const double backToAll = timed([&] { state.selectCat(BrowseState::kAll); });
    std::printf("category switch, first: %7.2f ms  (%.1f plain passes; places the list once)\n", firstSwitch,
                firstSwitch / plain);
    std::printf("category switch, worst: %7.2f ms  (%.1f plain passes; target 3 ms)\n", switchWorst,
                switchWorst / plain);
    std::printf("back to all:            %7.2f ms  (%.1f plain passes; target 3 ms)\n", backToAll, backToAll / plain);

    // Home's search: the section rows of Live TV, Movies and Series for
    // each settled keystroke, beside one plain pass over the same lists.
    ItemList everything = catalog->items(Section::live);
    everything += catalog->items(Section::movies);
    everything += catalog->items(Section::series);
    auto plainAll = [&everything](const QString &needle) {
        qint64 hits = 0;
        for (const ItemPtr &item : everything)
            hits += item->searchName.contains(needle) ? 1 : 0;
        return hits;
    };
    // The same pass in the walking order of the rows (rating for Movies).
    ItemList walked = catalog->items(Section::live);
    walked += catalog->orderedItems(Section::movies, SortMode::rating);
    walked += catalog->items(Section::series);
    auto plainWalked = [&walked](const QString &needle) {
        qint64 hits = 0;
        for (const ItemPtr &item : walked)
            hits += item->searchName.contains(needle) ? 1 : 0;
        return hits;
    };
    const HomeRows home(in);
    const L10nPtr l10n = lookupAppLocalizations(QLocale(QLocale::English));
    double homeWorst = 0, plainWorst = 0;
    query.clear();
    for (const QChar c : QStringLiteral("amber")) {
        query += c;
        double plainKey = 1e9, homeKey = 1e9, walkedKey = 1e9;
        qint64 rows = 0;
        for (int i = 0; i < 3; ++i) {
            plainKey = std::min(plainKey, timed([&] { sink += plainAll(query); }));
            walkedKey = std::min(walkedKey, timed([&] { sink += plainWalked(query); }));
            homeKey = std::min(homeKey, timed([&] { rows = home.search(query, *l10n).size(); }));
        }
        homeWorst = std::max(homeWorst, homeKey);
        plainWorst = std::max(plainWorst, plainKey);
        std::printf("  home search \"%s\":%*s%7.2f ms  (plain pass %.2f ms, in the rows' order %.2f ms, %lld rows)\n",
                    qPrintable(query), int(8 - query.size()), "", homeKey, plainKey, walkedKey, rows);
    }
    std::printf("home search key, worst: %7.2f ms  (%.1f plain passes over %lld items; target 20 ms)\n", homeWorst,
                homeWorst / plainWorst, qint64(everything.size()));
    return 0;
}
