/*
 * Drives the in-player list: it works out the categories and rows for the shown tab and turns a
 * tapped row into a PlayerPick for the host's callback. Tab, category and search changes end in
 * _refreshList, which rebuilds through _recompute, announces the change and then asks the view to
 * scroll. Guarded categories and items pass through a replaceable gate first. Episode loading,
 * gates and series lookups are coroutines, so state can change while they wait; each checks that
 * the object still exists and is open before touching members again.
 */
#include "ui/player/sidelist/playersidelist.h"

#include "data/settings/settingsstore.h"
#include "data/sources/episodelist.h"
#include "data/userstore/userstore.h"
#include "features/adult/adultlock.h"
#include "state/appstate.h"
#include "ui/kit/l10n.h"

#include <QJsonObject>
#include <QPointer>
#include <QQmlEngine>

namespace zelvo {

namespace {

// Being a coroutine lets this stand in for a gate that really waits; it finishes with false at
// once.
QCoro::Task<bool> refuse(ItemPtr)
{
    co_return false;
}

QCoro::Task<bool> refuseCategory(Section, QString)
{
    co_return false;
}

} // namespace

PlayerSideList::Gate PlayerSideList::adultGate = &refuse;
PlayerSideList::CategoryGate PlayerSideList::adultCategoryGate = &refuseCategory;

PlayerSideList::PlayerSideList(ItemPtr current, std::optional<Episode> episode, QList<Episode> episodes,
                               std::function<void(PlayerPick)> onPick, QObject *parent)
    : QObject(parent), _current(std::move(current)), _episode(std::move(episode)), _episodes(std::move(episodes)),
      _onPick(std::move(onPick))
{
    // The view reads the rows through a property; they stay the list's.
    QQmlEngine::setObjectOwnership(&_rows, QQmlEngine::CppOwnership);
    _debounce.setSingleShot(true);
    _debounce.setInterval(kDebounceMs);
    // Typed text becomes the active query here, so a burst of keystrokes costs one rebuild, 140 ms
    // after the last.
    connect(&_debounce, &QTimer::timeout, this, [this] {
        if (_closed)
            return;
        _query = _fieldText;
        _refreshList();
    });
    // Playback of a known episode opens on its siblings; a series without one opens on the series
    // tab, and no current item means live.
    if (hasEpisodes() && _episode)
        _tab = SideTab::episodes;
    else if (!_current)
        _tab = SideTab::live;
    else
        _tab = _current->section == Section::live ? SideTab::live
            : _current->section == Section::movies ? SideTab::movies
                                                   : SideTab::series;
    if (_tab == SideTab::episodes && _episodes.isEmpty())
        _loadEpisodes();
    // Loading has at most started by now, so this may build an empty episode list; _loadEpisodes
    // rebuilds it when the answer arrives.
    _recompute();
    // Catalog and lock changes rebuild without scrollTo, so the list doesn't request a jump while
    // someone is browsing.
    connect(&AppState::instance(), &AppState::catalogChanged, this, [this] {
        _recompute();
        emit changed();
    });
    connect(&AdultLock::instance(), &AdultLock::changed, this, [this] {
        _recompute();
        emit changed();
    });
}

PlayerSideList::~PlayerSideList()
{
    _closed = true;
}

bool PlayerSideList::hasEpisodes() const
{
    // The cast gives null for a null pointer too, so having no current item means no episodes tab.
    return dynamic_cast<const Series *>(_current.get()) != nullptr;
}

std::optional<Section> PlayerSideList::_section() const
{
    switch (_tab) {
    case SideTab::live:
        return Section::live;
    case SideTab::movies:
        return Section::movies;
    case SideTab::series:
        return Section::series;
    case SideTab::episodes:
        // Episodes belong to no catalog section, so callers must handle the empty result before
        // using it.
        return std::nullopt;
    }
    return std::nullopt;
}

SortMode PlayerSideList::_sort(Section section) const
{
    AppState &state = AppState::instance();
    if (!state.hasSettings())
        return SortMode::provider;
    const QString word = section == Section::live ? QStringLiteral("live")
        : section == Section::movies              ? QStringLiteral("movie")
                                                  : QStringLiteral("series");
    return state.settings().sortFor(word);
}

void PlayerSideList::_recompute()
{
    // The row model reads _items directly, so the rows may be replaced only between beginRebuild
    // and endRebuild.
    _rows.beginRebuild();
    _items.clear();
    _cats.clear();
    if (_tab == SideTab::episodes) {
        QList<int> seasons;
        for (const Episode &episode : std::as_const(_episodes)) {
            if (!seasons.contains(episode.season))
                seasons.append(episode.season);
        }
        std::sort(seasons.begin(), seasons.end());
        const L10nPtr l = L10n::active();
        for (int season : seasons)
            _cats.append({QString::number(season),
                          l->pick(QStringLiteral("Season %1"), QStringLiteral("Sezon %1")).arg(season)});
        // The season is the one last chosen, else the playing one, else the first. With seasons 1
        // and 3 loaded and season 2 playing, "2" is unknown and "1" is taken.
        QString chosen = _catByTab.contains(int(_tab)) ? _catByTab.value(int(_tab))
            : _episode                                  ? QString::number(_episode->season)
                                                        : QString();
        const bool known = std::any_of(_cats.cbegin(), _cats.cend(),
                                       [&](const SideCategory &c) { return c.id == chosen; });
        if (!known)
            chosen = _cats.isEmpty() ? QString() : _cats.first().id;
        _catByTab.insert(int(_tab), chosen);
        for (const Episode &episode : std::as_const(_episodes)) {
            if (QString::number(episode.season) == chosen)
                _items.append(episode);
        }
    } else {
        const Section section = *_section();
        AppState &state = AppState::instance();
        const CatalogPtr catalog = state.catalog() ? state.catalog() : Catalog::empty();
        const UserStore *store = state.userStore();
        _cats = sideCategories(*catalog, section, store);
        QString chosen = _catByTab.contains(int(_tab)) ? _catByTab.value(int(_tab))
                                                        : sideDefaultCategory(*catalog, section, _current, store);
        const bool known = std::any_of(_cats.cbegin(), _cats.cend(),
                                       [&](const SideCategory &c) { return c.id == chosen; });
        // A remembered category may have vanished or become guarded since it was chosen, so it is
        // checked again at every rebuild and replaced by "__all".
        if (!known || AdultLock::instance().guardsCategory(section, chosen))
            chosen = QStringLiteral("__all");
        // The checked choice is stored back because category() reads this map, keeping the label
        // and the rows in agreement.
        _catByTab.insert(int(_tab), chosen);
        for (const ItemPtr &item : sideItems(*catalog, section, chosen, store, _query, _sort(section)))
            _items.append(item);
    }
    // Zero also stands for "not found", so users of the index must confirm the match with
    // _isCurrent. Among duplicates the first wins.
    _currentIndex = 0;
    for (qsizetype i = 0; i < _items.size(); ++i) {
        if (_isCurrent(_items.at(i))) {
            _currentIndex = int(i);
            break;
        }
    }
    _rows.endRebuild();
}

void PlayerSideList::_refreshList()
{
    _recompute();
    // The view hears of the new rows before it is told where to scroll. Row 5 gives (5 - 3) * 56 =
    // 112; no match gives offset 0.
    emit changed();
    int index = -1;
    for (qsizetype i = 0; i < _items.size(); ++i) {
        if (_isCurrent(_items.at(i))) {
            index = int(i);
            break;
        }
    }
    emit scrollTo(offsetFor(index));
}

bool PlayerSideList::_isCurrent(const Row &row) const
{
    if (const Episode *episode = std::get_if<Episode>(&row))
        return _episode && episode->id == _episode->id;
    const ItemPtr &item = std::get<ItemPtr>(row);
    // Keys are compared rather than pointers, so a different object with the same key still counts
    // as the current item.
    return _current && item && item->key == _current->key;
}

void PlayerSideList::setTab(int tab)
{
    const auto wanted = SideTab(tab);
    if (wanted == _tab || (wanted == SideTab::episodes && !hasEpisodes()))
        return;
    _tab = wanted;
    // A load already in flight isn't repeated, while an empty list left by a failure is tried
    // again on the next visit. The query is kept across tabs.
    if (_tab == SideTab::episodes && _episodes.isEmpty() && !_loadingEpisodes)
        _loadEpisodes();
    _refreshList();
}

void PlayerSideList::setCat(const QString &categoryId)
{
    if (categoryId != category())
        _setCat(categoryId);
}

// The id is taken by value because the caller's string may be gone once the gate suspends this
// coroutine.
QCoro::Task<> PlayerSideList::_setCat(QString categoryId)
{
    QPointer<PlayerSideList> self(this);
    const std::optional<Section> section = _section();
    if (section && AdultLock::instance().guardsCategory(*section, categoryId)) {
        // The old category stays selected until the gate agrees; a refusal leaves rows and choice
        // as they were.
        const bool allowed = co_await adultCategoryGate(*section, categoryId);
        if (!allowed || !self || _closed)
            co_return;
    }
    _catByTab.insert(int(_tab), categoryId);
    _refreshList();
}

void PlayerSideList::onQuery(const QString &text)
{
    // The field's text is kept apart from _query, which filters the rows and doesn't change until
    // the timer fires.
    _fieldText = text;
    emit changed();
    _debounce.start();
}

void PlayerSideList::clearQuery()
{
    _fieldText.clear();
    // A pending timeout would otherwise rebuild the list a second time.
    _debounce.stop();
    _query.clear();
    _refreshList();
}

QCoro::Task<> PlayerSideList::_loadEpisodes()
{
    auto series = std::dynamic_pointer_cast<const Series>(_current);
    IptvSource *source = AppState::instance().source();
    if (!series || !source)
        co_return;
    QPointer<PlayerSideList> self(this);
    // No signal is sent here: the constructor has no listeners yet, and setTab refreshes right
    // after calling.
    _loadingEpisodes = true;
    _episodesFailed = false;
    try {
        const QJsonObject info = co_await source->seriesInfo(series->seriesId);
        if (!self || _closed)
            co_return;
        _episodes = parseEpisodes(info.value(QStringLiteral("episodes")));
        if (UserStore *store = AppState::instance().userStore()) {
            QStringList ids;
            for (const Episode &episode : std::as_const(_episodes))
                ids.append(episode.id);
            // Storing the ids with the series id leaves the user store a record of which episodes
            // belong to it.
            store->rememberSeriesEpisodes(series->seriesId, ids);
        }
    } catch (const std::exception &) {
        if (!self)
            co_return;
        // A failure doesn't end the coroutine: it falls through to the refresh, so the loading
        // state clears and emptyText can report it.
        _episodesFailed = true;
    }
    if (!self || _closed)
        co_return;
    _loadingEpisodes = false;
    _refreshList();
}

void PlayerSideList::tap(int index)
{
    // An index outside the present rows is ignored.
    if (index >= 0 && index < _items.size())
        _tap(_items.at(index));
}

// The row is a copy, because _items can be rebuilt while the gate waits and a reference into it
// would dangle.
QCoro::Task<> PlayerSideList::_tap(Row row)
{
    QPointer<PlayerSideList> self(this);
    UserStore *store = AppState::instance().userStore();
    if (const Episode *episode = std::get_if<Episode>(&row)) {
        _onPick(episodePick(_current, *episode, _episodes, store));
        co_return;
    }
    const ItemPtr item = std::get<ItemPtr>(row);
    // Checked ahead of the gate, so nobody is asked for permission for a tap that would be
    // dropped.
    if (auto series = std::dynamic_pointer_cast<const Series>(item); series && _resolvingKey)
        co_return; // one series fetch at a time
    if (AdultLock::instance().guards(*item)) {
        const bool allowed = co_await adultGate(item);
        if (!allowed || !self || _closed)
            co_return;
    }
    if (auto channel = std::dynamic_pointer_cast<const Channel>(item)) {
        PlayerPick pick;
        pick.item = channel;
        pick.channels = _zapList(channel);
        _onPick(pick);
    } else if (auto movie = std::dynamic_pointer_cast<const Movie>(item)) {
        // The listed movies go along with the pick in their displayed order; the filter skips rows
        // that hold episodes.
        ItemList rows;
        for (const Row &each : std::as_const(_items)) {
            if (const ItemPtr *listed = std::get_if<ItemPtr>(&each))
                rows.append(*listed);
        }
        _onPick(moviePick(movie, store, rows));
    } else if (auto series = std::dynamic_pointer_cast<const Series>(item)) {
        _tapSeries(series);
    }
}

QCoro::Task<> PlayerSideList::_tapSeries(std::shared_ptr<const Series> series)
{
    // Checked again because two taps can both wait at the gate before either has set
    // _resolvingKey.
    if (_resolvingKey)
        co_return;
    QPointer<PlayerSideList> self(this);
    _resolvingKey = series->key;
    _failedKey.reset();
    // Spinner and failure marks are derived from the two keys, so the existing rows are told to
    // re-read them without a rebuild.
    _rows.marksChanged();
    emit changed();
    std::optional<PlayerPick> pick;
    QString failure;
    const L10nPtr l = L10n::active();
    try {
        pick = co_await resolveSeriesPick(series);
        // An empty answer is treated like an error, with its own text, so the tapped row explains
        // why nothing started.
        if (!pick)
            failure = l->pick(QStringLiteral("No episodes in this series"), QStringLiteral("Bu dizide bölüm yok"));
    } catch (const std::exception &) {
        failure = l->pick(QStringLiteral("Couldn't load episodes"), QStringLiteral("Bölümler alınamadı"));
    }
    if (!self || _closed)
        co_return;
    _resolvingKey.reset();
    if (!failure.isEmpty()) {
        _failedKey = series->key;
        _failedText = failure;
    }
    _rows.marksChanged();
    emit changed();
    // The callback runs last, after the marks are settled, so no member is touched if the host
    // discards the list in response.
    if (pick)
        _onPick(*pick);
}

// Without a query the channels to zap through are the shown rows. With one, they come unfiltered
// from the live tab's category, so zapping isn't confined to search hits. If the picked channel
// isn't there, its default category is used instead.
QList<ChannelPtr> PlayerSideList::_zapList(const ChannelPtr &picked) const
{
    QList<ChannelPtr> channels;
    const auto channelsOf = [](const auto &rows) {
        QList<ChannelPtr> found;
        for (const auto &row : rows) {
            ItemPtr item;
            // The helper accepts both _items, whose rows are variants, and the plain item lists
            // from sideItems; the branch is settled at compile time.
            if constexpr (std::is_same_v<std::decay_t<decltype(row)>, Row>) {
                if (const ItemPtr *listed = std::get_if<ItemPtr>(&row))
                    item = *listed;
            } else {
                item = row;
            }
            if (auto channel = std::dynamic_pointer_cast<const Channel>(item))
                found.append(channel);
        }
        return found;
    };
    if (_query.isEmpty())
        return channelsOf(_items);
    AppState &state = AppState::instance();
    const CatalogPtr catalog = state.catalog() ? state.catalog() : Catalog::empty();
    const SortMode sort = _sort(Section::live);
    const QString liveCat = _catByTab.value(int(SideTab::live), QStringLiteral("__all"));
    channels = channelsOf(sideItems(*catalog, Section::live, liveCat, state.userStore(), {}, sort));
    for (const ChannelPtr &channel : std::as_const(channels)) {
        if (channel->key == picked->key)
            return channels;
    }
    const QString fallback = sideDefaultCategory(*catalog, Section::live, picked, state.userStore());
    return channelsOf(sideItems(*catalog, Section::live, fallback, state.userStore(), {}, sort));
}

QVariantList PlayerSideList::rows() const
{
    QVariantList rows;
    for (int i = 0; i < _rows.rowCount(); ++i)
        rows.append(_rows.map(i));
    return rows;
}

QVariantList PlayerSideList::categories() const
{
    QVariantList list;
    for (const SideCategory &category : _cats)
        list.append(QVariantMap{{QStringLiteral("id"), category.id}, {QStringLiteral("label"), category.label}});
    return list;
}

QString PlayerSideList::tabLabel(int tab)
{
    const L10nPtr l = L10n::active();
    switch (SideTab(tab)) {
    case SideTab::live:
        return l->pick(QStringLiteral("Live TV"), QStringLiteral("Canlı TV"));
    case SideTab::movies:
        return l->pick(QStringLiteral("Movies"), QStringLiteral("Filmler"));
    case SideTab::series:
        return l->pick(QStringLiteral("Series"), QStringLiteral("Diziler"));
    case SideTab::episodes:
        return l->pick(QStringLiteral("Episodes"), QStringLiteral("Bölümler"));
    }
    // The tab arrives as a plain int, so a value outside the enum ends here with an empty label.
    return {};
}

QString PlayerSideList::searchHint() const
{
    const QString label = tabLabel(int(_tab));
    // The whole phrase is joined per language because Turkish puts the tab's name first.
    return L10n::active()->pick(QStringLiteral("Search ") + label, label + QStringLiteral(" içinde ara"));
}

QString PlayerSideList::categoryLabel() const
{
    const QString chosen = category();
    for (const SideCategory &each : _cats) {
        if (each.id == chosen)
            return each.label;
    }
    return {};
}

QString PlayerSideList::emptyText() const
{
    const L10nPtr l = L10n::active();
    // Episode rows aren't filtered by the query, so this tab tells a failed load from an empty
    // series instead of mentioning results.
    if (_tab == SideTab::episodes)
        return _episodesFailed ? l->pick(QStringLiteral("Couldn't load episodes"), QStringLiteral("Bölümler alınamadı"))
                               : l->pick(QStringLiteral("No episodes in this series"),
                                         QStringLiteral("Bu dizide bölüm yok"));
    return _query.isEmpty() ? l->pick(QStringLiteral("Nothing in this list"), QStringLiteral("Bu listede içerik yok"))
                            : l->pick(QStringLiteral("No results found"), QStringLiteral("Sonuç bulunamadı"));
}

} // namespace zelvo
