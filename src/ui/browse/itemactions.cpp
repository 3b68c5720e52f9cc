/*
 * Builds the action sheet of a catalogue item and the folder picker as variant maps, and carries
 * out choices made on them against the open account's UserStore. The sheet calls fetch that store
 * from AppState afresh, while the picker calls take the store they were opened on and pass it
 * through storeOf, which gives null once another one is open. A tile's id comes back as the action
 * of run, so the ids written in sheetOf and the comparisons in run must match.
 */
#include "ui/browse/itemactions.h"

#include "data/userstore/userstore.h"
#include "player/playqueue.h"
#include "state/appstate.h"
#include "ui/kit/l10n.h"

#include <QQmlEngine>

namespace zelvo {

namespace {

// Both texts are read as UTF-8, because the Turkish ones hold letters outside Latin-1, such as ş
// and ı.
QString pick(const char *en, const char *tr)
{
    return L10n::active()->pick(QString::fromUtf8(en), QString::fromUtf8(tr));
}

// Optional keys are left out rather than stored empty, so a plain tile carries just id, label and
// icon.
QVariantMap tile(const char *id, const QString &label, const char *icon, const QString &subtitle = {},
                 bool danger = false)
{
    QVariantMap t{{QStringLiteral("id"), QString::fromLatin1(id)},
                  {QStringLiteral("label"), label},
                  {QStringLiteral("icon"), QString::fromLatin1(icon)}};
    if (!subtitle.isEmpty())
        t.insert(QStringLiteral("subtitle"), subtitle);
    if (danger)
        t.insert(QStringLiteral("danger"), true);
    return t;
}

// Accepts an object handed back from QML only if it is the store open right now. The cast gives
// null for a null pointer or another type, and the comparison turns away the store of an account
// that was open earlier.
UserStore *storeOf(QObject *store)
{
    auto *user = qobject_cast<UserStore *>(store);
    return user && user == AppState::instance().userStore() ? user : nullptr;
}

// Tells videosUpTo which keys are movies by their prefix. sheetOf uses the result to decide
// whether to offer markUpTo and run uses it to do the marking, so both must be given the same
// list.
QStringList moviesUpTo(const QStringList &list, const QString &key)
{
    return videosUpTo<QString>(list, key, [](const QString &k) { return k.startsWith(QLatin1String("movie:")); });
}

} // namespace

QObject *ItemActionRules::openStore()
{
    UserStore *store = AppState::instance().userStore();
    // The application state owns it: a returned object would otherwise
    // fall to the engine, which deletes it.
    if (store)
        QQmlEngine::setObjectOwnership(store, QQmlEngine::CppOwnership);
    return store;
}

// Null gives false too, so two missing accounts do not count as the same store.
bool ItemActionRules::sameStore(QObject *store) { return storeOf(store) != nullptr; }

QVariantMap ItemActionRules::sheetOf(const QString &key, const QString &currentFolder, const QStringList &list)
{
    UserStore *store = AppState::instance().userStore();
    const CatalogPtr catalog = AppState::instance().catalog();
    // Without a loaded catalogue the item stays null, and the sheet comes back empty just as for
    // an unknown key.
    const ItemPtr item = catalog ? catalog->item(key) : nullptr;
    if (!store || !item)
        return {};
    const bool favorite = store->isFavorite(key);
    QVariantList tiles;
    // The flag read once above picks both label and icon and is also returned, so the caller can
    // hand it back to run as wasFavorite.
    tiles.append(tile("fav", favorite ? pick("Remove from Favorites", "Favorilerden çıkar")
                                      : pick("Add to Favorites", "Favorilere ekle"),
                      favorite ? "favorite" : "favorite_border"));
    tiles.append(tile("addToList", pick("Add to My List…", "Listeme ekle…"), "create_new_folder"));
    // Moving and removing need a source folder, so these two tiles depend on the item being shown
    // inside one.
    if (!currentFolder.isEmpty()) {
        tiles.append(tile("move", pick("Move to another folder…", "Başka klasöre taşı…"), "drive_file_move"));
        tiles.append(tile("removeFromFolder", pick("Remove from this folder", "Bu klasörden çıkar"),
                          "remove_circle_outline"));
    }
    const bool live = item->section == Section::live;
    if (!live) {
        // The two series tests are independent, so a partly watched series can get both tiles:
        // with isSeriesWatched false and 3 watched episodes, markAllWatched and markAllUnwatched
        // are both added. Other items that are not live get exactly one mark tile.
        if (item->section == Section::series) {
            if (!store->isSeriesWatched(key))
                tiles.append(tile("markAllWatched", pick("Mark all as watched", "Tümünü izlendi olarak işaretle"),
                                  "check_circle"));
            if (store->watchedEpisodeCount(key) > 0)
                tiles.append(tile("markAllUnwatched",
                                  pick("Mark all as unwatched", "Tümünü izlenmedi olarak işaretle"), "remove_done"));
        } else if (store->isWatched(key)) {
            tiles.append(tile("markUnwatched", pick("Mark as unwatched", "İzlenmedi olarak işaretle"), "remove_done"));
        } else {
            tiles.append(tile("markWatched", pick("Mark as watched", "İzlendi olarak işaretle"), "check_circle"));
        }
        // An empty result would make a tile that marks nothing, so the list is worked out here
        // before offering it.
        if (item->section == Section::movies && !list.isEmpty() && !moviesUpTo(list, key).isEmpty())
            tiles.append(tile("markUpTo", pick("Mark watched up to here", "Buraya kadar izlendi olarak işaretle"),
                              "playlist_add_check"));
        tiles.append(tile("forget", pick("Delete watch history", "İzleme geçmişini sil"), "history_toggle_off",
                          pick("As if never watched", "Hiç izlenmemiş gibi olur"), true));
    }
    return {{QStringLiteral("name"), item->name},
            {QStringLiteral("favorite"), favorite},
            {QStringLiteral("tiles"), tiles}};
}

QString ItemActionRules::run(const QString &action, const QString &key, bool wasFavorite,
                             const QString &currentFolder, const QStringList &list)
{
    UserStore *store = AppState::instance().userStore();
    if (!store)
        return {};
    if (action == QLatin1String("fav")) {
        store->toggleFavorite(key);
        // The toast follows wasFavorite, because after the toggle the store no longer holds the
        // state the user acted on.
        return wasFavorite ? pick("Removed from Favorites", "Favorilerden çıkarıldı")
                           : pick("Added to Favorites", "Favorilere eklendi");
    }
    if (action == QLatin1String("removeFromFolder")) {
        store->removeFromFolder(currentFolder, {key});
        return {};
    }
    if (action == QLatin1String("markUpTo")) {
        store->markItemsWatched(moviesUpTo(list, key));
        return pick("Marked as watched", "İzlendi olarak işaretlendi");
    }
    if (action == QLatin1String("forget")) {
        QStringList episodes;
        // The number follows the seven characters of the prefix, so series:42 looks up 42. For
        // other keys, or when no episodes are known, the episode list passed to forgetItem stays
        // empty.
        if (key.startsWith(QLatin1String("series:"))) {
            if (const auto known = store->knownEpisodes(key.mid(7).toLongLong()))
                episodes = *known;
        }
        store->forgetItem(key, episodes);
        return pick("Watch history deleted", "İzleme geçmişi silindi");
    }
    // Ids not compared above, such as addToList and move, end here with no change and no toast.
    return {};
}

QVariantMap ItemActionRules::pickerOf(QObject *store, const QString &moveFrom)
{
    UserStore *user = storeOf(store);
    if (!user)
        return {};
    QVariantList entries;
    // Favorites is no target when moving out of it, just as the loop below skips the source
    // folder. Its count of -1 sets it apart from user folders, whose counts start at 0.
    if (moveFrom != QLatin1String("fav"))
        entries.append(QVariantMap{{QStringLiteral("id"), QStringLiteral("fav")},
                                   {QStringLiteral("name"), pick("Favorites", "Favoriler")},
                                   {QStringLiteral("count"), -1},
                                   {QStringLiteral("favorite"), true}});
    for (const MyFolder &folder : user->folders()) {
        if (folder.id == moveFrom)
            continue;
        entries.append(QVariantMap{{QStringLiteral("id"), folder.id},
                                   {QStringLiteral("name"), folder.name},
                                   {QStringLiteral("count"), int(folder.items.size())},
                                   {QStringLiteral("favorite"), false}});
    }
    // The number counts the entries offered, after the source was skipped: with two user folders
    // it is 3 when adding and 2 when moving out of one of them.
    const QString title = pick("Choose Folder", "Klasör Seç") + QStringLiteral(" (%1)").arg(entries.size());
    return {{QStringLiteral("title"), title}, {QStringLiteral("entries"), entries}};
}

QString ItemActionRules::createFolder(QObject *store, const QString &name)
{
    UserStore *user = storeOf(store);
    if (!user || name.trimmed().isEmpty())
        return {};
    return user->createFolder(name);
}

QString ItemActionRules::addToFolder(QObject *store, const QString &folderId, const QStringList &keys,
                                     const QString &moveFrom)
{
    UserStore *user = storeOf(store);
    if (!user)
        return {};
    // An empty moveFrom means a plain add; otherwise the store gets both folder ids and does the
    // move in one call.
    if (moveFrom.isEmpty()) {
        user->addToFolder(folderId, keys);
        return pick("Added to list", "Listeye eklendi");
    }
    user->moveBetweenFolders(moveFrom, folderId, keys);
    return pick("Moved", "Taşındı");
}

} // namespace zelvo
