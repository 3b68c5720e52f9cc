/*
 * Finds the content a user can put into a tile and turns it into rows for the page. setQuery
 * stores the folded search text and signals a change, on which the page reads results again. That
 * gathers catalogue, store and lock from the shared state and leaves the choice of items to the
 * static resultsFor, which depends on its arguments alone. A change of the adult lock sends the
 * same signal.
 */
#include "ui/multiview/multiviewpicker.h"

#include "core/textfold.h"
#include "data/formatting.h"
#include "data/settings/settingsstore.h"
#include "data/userstore/userstore.h"
#include "features/adult/adultlock.h"
#include "state/appstate.h"
#include "ui/kit/l10n.h"

#include <QSet>

namespace zelvo {

MultiviewPicker::MultiviewPicker(QObject *parent)
    : QObject(parent)
{
    // Locking or unlocking while the page is open shows or hides items at once.
    _lockSub = connect(&AdultLock::instance(), &AdultLock::changed, this, &MultiviewPicker::changed);
}

MultiviewPicker::~MultiviewPicker()
{
    disconnect(_lockSub);
}

void MultiviewPicker::setQuery(const QString &text)
{
    const QString folded = normalizeForSearch(text.trimmed());
    // The folded forms are compared, so typing a trailing space, for example, causes no new
    // search.
    if (folded == _query)
        return;
    _query = folded;
    emit changed();
}

bool MultiviewPicker::noAccount() const
{
    return AppState::instance().source() == nullptr;
}

ItemList MultiviewPicker::resultsFor(const Catalog &catalog, const QString &query, const UserStore *store,
                                     const AdultLock &lock, bool hideAdultWatched)
{
    ItemList out;
    if (!query.isEmpty()) {
        for (Section section : kSections) {
            int taken = 0;
            const ItemList items = catalog.items(section); // const: the loop must not detach it
            for (const ItemPtr &item : items) {
                if (taken == kPerSection)
                    break;
                // Guarded items are passed over before counting, so they use up none of the
                // section's places.
                if (item->searchName.contains(query) && !lock.guards(*item)) {
                    out.append(item);
                    ++taken;
                }
            }
        }
        return out;
    }
    // Without a store there are neither favourites nor recent entries, and the list is empty.
    if (!store)
        return out;
    QStringList keys = store->favorites();
    for (const RecentEntry &entry : store->recent()) {
        const ItemPtr item = catalog.item(entry.key);
        // Recent entries may name items the catalogue no longer has. The setting for adult items
        // applies to this part only, so an adult favourite still comes through from the list
        // above.
        if (!item || lock.guards(*item) || (hideAdultWatched && catalog.isAdult(*item)))
            continue;
        keys.append(entry.key);
    }
    // The first occurrence wins: favourites A, B and recent entries B, C give A, B, C.
    QSet<QString> seen;
    for (const QString &key : std::as_const(keys)) {
        if (seen.contains(key))
            continue;
        seen.insert(key);
        if (const ItemPtr item = catalog.item(key))
            out.append(item);
    }
    // Favourites have not been checked against the lock until here.
    return lock.visible(out);
}

QVariantList MultiviewPicker::results() const
{
    const AppState &state = AppState::instance();
    const CatalogPtr catalog = state.catalog();
    if (!catalog || !state.source())
        return {};
    // Without settings the stricter choice applies, and recently watched adult items are left out.
    const bool hide = !state.hasSettings() || state.settings().hideAdultWatched();
    const auto l10n = L10n::active();
    QVariantList rows;
    for (const ItemPtr &item : resultsFor(*catalog, _query, state.userStore(), AdultLock::instance(), hide)) {
        QString picture;
        if (const auto channel = std::dynamic_pointer_cast<const Channel>(item))
            picture = channel->icon.value_or(QString());
        else if (const auto movie = std::dynamic_pointer_cast<const Movie>(item))
            picture = movie->icon.value_or(QString());
        else if (const auto series = std::dynamic_pointer_cast<const Series>(item))
            picture = series->cover.value_or(QString());
        const QString section = SectionL10n::label(item->section, *l10n);
        rows.append(QVariantMap{{QStringLiteral("key"), item->key},
                                {QStringLiteral("name"), item->name},
                                {QStringLiteral("section"), section},
                                {QStringLiteral("live"), item->section == Section::live},
                                {QStringLiteral("picture"), picture}});
    }
    return rows;
}

} // namespace zelvo
