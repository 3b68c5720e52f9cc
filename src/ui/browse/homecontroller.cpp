/*
 * Keeps Home's rows and account line in step with the catalogue, the settings and the search text.
 * Each refresh ends in _build(), which picks dashboard or search rows, hands them to the row model
 * and emits changed(). In the app a search runs on a worker: prepareQuery() can start it during
 * typing, and setQuery() takes that scan over or starts its own. A run counter drops answers to
 * older texts, and results are applied back on the controller's thread.
 */
#include "ui/browse/homecontroller.h"

#include "ui/browse/catalogfollow.h"

#include "data/formatting.h"
#include "data/settings/settingsstore.h"
#include "data/userstore/userstore.h"
#include "features/adult/adultlock.h"
#include "state/appstate.h"
#include "ui/kit/l10n.h"

#include <QFutureWatcher>
#include <QtConcurrent/QtConcurrentRun>

namespace zelvo {

HomeController::HomeController(QObject *parent)
    : QObject(parent), _inputs(BrowseInputs::app()), _clock([] { return QDateTime::currentDateTime(); }),
      _home(_inputs), _searchAside(true), _appAccount(true)
{
}

// By the time _home is built, inputs has been moved from, so _home takes the member. That needs
// _inputs to stay declared before _home in the class.
HomeController::HomeController(BrowseInputs inputs, Clock clock, QObject *parent)
    : QObject(parent), _inputs(std::move(inputs)), _clock(std::move(clock)), _home(_inputs)
{
    rebuild();
}

void HomeController::componentComplete()
{
    AppState &app = AppState::instance();
    connect(&app, &AppState::accountInfoChanged, this, &HomeController::rebuild);
    connect(&app, &AppState::changed, this, &HomeController::rebuild);
    new CatalogFollow(this, _inputs.settings, [this] { rebuild(); });
    // The app's constructor builds nothing, so this gives the page its first rows.
    rebuild();
}

bool HomeController::hasAccount() const
{
    return _inputs.userStore() != nullptr;
}

bool HomeController::hasList() const
{
    if (!hasAccount())
        return false;
    const CatalogPtr catalog = _inputs.catalog();
    return catalog && !catalog->isEmpty();
}

bool HomeController::focusSearch() const
{
    SettingsStore *settings = _inputs.settings();
    return settings ? settings->focusSearchOnOpen() : true;
}

void HomeController::rebuild()
{
    _build(true);
}

// newData is false when just the search text changed, so typing does not move dataRevision.
// scanned is a worker's finished answer for _query; with null the search is done here, on the
// calling thread.
void HomeController::_build(bool newData, const HomeRows::Scan *scanned)
{
    const L10nPtr l10n = L10n::active();
    // Covers a closed account as well as an empty catalogue. _query is kept, so its rows come back
    // with the next build that has a list.
    if (!hasList())
        _rows.clear();
    else if (_query.isEmpty())
        _rows = _home.dashboard(*l10n);
    else
        _rows = _home.search(_query, *l10n, scanned);
    if (newData)
        ++_dataRevision;
    if (_prepared.catalog && _prepared.catalog != _inputs.catalog())
        _prepared = {}; // another catalogue's names: not kept alive for a text that may never settle
    _rowModel.assign(_rows);

    if (_appAccount) {
        const AppState &app = AppState::instance();
        const std::optional<Profile> &profile = app.profile();
        // Without a profile there is no name, and of() returns before it reads the kind, so xtream
        // is a mere filler here.
        _account = HomeAccountLine::of(*l10n, profile ? std::optional<QString>(profile->name()) : std::nullopt,
                                       app.accountInfo(), profile ? profile->kind() : ProfileKind::xtream, _clock());
    } else {
        _account = HomeAccountLine::of(*l10n, std::nullopt, std::nullopt, ProfileKind::xtream, _clock());
    }
    Q_EMIT changed();
}

bool HomeController::setQuery(const QString &text)
{
    const QString query = BrowseState::normalizeQuery(text);
    // Compared with _wanted, as _query lags behind while a scan is running.
    if (query == _wanted)
        return false;
    _wanted = query;
    // Raised for texts applied at once too. If the field is cleared while "ab" is being scanned,
    // the late answer then carries an old run number and cannot bring its rows back.
    ++_searchRun;
    if (!_searchAside || query.isEmpty() || !hasList()) {
        _query = query;
        _build(false);
    } else {
        _startSearch();
    }
    return true;
}

namespace {

// The indexes are made here, once per catalogue; the worker only reads
// their names while it holds the catalogue.
QFuture<HomeRows::Scan> scanAside(const CatalogPtr &catalog, const QString &query)
{
    const auto indexes = HomeRows::indexes(*catalog);
    return QtConcurrent::run([catalog, indexes, query] { return HomeRows::scan(indexes, query); });
}

} // namespace

void HomeController::prepareQuery(const QString &text)
{
    if (!_searchAside || !hasList())
        return;
    const QString query = BrowseState::normalizeQuery(text);
    if (query.isEmpty() || query == _wanted) {
        _prepareNext.clear(); // a text typed before this one is no longer wanted
        return;
    }
    // One slot, overwritten by each newer text. If "ab" and "abc" are typed while "a" is being
    // scanned, "ab" is skipped and "abc" is next.
    _prepareNext = query;
    if (!_prepared.scan.isValid() || _prepared.scan.isFinished())
        _prepare();
}

void HomeController::_prepare()
{
    const CatalogPtr catalog = _inputs.catalog();
    // Taking the text empties the slot, so the call made when a scan finishes stops here if
    // nothing was typed meanwhile. The same text in the same catalogue is not scanned twice.
    const QString query = std::exchange(_prepareNext, QString());
    if (query.isEmpty() || !catalog || (query == _prepared.query && catalog == _prepared.catalog))
        return;
    _prepared = {query, catalog, scanAside(catalog, query)};
    // Started one after the other, so that fast typing keeps one worker
    // busy at most; the watcher goes with this controller.
    auto *watcher = new QFutureWatcher<HomeRows::Scan>(this);
    connect(watcher, &QFutureWatcher<HomeRows::Scan>::finished, this, [this, watcher] {
        watcher->deleteLater();
        _prepare();
    });
    watcher->setFuture(_prepared.scan);
}

void HomeController::_startSearch()
{
    const CatalogPtr catalog = _inputs.catalog();
    const quint64 run = _searchRun;
    const QString query = _wanted;
    _prepareNext.clear();
    QFuture<HomeRows::Scan> scan;
    // Both must match, since a scan's answer belongs to the catalogue it read. A scan that is
    // still running is taken over as well and awaited below.
    if (_prepared.query == query && _prepared.catalog == catalog)
        scan = _prepared.scan;
    _prepared = {}; // taken, or of another text: it keeps no catalogue alive
    // With the answer already there, the rows change before setQuery() returns.
    if (scan.isValid() && scan.isFinished()) {
        const HomeRows::Scan scanned = scan.result();
        _query = query;
        _build(false, &scanned);
        return;
    }
    if (!scan.isValid())
        scan = scanAside(catalog, query);
    auto *watcher = new QFutureWatcher<HomeRows::Scan>(this);
    // Catalogue, run and text are captured as they were at the start, because the members may have
    // moved on when the scan ends.
    connect(watcher, &QFutureWatcher<HomeRows::Scan>::finished, this, [this, watcher, catalog, run, query] {
        watcher->deleteLater();
        if (run != _searchRun)
            return; // a newer text asked for
        if (!hasList() || _inputs.catalog() != catalog) {
            // Another catalogue meanwhile: its own names are searched.
            _query = query;
            _build(false);
            return;
        }
        const HomeRows::Scan scanned = watcher->result();
        _query = query;
        _build(false, &scanned);
    });
    watcher->setFuture(scan);
}

void HomeController::selectRecent(const QString &key)
{
    SettingsStore *settings = _inputs.settings();
    if (!settings)
        return;
    // Stays empty for "all" and for unknown keys, which stores that no single section is chosen.
    std::optional<Section> section;
    if (key == QLatin1String("live"))
        section = Section::live;
    else if (key == QLatin1String("movie"))
        section = Section::movies;
    else if (key == QLatin1String("series"))
        section = Section::series;
    settings->setHomeRecentSection(section);
    // Without a settings signal in tests' own stores the row still follows.
    rebuild();
}

void HomeController::clearRecent()
{
    if (UserStore *store = _inputs.userStore())
        store->clearRecent();
    rebuild();
}

// The pointer leads into _rows, so it must not be kept across a _build(), which replaces them.
const HomeRow *HomeController::_row(const QString &key) const
{
    for (const HomeRow &row : _rows) {
        if (row.key == key)
            return &row;
    }
    return nullptr;
}

QStringList HomeController::itemKeys(const QString &rowKey) const
{
    QStringList keys;
    if (const HomeRow *row = _row(rowKey)) {
        for (const ItemPtr &item : row->items)
            keys.append(item->key);
    }
    return keys;
}

QStringList HomeController::channelKeys(const QString &rowKey) const
{
    ItemList channels;
    const HomeRow *row = _row(rowKey);
    if (!row)
        return {};
    // Channel and category rows ask _home for the visible channels instead of using the row's own
    // items. Other rows offer what they hold, which the loop below narrows to live items.
    if (row->kind == HomeRow::Kind::channels)
        channels = _home.visibleChannels();
    else if (row->kind == HomeRow::Kind::category)
        channels = _home.visibleChannelsOf(row->categoryId);
    else
        channels = row->items;
    QStringList keys;
    for (const ItemPtr &item : channels) {
        if (item->section == Section::live)
            keys.append(item->key);
    }
    return keys;
}

QVariantList HomeController::sectionCards() const
{
    const L10nPtr l10n = L10n::active();
    const CatalogPtr catalog = _inputs.catalog();
    const qint64 counts[3] = {catalog ? catalog->channels.size() : 0, catalog ? catalog->movies.size() : 0,
                              catalog ? catalog->series.size() : 0};
    QVariantList out;
    // sections, icons and counts are read with the same index, so their order must agree. The
    // media card has no section or count and is added by hand.
    const Section sections[] = {Section::live, Section::movies, Section::series};
    const char *icons[] = {"live_tv", "movie", "tv"};
    for (int i = 0; i < 3; ++i) {
        out.append(QVariantMap{{QStringLiteral("key"), HomeRowModel::sectionWord(sections[i])},
                               {QStringLiteral("title"), SectionL10n::label(sections[i], *l10n)},
                               {QStringLiteral("subtitle"), HomeRows::countText(sections[i], counts[i], *l10n)},
                               {QStringLiteral("icon"), QString::fromLatin1(icons[i])}});
    }
    out.append(QVariantMap{{QStringLiteral("key"), QStringLiteral("media")},
                           {QStringLiteral("title"), l10n->pick(QStringLiteral("Home Media"), QStringLiteral("Ev Ağı"))},
                           {QStringLiteral("subtitle"),
                            l10n->pick(QStringLiteral("NAS & computers"), QStringLiteral("NAS ve bilgisayar"))},
                           {QStringLiteral("icon"), QStringLiteral("lan")}});
    return out;
}

double HomeRules::posterWidth(double windowWidth)
{
    // Sized for five and a half posters after taking off 64: a window of 724 gives 120. The limits
    // are reached at 526 and 1054.
    return std::clamp((windowWidth - 64.0) / 5.5, 84.0, 180.0);
}

QVariantMap HomeRules::cardMetrics(double availableWidth)
{
    // A quarter of the width for each of the four section cards, less 8. 632 gives 150 and the
    // large sizes, 512 gives 120 and the medium ones; below that an icon size of 0 means no icon.
    const double x = availableWidth / 4.0 - 8.0;
    auto metrics = [](double iconSize, double iconInset, double gap, double sideInset) {
        return QVariantMap{{QStringLiteral("iconSize"), iconSize},
                           {QStringLiteral("iconInset"), iconInset},
                           {QStringLiteral("gap"), gap},
                           {QStringLiteral("sideInset"), sideInset}};
    };
    if (x >= 150)
        return metrics(20, 6, 10, 10);
    if (x >= 120)
        return metrics(18, 4, 8, 8);
    return metrics(0, 0, 0, 10);
}

} // namespace zelvo
