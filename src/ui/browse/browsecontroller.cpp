/*
 * Keeps one section's browse page in step with the catalogue, the account and the settings.
 * BrowseState works out the categories and items, _publish hands the items to the grid model and
 * emits changed, and QML then reads the other properties again. A new category, query, sort or
 * watch filter takes the same path and also sends the grid to its top. Until _start has made the
 * state, calls that need it return a default or do nothing.
 */
#include "ui/browse/browsecontroller.h"

#include "ui/browse/catalogfollow.h"

#include "data/settings/settingsstore.h"
#include "data/userstore/userstore.h"
#include "features/adult/adultlock.h"
#include "state/appstate.h"
#include "ui/kit/l10n.h"
#include "ui/kit/cards/watchmarks.h"

namespace zelvo {

namespace {

// An unknown key gives nullopt, which setSection uses to refuse it. The key of Section::movies is
// the singular "movie".
std::optional<Section> sectionOfKey(const QString &key)
{
    if (key == QLatin1String("live"))
        return Section::live;
    if (key == QLatin1String("movie"))
        return Section::movies;
    if (key == QLatin1String("series"))
        return Section::series;
    return std::nullopt;
}

QString keyOfSection(Section section)
{
    return section == Section::live ? QStringLiteral("live")
           : section == Section::movies ? QStringLiteral("movie") : QStringLiteral("series");
}

} // namespace

BrowseInputs BrowseInputs::app()
{
    // Each input is a function that looks its object up when called, so a change of account, store
    // or settings is seen without building the inputs again.
    BrowseInputs in;
    in.catalog = [] {
        CatalogPtr catalog = AppState::instance().catalog();
        return catalog ? catalog : Catalog::empty();
    };
    in.userStore = [] { return AppState::instance().userStore(); };
    in.settings = [] {
        AppState &state = AppState::instance();
        return state.hasSettings() ? &state.settings() : nullptr;
    };
    in.adult = [] { return &AdultLock::instance(); };
    in.langPrefs = [] { return AppState::instance().langPrefs(); };
    in.langMatch = [](const CatalogItem &item) { return AppState::instance().langMatch(item); };
    return in;
}

// Made by QML, the controller waits: section is set as a property after construction, so _start
// runs in componentComplete.
BrowseController::BrowseController(QObject *parent) : QObject(parent), _inputs(BrowseInputs::app()) {}

// The section is known here, so the state is built right away. No CatalogFollow is made on this
// path, which leaves calling recompute to the owner.
BrowseController::BrowseController(Section section, BrowseInputs inputs, QObject *parent)
    : QObject(parent), _sectionKey(keyOfSection(section)), _inputs(std::move(inputs))
{
    _start();
}

BrowseController::~BrowseController() = default;

void BrowseController::setSection(const QString &key)
{
    // Only a known key is stored, which is why _start can dereference the optional untested. After
    // completion a new section is ignored, since the state is already built for the old one.
    if (_complete || key == _sectionKey || !sectionOfKey(key))
        return;
    _sectionKey = key;
    Q_EMIT sectionChanged();
}

void BrowseController::componentComplete()
{
    _complete = true;
    // The follower is made before _start, so its callback could come while there is no state yet;
    // recompute returns in that case.
    new CatalogFollow(this, _inputs.settings, [this] { recompute(); });
    _start();
}

void BrowseController::_start()
{
    _state = std::make_unique<BrowseState>(*sectionOfKey(_sectionKey), _inputs);
    _state->load();
    _state->recompute();
    _publish();
}

void BrowseController::_publish()
{
    UserStore *store = _inputs.userStore();
    // The model keeps the function below until the next reset, and the store may go before that;
    // the guard then makes the answer -1, the value for no progress. Items other than movies give
    // -1 as well.
    QPointer<UserStore> guard(store);
    _items.reset(_state->items(), _state->catalog(), _state->generation(), [guard](const CatalogItem &item) -> double {
        if (!guard || item.section != Section::movies)
            return -1.0;
        const std::optional<Progress> progress = guard->progress(item.key);
        return progress ? progress->fraction() : -1.0;
    });
    // Comes after the model reset, so QML reading on changed finds the grid and the properties in
    // agreement.
    Q_EMIT changed();
}

void BrowseController::recompute()
{
    if (!_state)
        return;
    _state->recompute();
    _publish();
}

void BrowseController::accountChanged()
{
    if (!_state)
        return;
    _state->resetForAccount();
    _publish();
}

QVariantList BrowseController::rows() const
{
    QVariantList out;
    if (!_state)
        return out;
    const L10nPtr l10n = L10n::active();
    for (const BrowseRow &row : _state->rows()) {
        out.append(QVariantMap{{QStringLiteral("id"), row.id},
                               {QStringLiteral("name"), row.name(*l10n)},
                               {QStringLiteral("count"), row.count},
                               {QStringLiteral("icon"), row.icon},
                               {QStringLiteral("pseudo"), row.pseudo()}});
    }
    return out;
}

bool BrowseController::hasList() const
{
    if (!_inputs.userStore())
        return false;
    const CatalogPtr catalog = _inputs.catalog();
    return catalog && !catalog->isEmpty();
}

bool BrowseController::sidebarOpen() const
{
    SettingsStore *settings = _inputs.settings();
    return settings ? settings->sidebarOpen() : true;
}

int BrowseController::gridColumns() const
{
    SettingsStore *settings = _inputs.settings();
    return settings ? settings->gridColumns() : 0;
}

QVariantMap BrowseController::emptyState() const
{
    if (!_state)
        return {};
    const L10nPtr l10n = L10n::active();
    auto pick = [&](const char *en, const char *tr) {
        return l10n->pick(QString::fromUtf8(en), QString::fromUtf8(tr));
    };
    QVariantMap out;
    // The order decides which reason is shown. With a query and a watch filter both set, the
    // button offers Clear; if the list is still empty once the query is gone, it offers Show all.
    if (!_state->query().isEmpty()) {
        out = {{QStringLiteral("icon"), QStringLiteral("search_off")},
               {QStringLiteral("title"), pick("No results found", "Sonuç bulunamadı")},
               {QStringLiteral("action"), QStringLiteral("clear")},
               {QStringLiteral("actionLabel"), pick("Clear", "Temizle")}};
    } else if (vod() && _state->watch() != WatchFilter::all && _state->hasStore()) {
        const QString label = WatchMarks::filterLabel(int(_state->watch()));
        out = {{QStringLiteral("icon"), QStringLiteral("filter_alt_off")},
               {QStringLiteral("title"), l10n->pick(QStringLiteral("Nothing here is “%1”.").arg(label),
                                                     QStringLiteral("Bu listede “%1” yok.").arg(label))},
               {QStringLiteral("action"), QStringLiteral("showAll")},
               {QStringLiteral("actionLabel"), pick("Show all", "Tümünü göster")}};
    } else {
        QString title;
        if (_state->cat() == BrowseState::kFav)
            title = pick("No favorites yet.\nLong-press any title to add it to your favorites.",
                         "Henüz favori yok.\nBir içeriğe uzun basarak favorilere ekleyebilirsiniz.");
        else if (_state->effectiveMatchMode() != 0)
            title = pick("Nothing matches your language preferences", "Dil tercihlerinize uyan içerik yok");
        else
            title = pick("Nothing in this list", "Bu listede içerik yok");
        // The button leads to the "all" category, so inside that category action and label stay
        // empty.
        const bool all = _state->cat() == BrowseState::kAll;
        out = {{QStringLiteral("icon"), QStringLiteral("inbox")},
               {QStringLiteral("title"), title},
               {QStringLiteral("action"), all ? QString() : QStringLiteral("all")},
               {QStringLiteral("actionLabel"), all ? QString() : pick("All", "Tümü")}};
    }
    return out;
}

QStringList BrowseController::itemKeys() const
{
    QStringList keys;
    if (!_state)
        return keys;
    keys.reserve(_state->items().size());
    // Same source and order as the grid model, so position n here is row n there.
    for (ItemRef item : _state->items())
        keys.append(item->key);
    return keys;
}

bool BrowseController::guardsCategory(const QString &id) const
{
    // The adult input may be left unset; without a lock nothing is guarded.
    AdultLock *lock = _inputs.adult ? _inputs.adult() : nullptr;
    return _state && lock && lock->guardsCategory(_state->section(), id);
}

void BrowseController::selectCat(const QString &id)
{
    if (!_state)
        return;
    _state->selectCat(id);
    _publish();
    Q_EMIT jumpTop();
}

void BrowseController::setQuery(const QString &text)
{
    // A false from the state ends the call here, without a model reset or a jump to the top.
    if (!_state || !_state->setQuery(text))
        return;
    _publish();
    Q_EMIT jumpTop();
}

void BrowseController::setSort(int mode)
{
    // mode is a position in kSortModes and comes from QML as a plain int, so its range is checked
    // before at().
    if (!_state || mode < 0 || mode >= int(kSortModes.size()))
        return;
    _state->setSort(kSortModes.at(mode));
    _publish();
    Q_EMIT jumpTop();
}

void BrowseController::setWatch(int filter)
{
    // The cast below would take any int, so only 0 to 2 get through as a WatchFilter.
    if (!_state || filter < 0 || filter > 2)
        return;
    _state->setWatch(WatchFilter(filter));
    _publish();
    Q_EMIT jumpTop();
}

void BrowseController::cycleMatch()
{
    if (!_state)
        return;
    // Steps 0, 1, 2 and back to 0, as (2 + 1) % 3 = 0. The grid keeps its place: jumpTop isn't
    // emitted.
    _state->setMatchMode((_state->matchMode() + 1) % 3);
    _publish();
}

void BrowseController::toggleSidebarSetting()
{
    // Only the setting is written, with no publish: the page follows through the recompute that a
    // settings change brings.
    if (SettingsStore *settings = _inputs.settings())
        settings->setSidebarOpen(!settings->sidebarOpen());
}

} // namespace zelvo
