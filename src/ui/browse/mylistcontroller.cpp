/*
 * Keeps the view state of the folder screen and derives its rows from the store, catalogue, lock
 * and settings, which are asked for through _in at each use instead of being cached. A change of
 * folder, search or sort goes through recompute, which refills _items and emits changed; ticks and
 * edit mode alter no rows and only emit changed. Folder edits are passed to the store, with shown
 * positions first mapped back to stored ones.
 */
#include "ui/browse/mylistcontroller.h"

#include "ui/browse/catalogfollow.h"

#include "data/settings/settingsstore.h"
#include "data/userstore/userstore.h"
#include "features/adult/adultlock.h"
#include "state/appstate.h"
#include "ui/browse/mylistrules.h"
#include "ui/kit/l10n.h"

namespace zelvo {

// Computes nothing yet: the first recompute comes from componentComplete, once QML has set the
// object up.
MyListController::MyListController(QObject *parent) : QObject(parent), _in(BrowseInputs::app()) {}

MyListController::MyListController(BrowseInputs inputs, QObject *parent)
    : QObject(parent), _in(std::move(inputs))
{
    // Fills the items at once, so an object built directly in C++ is usable without
    // componentComplete.
    recompute();
}

void MyListController::componentComplete()
{
    // The callback captures this, so the CatalogFollow must not outlive the controller it is
    // given.
    new CatalogFollow(this, _in.settings, [this] { recompute(); });
    recompute();
}

UserStore *MyListController::_store() const
{
    return _in.userStore ? _in.userStore() : nullptr;
}

void MyListController::recompute()
{
    UserStore *store = _store();
    const CatalogPtr catalog = _in.catalog();
    // Stays empty without a store or catalogue, and reset still runs, so rows of a closed account
    // do not linger.
    ItemRefs shown;
    if (store && catalog)
        shown = MyListRules::items(*catalog, _in.adult(), store->folderItems(_folder), _query, _sort);
    // The progress callback may be called after this function returns, so it holds a QPointer,
    // which reads null once the store is destroyed. It answers -1 for anything but a movie and for
    // a movie without stored progress.
    QPointer<UserStore> guard(store);
    _items.reset(shown, catalog, ++_generation, [guard](const CatalogItem &item) -> double {
        if (!guard || item.section != Section::movies)
            return -1.0;
        const std::optional<Progress> progress = guard->progress(item.key);
        return progress ? progress->fraction() : -1.0;
    });
    Q_EMIT changed();
}

QString MyListController::folderLabel() const
{
    // Favorites is not a stored folder with a name of its own, so its label is translated here.
    if (_folder == MyListRules::kFav)
        return L10n::active()->pick(QStringLiteral("Favorites"), QStringLiteral("Favoriler"));
    return folderName(_folder);
}

QString MyListController::folderName(const QString &id) const
{
    if (UserStore *store = _store()) {
        for (const MyFolder &f : store->folders()) {
            if (f.id == id)
                return f.name;
        }
    }
    return {};
}

bool MyListController::reorderable() const
{
    return MyListRules::reorderable(_sort, _query);
}

bool MyListController::hasStore() const
{
    return _store() != nullptr;
}

bool MyListController::catalogEmpty() const
{
    const CatalogPtr catalog = _in.catalog();
    return !catalog || catalog->isEmpty();
}

QVariantList MyListController::folders() const
{
    QVariantList rows;
    UserStore *store = _store();
    const CatalogPtr catalog = _in.catalog();
    if (!store || !catalog)
        return rows;
    const AdultLock *lock = _in.adult();
    // The position is the folder's index in the stored list, the one moveFolder expects. Favorites
    // gets -1 because it cannot be moved: with two user folders the rows carry -1, 0 and 1.
    rows.append(QVariantMap{
        {QStringLiteral("id"), MyListRules::kFav},
        {QStringLiteral("name"), L10n::active()->pick(QStringLiteral("Favorites"), QStringLiteral("Favoriler"))},
        {QStringLiteral("count"), MyListRules::visibleCount(*catalog, lock, store->favorites())},
        {QStringLiteral("position"), -1}});
    const QList<MyFolder> list = store->folders();
    for (int i = 0; i < list.size(); ++i) {
        rows.append(QVariantMap{{QStringLiteral("id"), list.at(i).id},
                                {QStringLiteral("name"), list.at(i).name},
                                {QStringLiteral("count"), MyListRules::visibleCount(*catalog, lock, list.at(i).items)},
                                {QStringLiteral("position"), i}});
    }
    return rows;
}

int MyListController::followingCount() const
{
    UserStore *store = _store();
    return store ? int(store->followedSeries().size()) : 0;
}

int MyListController::gridColumns() const
{
    // Returns 0 when there are no settings to read.
    SettingsStore *settings = _in.settings ? _in.settings() : nullptr;
    return settings ? settings->gridColumns() : 0;
}

QStringList MyListController::itemKeys() const
{
    // Follows the shown order, which drop relies on when it uses from and to as indexes into this
    // list.
    QStringList keys;
    for (ItemRef item : _items.items())
        keys.append(item->key);
    return keys;
}

QStringList MyListController::channelKeys() const
{
    QStringList keys;
    for (ItemRef item : _items.items()) {
        if (item->section == Section::live)
            keys.append(item->key);
    }
    return keys;
}

QString MyListController::pick(const QString &value)
{
    // Reserved values return before any state is touched, so the shown folder and its ticks stay
    // as they are.
    if (value == QLatin1String("__new") || value == QLatin1String("__watched")
        || value == QLatin1String("__following") || value == QLatin1String("__downloads"))
        return value;
    _folder = value;
    // Ticks belong to the folder being left; kept, they would make removeSelected act on the new
    // folder with the old keys.
    _selected.clear();
    recompute();
    return {};
}

void MyListController::setQuery(const QString &text)
{
    // Comparing after normalizing means that typing which leaves the normalized text unchanged
    // triggers no recompute.
    const QString query = BrowseState::normalizeQuery(text);
    if (query == _query)
        return;
    _query = query;
    recompute();
}

void MyListController::setSort(int mode)
{
    // The range is checked before the cast, so _sort never holds a value outside the range ending
    // at rating.
    if (mode < 0 || mode > int(SortMode::rating) || mode == int(_sort))
        return;
    _sort = SortMode(mode);
    recompute();
}

void MyListController::toggleEditing()
{
    _editing = !_editing;
    _selected.clear();
    Q_EMIT changed();
}

void MyListController::leaveEditing()
{
    _editing = false;
    _selected.clear();
    Q_EMIT changed();
}

void MyListController::toggleSelected(const QString &key)
{
    // removeOne reports false when the key was not ticked, so a key is held at most once and in
    // the order of ticking.
    if (!_selected.removeOne(key))
        _selected.append(key);
    Q_EMIT changed();
}

void MyListController::clearSelection()
{
    if (_selected.isEmpty())
        return;
    _selected.clear();
    Q_EMIT changed();
}

QStringList MyListController::folderMenu(int position, int count)
{
    // The first of three folders gets rename, down and delete, the last gets rename, up and
    // delete, and a sole folder just rename and delete.
    QStringList answers{QStringLiteral("rename")};
    if (position >= 1)
        answers.append(QStringLiteral("up"));
    if (position < count - 1)
        answers.append(QStringLiteral("down"));
    answers.append(QStringLiteral("delete"));
    return answers;
}

bool MyListController::createFolder(QObject *store, const QString &name)
{
    UserStore *open = _store();
    // The null test comes first because a null store would otherwise equal a missing open one.
    if (!open || store != open || name.trimmed().isEmpty())
        return false;
    pick(open->createFolder(name.trimmed()));
    return true;
}

void MyListController::renameFolder(const QString &id, const QString &name)
{
    UserStore *store = _store();
    if (!store || name.trimmed().isEmpty())
        return;
    store->renameFolder(id, name.trimmed());
}

void MyListController::moveFolder(int position, int by)
{
    // No bounds are checked here; folderMenu leaves out up and down at the ends of the list.
    if (UserStore *store = _store())
        store->reorderFolders(position, position + by);
}

void MyListController::deleteFolder(const QString &id)
{
    UserStore *store = _store();
    if (!store)
        return;
    store->deleteFolder(id);
    // The deleted id would match no folder any more, so the view leaves it after the deletion.
    if (id == _folder)
        pick(MyListRules::kFav);
}

void MyListController::removeSelected()
{
    UserStore *store = _store();
    if (!store || _selected.isEmpty())
        return;
    // The ticks are copied and cleared before the store is changed, so code that runs during the
    // removal sees no ticks for keys already gone.
    const QStringList keys = _selected;
    _selected.clear();
    store->removeFromFolder(_folder, keys);
    Q_EMIT changed();
}

void MyListController::drop(int from, int to)
{
    UserStore *store = _store();
    // With a search or another sort the shown order is not the stored one, so a drop would have no
    // clear meaning there.
    if (!store || !reorderable() || from == to)
        return;
    const auto move = MyListRules::storedMove(store->folderItems(_folder), itemKeys(), from, to);
    if (move)
        store->reorderInFolder(_folder, move->first, move->second);
}

void MyListController::accountChanged()
{
    // The fields are set directly rather than through pick and setQuery, so one recompute covers
    // them all. The sort mode is kept across accounts.
    _folder = MyListRules::kFav;
    _selected.clear();
    _editing = false;
    _query.clear();
    recompute();
}

} // namespace zelvo
