/*
 * Builds the history page's recent and watched rows by looking up the user store's keys in the
 * current catalogue, and holds the recent list's selection. recompute() refills both lists and
 * emits changed(); it runs on catalogue and adult lock changes and after removals. The selection
 * calls change just the key list and the mode flag, so they emit without rebuilding. The app's
 * constructor leaves the lists empty until componentComplete(), while the one taking inputs fills
 * them at once.
 */
#include "ui/browse/historycontroller.h"

#include "data/formatting.h"
#include "data/settings/settingsstore.h"
#include "data/userstore/userstore.h"
#include "features/adult/adultlock.h"
#include "state/appstate.h"
#include "ui/kit/l10n.h"

namespace zelvo {

namespace {

const QString kKey = QStringLiteral("itemKey");
const QString kSubtitle = QStringLiteral("subtitle");

QStringList keysOf(const QVariantList &rows)
{
    QStringList keys;
    for (const QVariant &row : rows)
        keys.append(row.toMap().value(kKey).toString());
    return keys;
}

} // namespace

HistoryController::HistoryController(QObject *parent) : QObject(parent), _in(BrowseInputs::app()) {}

HistoryController::HistoryController(BrowseInputs inputs, QObject *parent)
    : QObject(parent), _in(std::move(inputs))
{
    recompute();
}

void HistoryController::componentComplete()
{
    AppState &app = AppState::instance();
    connect(&app, &AppState::catalogChanged, this, &HistoryController::recompute);
    connect(&app, &AppState::catalogStatusChanged, this, &HistoryController::recompute);
    connect(&AdultLock::instance(), &AdultLock::changed, this, &HistoryController::recompute);
    recompute();
}

// The first call is the page's initial choice: it emits even if the value is the same and leaves
// the selection alone. After that an equal value does nothing, and a real switch empties the
// selection but does not end selection mode.
void HistoryController::setWatched(bool watched)
{
    // The page's flag only counts before the toggle was used.
    if (!_watchedSet) {
        _watchedSet = true;
        _watched = watched;
        Q_EMIT changed();
        return;
    }
    if (watched == _watched)
        return;
    _watched = watched;
    _selected.clear();
    Q_EMIT changed();
}

bool HistoryController::hasStore() const
{
    return _in.userStore() != nullptr;
}

int HistoryController::gridColumns() const
{
    SettingsStore *settings = _in.settings ? _in.settings() : nullptr;
    // Without settings this is 0, which the grid geometry takes as automatic.
    return settings ? settings->gridColumns() : 0;
}

// A guarding lock hides adult items whatever the setting says. Otherwise hideAdultWatched()
// decides, and a missing settings store counts as hiding.
bool HistoryController::_hidden(const Catalog &catalog, const CatalogItem &item) const
{
    // The watched rule of the marks, on this controller's own services.
    const AdultLock *lock = _in.adult ? _in.adult() : nullptr;
    if (lock && lock->guarding() && catalog.isAdult(item))
        return true;
    SettingsStore *settings = _in.settings ? _in.settings() : nullptr;
    const bool hideAdult = settings ? settings->hideAdultWatched() : true;
    return hideAdult && catalog.isAdult(item);
}

QString HistoryController::episodesWatched(const AppLocalizations &l, int count)
{
    if (l.isTurkish())
        return QStringLiteral("%1 bölüm izlendi").arg(count);
    return count == 1 ? QStringLiteral("1 episode watched") : QStringLiteral("%1 episodes watched").arg(count);
}

void HistoryController::recompute()
{
    // Emptied before the store is checked, so that closing the account leaves no old rows behind.
    _recent.clear();
    _watchedItems.clear();
    UserStore *store = _in.userStore();
    const CatalogPtr catalog = _in.catalog();
    if (store && catalog) {
        const L10nPtr l10n = L10n::active();
        for (const RecentEntry &entry : store->recent()) {
            const ItemPtr item = catalog->byKey.value(entry.key);
            if (!item || _hidden(*catalog, *item))
                continue;
            // -1 stands for no progress, as 0 is a valid fraction. Just movies are looked up;
            // channels and series keep -1.
            double progress = -1;
            if (item->section == Section::movies) {
                if (const std::optional<Progress> p = store->progress(item->key))
                    progress = p->fraction();
            }
            _recent.append(QVariantMap{
                {kKey, item->key},
                {kSubtitle, entry.episodeLabel ? recentLabel(*l10n, *entry.episodeLabel) : QString()},
                {QStringLiteral("progress"), progress},
                {QStringLiteral("channel"), item->section == Section::live}});
        }
        for (const auto &[key, time] : store->watchedItems()) {
            Q_UNUSED(time);
            const ItemPtr item = catalog->byKey.value(key);
            if (!item || _hidden(*catalog, *item))
                continue;
            QString subtitle;
            // A series marked watched as a whole gets no count. One that is listed for some of its
            // episodes says how many: 3 gives "3 episodes watched" in English.
            if (item->section == Section::series && !store->isSeriesWatched(key)) {
                const int count = store->watchedEpisodeCount(key);
                if (count > 0)
                    subtitle = episodesWatched(*l10n, count);
            }
            _watchedItems.append(QVariantMap{{kKey, key}, {kSubtitle, subtitle}});
        }
    }
    Q_EMIT changed();
}

bool HistoryController::allSelected() const
{
    if (_recent.isEmpty())
        return false;
    // Looks for each shown key instead of comparing counts, so a selected key that has no row at
    // the moment cannot distort the answer.
    for (const QVariant &row : _recent) {
        if (!_selected.contains(row.toMap().value(kKey).toString()))
            return false;
    }
    return true;
}

QStringList HistoryController::recentKeys() const
{
    return keysOf(_recent);
}

QStringList HistoryController::watchedKeys() const
{
    return keysOf(_watchedItems);
}

void HistoryController::press(const QString &key)
{
    _selecting = true;
    // Unlike toggle(), pressing an entry that is already selected keeps it selected.
    if (!_selected.contains(key))
        _selected.append(key);
    Q_EMIT changed();
}

void HistoryController::toggle(const QString &key)
{
    // removeOne() tells whether the key was there; if not, it is added. Taking out the last key
    // does not end selection mode.
    if (!_selected.removeOne(key))
        _selected.append(key);
    Q_EMIT changed();
}

void HistoryController::startSelecting()
{
    _selecting = true;
    Q_EMIT changed();
}

void HistoryController::selectAll()
{
    _selected = allSelected() ? QStringList() : recentKeys();
    Q_EMIT changed();
}

void HistoryController::removeSelected()
{
    UserStore *store = _in.userStore();
    // Copied because the selection is emptied before the store is called. The closing recompute()
    // then announces the new rows and the empty selection together.
    const QStringList keys = _selected;
    _selected.clear();
    _selecting = false;
    if (store && !keys.isEmpty())
        store->removeRecent(keys);
    recompute();
}

void HistoryController::doneSelecting()
{
    _selected.clear();
    _selecting = false;
    Q_EMIT changed();
}

void HistoryController::clearAll()
{
    if (UserStore *store = _in.userStore())
        store->clearRecent();
    recompute();
}

// The result tells the caller whether the step back was used up here; on false nothing has
// changed.
bool HistoryController::back()
{
    if (!_selecting)
        return false;
    doneSelecting();
    return true;
}

} // namespace zelvo
