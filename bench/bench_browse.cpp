// Browse section benchmark: the Movies section's state on a generated
// catalogue of 200,000 movies in 2,000 categories (5 % of them adult, locked
// behind a PIN) and 30,000 channels. Each step is timed on the state itself
// and printed beside its floor, measured in the same run: one memmem scan of
// one buffer holding the folded names of the section end to end. The steps:
// the first recompute, the first letter of a search, each narrowing key,
// category switches without a filter, Home's search over all three sections
// per keystroke, and how late a 5 ms timer runs while a word is typed (Home's
// scan on a worker, as in the app).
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
#include <QEventLoop>
#include <QFutureWatcher>
#include <QtConcurrent/QtConcurrentRun>
#include <QTimer>
#include <QCoroTask>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>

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

    // The floor of each step: one memmem scan, counting the hits, of one
    // buffer that holds the folded names end to end (UTF-16, each followed
    // by a '\0'), made here apart from the catalogue's own.
    auto bufferOf = [](const ItemList &items) {
        QString text;
        for (const ItemPtr &item : items)
            text += item->searchName + QChar(0);
        return text;
    };
    const QString movieNames = bufferOf(catalog->items(Section::movies));
    const QString allNames =
        bufferOf(catalog->items(Section::live)) + movieNames + bufferOf(catalog->items(Section::series));
    qint64 sink = 0;
    auto floorOf = [&sink](const QString &buffer, const QString &needle) {
        const char *hay = reinterpret_cast<const char *>(buffer.utf16());
        const char *end = hay + buffer.size() * 2;
        const size_t size = size_t(needle.size()) * 2;
        double best = 1e9;
        for (int run = 0; run < 5; ++run) {
            best = std::min(best, timed([&] {
                const char *at = hay;
                while (const void *hit = memmem(at, size_t(end - at), needle.utf16(), size)) {
                    const char *found = static_cast<const char *>(hit);
                    const bool aligned = (found - hay) % 2 == 0;
                    sink += aligned ? 1 : 0;
                    at = found + (aligned ? size : 1);
                }
            }));
        }
        return best;
    };
    const double floorA = floorOf(movieNames, QStringLiteral("a"));
    std::printf("floor: one memmem scan of the %lld folded movie names (%.1f MB) for \"a\": %.2f ms\n",
                qint64(catalog->movies.size()), movieNames.size() * 2 / 1e6, floorA);

    BrowseState state(Section::movies, in);
    state.load();
    const double first = timed([&] { state.recompute(); });
    state.selectCat(BrowseState::kAll);
    const ItemRefs ordered = state.orderedOf(catalog);

    // The per-item path the buffer replaced: a QString::contains per item.
    auto plainPass = [&ordered](const QString &needle) {
        qint64 hits = 0;
        for (ItemRef item : ordered)
            hits += item->searchName.contains(needle) ? 1 : 0;
        return hits;
    };
    double plain = 1e9;
    for (int i = 0; i < 5; ++i)
        plain = std::min(plain, timed([&] { sink += plainPass(QStringLiteral("a")); }));
    std::printf("per-item pass over %lld visible movies, \"a\": %.2f ms\n", qint64(ordered.size()), plain);
    std::printf("first recompute:        %7.2f ms  (floor of \"a\" %.2f ms; target 40 ms)\n", first, floorA);

    const double letter = timed([&] { state.setQuery(QStringLiteral("a")); });
    std::printf("first letter \"a\":       %7.2f ms  (floor %.2f ms; target 16 ms; %lld items)\n", letter, floorA,
                qint64(state.items().size()));
    double worst = 0;
    QString query = QStringLiteral("a");
    for (const QChar c : QStringLiteral("mber ni")) {
        query += c;
        const double t = timed([&] { state.setQuery(query); });
        worst = std::max(worst, t);
        std::printf("  narrowing \"%s\":%*s%7.2f ms  (floor %.2f ms; %lld items)\n", qPrintable(query),
                    int(12 - query.size()), "", t, floorOf(movieNames, BrowseState::normalizeQuery(query)),
                    qint64(state.items().size()));
    }
    std::printf("narrowing key, worst:   %7.2f ms  (target 8 ms)\n", worst);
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
    std::printf("category switch, first: %7.2f ms\n", firstSwitch);
    std::printf("category switch, worst: %7.2f ms  (target 3 ms)\n", switchWorst);
    std::printf("back to all:            %7.2f ms  (target 3 ms)\n", backToAll);

    // Home's search: the section rows of Live TV, Movies and Series for
    // each settled keystroke, beside the floor over all three sections.
    const HomeRows home(in);
    const L10nPtr l10n = lookupAppLocalizations(QLocale(QLocale::English));
    double homeWorst = 0, worstRatio = 0;
    query.clear();
    for (const QChar c : QStringLiteral("amber")) {
        query += c;
        double homeKey = 1e9;
        qint64 rows = 0;
        for (int i = 0; i < 3; ++i)
            homeKey = std::min(homeKey, timed([&] { rows = home.search(query, *l10n).size(); }));
        const double floorKey = floorOf(allNames, query);
        homeWorst = std::max(homeWorst, homeKey);
        worstRatio = std::max(worstRatio, homeKey / floorKey);
        std::printf("  home search \"%s\":%*s%7.2f ms  (floor %.2f ms, %.1f x; %lld rows)\n", qPrintable(query),
                    int(8 - query.size()), "", homeKey, floorKey, homeKey / floorKey, rows);
    }
    std::printf("home search key, worst: %7.2f ms  (%.1f x its floor at worst, over %lld items; target 16 ms "
                "and 3 x)\n",
                homeWorst, worstRatio, qint64(allNames.count(QChar(0))));

    // The main loop while a word is typed, as the app types it: each settled
    // keystroke (one every 150 ms, the search field's pause) recomputes the
    // section on the main loop, while Home's names are scanned on a worker
    // (a newer text supersedes an older one) and its rows are made from that
    // scan on the main loop. A 5 ms timer notes how late the loop runs.
    state.setQuery(QString());
    QEventLoop loop;
    QTimer probe;
    probe.setTimerType(Qt::PreciseTimer);
    probe.setInterval(5);
    auto last = std::chrono::steady_clock::now();
    double late = 0;
    QObject::connect(&probe, &QTimer::timeout, [&] {
        const auto now = std::chrono::steady_clock::now();
        late = std::max(late, std::chrono::duration<double, std::milli>(now - last).count() - 5.0);
        last = now;
    });
    const QString word = QStringLiteral("amber night");
    const auto indexes = HomeRows::indexes(*catalog);
    int typed = 0;
    quint64 run = 0;
    int scanning = 0;
    QTimer keys;
    keys.setInterval(150);
    QObject::connect(&keys, &QTimer::timeout, [&] {
        ++typed;
        if (typed == word.size())
            keys.stop();
        state.setQuery(word.left(typed));
        const QString query = BrowseState::normalizeQuery(word.left(typed));
        const quint64 mine = ++run;
        ++scanning;
        auto *watcher = new QFutureWatcher<HomeRows::Scan>(&loop);
        QObject::connect(watcher, &QFutureWatcherBase::finished, &loop, [&, watcher, mine, query] {
            watcher->deleteLater();
            --scanning;
            if (mine == run) {
                const HomeRows::Scan scanned = watcher->result();
                sink += home.search(query, *l10n, &scanned).size();
            }
            if (typed == word.size() && scanning == 0)
                QTimer::singleShot(50, &loop, &QEventLoop::quit);
        });
        watcher->setFuture(QtConcurrent::run([indexes, query] { return HomeRows::scan(indexes, query); }));
    });
    probe.start();
    last = std::chrono::steady_clock::now();
    keys.start();
    loop.exec();
    std::printf("typing \"%s\" (Home scanned on a worker): the 5 ms probe ran at most %.1f ms late (target 16 ms)\n",
                qPrintable(word), late);
    return sink == -1 ? 1 : 0;
}
