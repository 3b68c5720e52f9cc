// zelvo-tool browse: what a browse section lists for an account folder, its
// category rows and its items, from the same state the page runs.
#include "tools/zelvo-tool/browse.h"
#include "tools/zelvo-tool/linewriter.h"

#include "data/catalog/catalogbuild.h"
#include "data/securestorage.h"
#include "data/settings/settingsstore.h"
#include "data/userstore/userstore.h"
#include "features/adult/adultlock.h"
#include "ui/browse/browsestate.h"

#include <QCoroTask>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QTemporaryDir>
#include <cstdio>
#include <memory>

namespace zelvo::tool {

namespace {

const char *const kUsage =
    "usage: zelvo-tool browse ACCOUNT_DIR SECTION [--user-data FILE] [--category ID] [--query TEXT]\n"
    "       [--sort ORDER] [--watch all|unwatched|watched] [--match 0|1|2] [--locked]\n";

// An optional left unset means the option was not given, and runBrowse then leaves the matching
// setting alone.
struct BrowseOptions {
    QString dir;
    QString sectionWord;
    Section section = Section::live;
    std::optional<QString> userData;
    QString category = BrowseState::kAll;
    QString query;
    std::optional<SortMode> sort;
    std::optional<WatchFilter> watch;
    std::optional<int> match;
    bool locked = false;
};

// Returns the code it was given, so callers can report and return in one statement. The usage text
// follows only for code 2.
int fail(const QString &why, int code = 1)
{
    std::fprintf(stderr, "browse: %s\n", qPrintable(why));
    if (code == 2)
        std::fputs(kUsage, stderr);
    return code;
}

std::optional<Section> sectionOf(const QString &word)
{
    if (word == QLatin1String("live"))
        return Section::live;
    if (word == QLatin1String("movie"))
        return Section::movies;
    if (word == QLatin1String("series"))
        return Section::series;
    return std::nullopt;
}

// Empty on success, else the complaint.
QString parse(const QStringList &args, BrowseOptions &o)
{
    // Collects the arguments that are no options. They are counted after the loop, so options may
    // stand before, between or after them.
    QStringList plain;
    for (qsizetype i = 0; i < args.size(); ++i) {
        const QString &arg = args.at(i);
        // Moves the loop's own index, so the value is not read again as an argument. With
        // "--category 5 DIR live", i goes from 0 to 1 here and the loop goes on at 2.
        auto value = [&]() -> std::optional<QString> {
            if (i + 1 >= args.size())
                return std::nullopt;
            return args.at(++i);
        };
        if (arg == QLatin1String("--locked")) {
            o.locked = true;
        } else if (arg.startsWith(QLatin1String("--"))) {
            // The value is taken before the option's name is checked. An unknown option in last
            // place is therefore reported as needing a value, and a value may itself begin with
            // two dashes: "--query --locked" searches for "--locked".
            const std::optional<QString> v = value();
            if (!v)
                return QStringLiteral("%1 needs a value").arg(arg);
            if (arg == QLatin1String("--user-data")) {
                o.userData = *v;
            } else if (arg == QLatin1String("--category")) {
                o.category = *v;
            } else if (arg == QLatin1String("--query")) {
                o.query = *v;
            } else if (arg == QLatin1String("--sort")) {
                for (SortMode mode : kSortModes) {
                    if (sortModeName(mode) == *v)
                        o.sort = mode;
                }
                if (!o.sort)
                    return QStringLiteral("unknown sort order %1").arg(*v);
            } else if (arg == QLatin1String("--watch")) {
                // The position in this list is cast to WatchFilter, so the order must match the
                // enum's values: "unwatched" becomes WatchFilter(1).
                const QStringList names{QStringLiteral("all"), QStringLiteral("unwatched"), QStringLiteral("watched")};
                if (!names.contains(*v))
                    return QStringLiteral("unknown watch filter %1").arg(*v);
                o.watch = WatchFilter(names.indexOf(*v));
            } else if (arg == QLatin1String("--match")) {
                bool ok = false;
                const int m = v->toInt(&ok);
                if (!ok || m < 0 || m > 2)
                    return QStringLiteral("--match takes 0, 1 or 2");
                o.match = m;
            } else {
                return QStringLiteral("unknown option %1").arg(arg);
            }
        } else {
            plain.append(arg);
        }
    }
    if (plain.size() != 2)
        return QStringLiteral("needs ACCOUNT_DIR and SECTION");
    o.dir = plain.at(0);
    o.sectionWord = plain.at(1);
    return {};
}

// The store reads a copy: the page may write (the last Live category), and
// a diagnostic leaves its input as it was.
bool readableObject(const QString &path)
{
    // Checked before the store is given the file, so that an empty file or a JSON array ends in an
    // error message instead of a listing made without the user's data.
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    QJsonParseError error{};
    const QJsonDocument json = QJsonDocument::fromJson(file.readAll(), &error);
    return error.error == QJsonParseError::NoError && json.isObject();
}

} // namespace

// Builds the catalogue, then the settings, the optional user store and the adult lock, and gives
// them to a BrowseState through callbacks. The options are applied to that state and its rows and
// items printed. Only a command line that does not parse returns 2; other failures return 1.
int runBrowse(const QStringList &args)
{
    BrowseOptions o;
    if (const QString why = parse(args, o); !why.isEmpty())
        return fail(why, 2);
    // A section the tool does not know is bad input, not a usage slip.
    const std::optional<Section> section = sectionOf(o.sectionWord);
    if (!section)
        return fail(QStringLiteral("unknown section %1 (live, movie, series)").arg(o.sectionWord));
    o.section = *section;
    // Declared before the settings and the store, whose files lie in it, so the folder is removed
    // only after both are destroyed.
    QTemporaryDir scratch;
    if (!scratch.isValid())
        return fail(QStringLiteral("no temporary folder"));

    if (!QFileInfo(o.dir).isDir())
        return fail(QStringLiteral("cannot read the account folder %1").arg(o.dir));
    CatalogPtr catalog;
    try {
        // Variants are merged as by default in the catalog command. The last argument lets adult
        // titles into the catalogue: with --locked they must be there for the lock to have
        // something to act on.
        catalog = buildCatalogFromDir(o.dir, true, o.locked);
    } catch (const std::exception &e) {
        return fail(QString::fromUtf8(e.what()));
    }
    if (!catalog)
        return fail(QStringLiteral("build gave no catalogue"));

    // Default settings, never loaded: loading would reach for secure storage.
    SettingsStore settings(scratch.filePath(QStringLiteral("settings.json")));
    // Stays null without --user-data; the callbacks below pass that null on or test for it.
    std::unique_ptr<UserStore> store;
    if (o.userData) {
        if (!readableObject(*o.userData))
            return fail(QStringLiteral("cannot read user data %1").arg(*o.userData));
        const QString copy = scratch.filePath(QStringLiteral("user.json"));
        if (!QFile::copy(*o.userData, copy))
            return fail(QStringLiteral("cannot copy user data %1").arg(*o.userData));
        store = std::make_unique<UserStore>(copy);
        // Blocks until the asynchronous load is done, so the state below does not start from a
        // half-read store.
        QCoro::waitFor(store->load());
    }

    // Declared before the lock, which is given its address, so that it outlives the lock.
    MemorySecureStorage secrets;
    AdultLock lock;
    lock.setStorage(&secrets);
    AdultLockHooks hooks;
    hooks.settings = [&settings] { return &settings; };
    hooks.catalog = [catalog] { return catalog; };
    lock.setHooks(hooks);
    // Showing adult content is switched on together with a PIN, so the listing is made with the
    // lock set up. The PIN's value does not reach the output, and no later step here enters it.
    if (o.locked) {
        settings.setShowAdult(true);
        try {
            QCoro::waitFor(lock.setPin(QStringLiteral("1234")));
        } catch (const std::exception &e) {
            return fail(QStringLiteral("cannot set the PIN: %1").arg(QString::fromUtf8(e.what())));
        }
    }

    // These callbacks mostly capture locals of this function by reference. The state that uses
    // them is declared after those locals, so it is destroyed first.
    BrowseInputs in;
    in.catalog = [catalog] { return catalog; };
    in.userStore = [&store] { return store.get(); };
    in.settings = [&settings] { return &settings; };
    in.adult = [&lock] { return &lock; };
    in.langPrefs = [&settings] { return settings.langPrefs(); };
    // No value means that language does not apply: live channels, or no active preference.
    // Otherwise the information stored for the title wins, and the hint carried by the movie or
    // series is used only when there is none. If both are missing, evaluateLang gets an empty
    // optional.
    in.langMatch = [&settings, &store](const CatalogItem &item) -> std::optional<LangMatch> {
        const LangPrefs prefs = settings.langPrefs();
        if (item.section == Section::live || !prefs.active())
            return std::nullopt;
        std::optional<LangInfo> info = store ? store->langInfo(item.key) : std::nullopt;
        if (!info) {
            if (const auto *movie = dynamic_cast<const Movie *>(&item))
                info = movie->langHint;
            else if (const auto *series = dynamic_cast<const Series *>(&item))
                info = series->langHint;
        }
        return evaluateLang(info, prefs);
    };

    BrowseState state(o.section, in);
    state.load();
    // Sort and match go to the settings and the watch filter to the session map, each under the
    // state's section key, so only this section is affected.
    if (o.sort)
        settings.setSort(state.sectionKey(), *o.sort);
    if (o.match)
        settings.setMatchFilter(state.sectionKey(), *o.match);
    if (o.watch)
        watchFilterSession().insert(state.sectionKey(), *o.watch);
    // Loaded again because the options above were written after the first load. The category and
    // the query are then set on the state directly.
    state.load();
    state.recompute();
    state.selectCat(o.category);
    state.setQuery(o.query);

    // One tab-separated line for each entry, rows before items. A row such as "row, 12, Drama, 40"
    // gives the id, the English name and the count; an item gives its key and name.
    LineWriter out(stdout);
    for (const BrowseRow &row : state.rows())
        out.field("row").tab().field(row.id).tab().field(row.englishName()).tab().number(row.count).endLine();
    for (ItemRef item : state.items())
        out.field("item").tab().field(item->key).tab().field(item->name).endLine();
    // A failed write must change the exit code, or a cut-off listing could pass for a complete
    // one.
    if (!out.finish())
        return fail(QStringLiteral("cannot write the output"));
    if (store)
        store->dispose();
    return 0;
}

} // namespace zelvo::tool
