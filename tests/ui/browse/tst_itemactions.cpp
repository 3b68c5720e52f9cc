// What the item action sheet and the folder picker offer and do, on a real
// account of the loopback provider: the tiles of a channel, a movie and a
// series by their watched state, "up to here" by the list around a movie,
// the picker's destinations when moving out of Favorites, and the store
// held at opening that refuses changes once another account is open.
#include "ui/kit/kitaccount.h"

#include "data/userstore/userstore.h"
#include "state/appstate.h"
#include "support/testmain.h"
#include "ui/browse/itemactions.h"

#include <QPointer>
#include <QTest>

// Its own namespace: the files of a test folder compile together.
namespace tst_itemactions {

using namespace zelvo;
using namespace Qt::StringLiterals;

namespace {

QStringList tileIds(const QVariantMap &sheet)
{
    QStringList ids;
    for (const QVariant &tile : sheet.value(u"tiles"_s).toList())
        ids.append(tile.toMap().value(u"id"_s).toString());
    return ids;
}

QStringList entryIds(const QVariantMap &picker)
{
    QStringList ids;
    for (const QVariant &entry : picker.value(u"entries"_s).toList())
        ids.append(entry.toMap().value(u"id"_s).toString());
    return ids;
}

} // namespace

class ItemActionsTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        const QString missing = test::missingSessionBus();
        if (!missing.isEmpty())
            QFAIL(qPrintable(missing));
    }

    void tilesFollowTheItem()
    {
        test::KitAccount account;
        QVERIFY(account.start());
        QCOMPARE(account.open().kind, RefreshOutcomeKind::ok);
        UserStore &store = *account.state().userStore();
        const QStringList list{u"movie:1001"_s, u"series:501"_s, u"movie:1002"_s};

        // A channel: the favourite and folder tiles only, plus the two
        // folder tiles inside a folder.
        const QString channel = account.state().catalog()->channels.first()->key;
        QCOMPARE(tileIds(ItemActionRules::sheetOf(channel, {}, {})), (QStringList{u"fav"_s, u"addToList"_s}));
        QCOMPARE(tileIds(ItemActionRules::sheetOf(channel, u"fav"_s, {})),
                 (QStringList{u"fav"_s, u"addToList"_s, u"move"_s, u"removeFromFolder"_s}));

        // "Up to here" for the first movie too, not for one outside the list.
        QCOMPARE(tileIds(ItemActionRules::sheetOf(u"movie:1001"_s, {}, list)),
                 (QStringList{u"fav"_s, u"addToList"_s, u"markWatched"_s, u"markUpTo"_s, u"forget"_s}));
        QVERIFY(!tileIds(ItemActionRules::sheetOf(u"movie:1003"_s, {}, list)).contains(u"markUpTo"_s));
        QCOMPARE(ItemActionRules::run(u"markUpTo"_s, u"movie:1002"_s, false, {}, list), u"Marked as watched"_s);
        QVERIFY(store.isWatched(u"movie:1001"_s) && store.isWatched(u"movie:1002"_s));
        QVERIFY(tileIds(ItemActionRules::sheetOf(u"movie:1001"_s, {}, list)).contains(u"markUnwatched"_s));

        // A series: "all watched" while unwatched, both while partly watched.
        QCOMPARE(tileIds(ItemActionRules::sheetOf(u"series:501"_s, {}, {})),
                 (QStringList{u"fav"_s, u"addToList"_s, u"markAllWatched"_s, u"forget"_s}));
        store.rememberSeriesEpisodes(501, {u"e1"_s, u"e2"_s});
        store.markEpisodesWatched(u"series:501"_s, {{u"e1"_s, 60000}});
        QCOMPARE(tileIds(ItemActionRules::sheetOf(u"series:501"_s, {}, {})),
                 (QStringList{u"fav"_s, u"addToList"_s, u"markAllWatched"_s, u"markAllUnwatched"_s, u"forget"_s}));

        // The favourite toast follows the state noted at opening.
        store.toggleFavorite(u"movie:1001"_s);
        QCOMPARE(ItemActionRules::run(u"fav"_s, u"movie:1001"_s, false, {}, {}), u"Added to Favorites"_s);
    }

    void pickerOffersAndHoldsItsStore()
    {
        test::KitAccount account;
        QVERIFY(account.start());
        QCOMPARE(account.open().kind, RefreshOutcomeKind::ok);
        // Held as views hold it: it reads as null once gone.
        QPointer<QObject> store = ItemActionRules::openStore();
        QVERIFY(store);
        QVERIFY(ItemActionRules::createFolder(store, u"   "_s).isEmpty()); // blanks make nothing
        const QString kids = ItemActionRules::createFolder(store, u" Kids "_s);
        const QString late = ItemActionRules::createFolder(store, u"Late"_s);
        QCOMPARE(account.state().userStore()->folders().first().name, u"Kids"_s);

        QVariantMap picker = ItemActionRules::pickerOf(store, {});
        QCOMPARE(picker.value(u"title"_s).toString(), u"Choose Folder (3)"_s);
        QCOMPARE(entryIds(picker), (QStringList{u"fav"_s, kids, late}));
        // Out of Favorites: no Favorites entry, and N counts the folders only.
        picker = ItemActionRules::pickerOf(store, u"fav"_s);
        QCOMPARE(picker.value(u"title"_s).toString(), u"Choose Folder (2)"_s);
        QCOMPARE(entryIds(picker), (QStringList{kids, late}));
        QCOMPARE(entryIds(ItemActionRules::pickerOf(store, kids)), (QStringList{u"fav"_s, late}));

        QCOMPARE(ItemActionRules::addToFolder(store, kids, {u"movie:1001"_s}, {}), u"Added to list"_s);
        QCOMPARE(ItemActionRules::addToFolder(store, late, {u"movie:1001"_s}, kids), u"Moved"_s);
        QCOMPARE(account.state().userStore()->folderItems(late), QStringList{u"movie:1001"_s});
        QVERIFY(account.state().userStore()->folderItems(kids).isEmpty());

        // Another account: the picker opened on the first one changes nothing.
        QCOMPARE(account.open(u"b"_s).kind, RefreshOutcomeKind::ok);
        QVERIFY(!ItemActionRules::sameStore(store));
        QVERIFY(ItemActionRules::addToFolder(store, u"fav"_s, {u"movie:1002"_s}, {}).isEmpty());
        QVERIFY(ItemActionRules::createFolder(store, u"New"_s).isEmpty());
        QVERIFY(account.state().userStore()->folders().isEmpty());
        QVERIFY(account.state().userStore()->favorites().isEmpty());
    }
};

ZELVO_TEST_MAIN(ItemActionsTest)

#include "tst_itemactions.moc"
} // namespace tst_itemactions
