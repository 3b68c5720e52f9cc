// The own-rating bar's state on a real account of the loopback provider:
// keyboard sequences, taps and hover previews, what a rating stores (the
// identity fields only for a title that may be identified), a rating of
// another IMDb title, and the bar of an account that is no longer open.
#include "../kit/kitaccount.h"

#include "data/settings/settingsstore.h"
#include "data/userstore/userstore.h"
#include "support/testmain.h"
#include "ui/titles/yourrating.h"

#include <QCborMap>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSignalSpy>
#include <QTest>

// Its own namespace: the files of a test folder compile together.
namespace tst_yourrating {

using namespace zelvo;
using namespace Qt::StringLiterals;

namespace {

// The record of the key as the user-data file holds it.
QJsonObject stored(UserStore &store, const QString &key)
{
    if (!QCoro::waitFor(store.flush()))
        return {};
    QFile file(store.path());
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QJsonDocument::fromJson(file.readAll()).object().value(u"rate"_s).toObject().value(key).toObject();
}

// The queued change of the key as the rating sync will send it.
QCborMap pending(const UserStore &store, const QString &key)
{
    for (const QCborValue &element : store.ratePending()) {
        if (element.toMap().value(u"k"_s).toString() == key)
            return element.toMap();
    }
    return {};
}

} // namespace

class YourRatingTest : public QObject {
    Q_OBJECT

    std::unique_ptr<test::KitAccount> _account;

    UserStore &store() { return *_account->state().userStore(); }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY2(test::missingSessionBus().isEmpty(), qPrintable(test::missingSessionBus()));
    }

    void init()
    {
        _account = std::make_unique<test::KitAccount>();
        QVERIFY(_account->start());
        QCOMPARE(_account->open().kind, RefreshOutcomeKind::ok);
    }

    void cleanup() { _account.reset(); }

    void keys_data()
    {
        QTest::addColumn<int>("start");
        QTest::addColumn<QList<int>>("keys");
        QTest::addColumn<int>("rating");
        QTest::addColumn<bool>("handled");
        QTest::newRow("3, then left three times") << 0 << QList<int>{Qt::Key_3, Qt::Key_Left, Qt::Key_Left, Qt::Key_Left}
                                               << 0 << true;
        QTest::newRow("left when unrated") << 0 << QList<int>{Qt::Key_Left} << 0 << true;
        QTest::newRow("right from none") << 0 << QList<int>{Qt::Key_Right, Qt::Key_Right} << 2 << true;
        QTest::newRow("right at 5 keeps 5") << 5 << QList<int>{Qt::Key_Right} << 5 << true;
        QTest::newRow("4 over 2") << 2 << QList<int>{Qt::Key_4} << 4 << true;
        QTest::newRow("0 clears") << 3 << QList<int>{Qt::Key_0} << 0 << true;
        QTest::newRow("Delete clears") << 3 << QList<int>{Qt::Key_Delete} << 0 << true;
        QTest::newRow("Backspace clears") << 3 << QList<int>{Qt::Key_Backspace} << 0 << true;
        QTest::newRow("6 is no key of the bar") << 3 << QList<int>{Qt::Key_6} << 3 << false;
        QTest::newRow("up is no key of the bar") << 3 << QList<int>{Qt::Key_Up} << 3 << false;
    }

    void keys()
    {
        QFETCH(int, start);
        QFETCH(QList<int>, keys);
        QFETCH(int, rating);
        QFETCH(bool, handled);
        YourRating bar;
        bar.setItem(u"movie:1001"_s);
        QVERIFY(bar.available());
        bar.set(start);
        bool last = false;
        for (int key : keys)
            last = bar.key(key);
        QCOMPARE(last, handled);
        QCOMPARE(bar.current(), rating);
        QCOMPARE(store().myRating(u"movie:1001"_s).value_or(0), rating);
    }

    void storedRecord()
    {
        YourRating bar;
        bar.setItem(u"movie:1001"_s);
        bar.setImdbId(u"tt0133093"_s);
        bar.setOriginalTitle(u"The Long Road (2019) 1080p"_s);
        bar.key(Qt::Key_3);
        QJsonObject record = stored(store(), u"movie:1001"_s);
        QCOMPARE(record.value(u"s"_s).toInt(), 3);
        QCOMPARE(record.value(u"i"_s).toString(), u"tt0133093"_s);
        QCOMPARE(record.value(u"n"_s).toString(), u"The Long Road"_s);
        QCOMPARE(record.value(u"y"_s).toInt(), 2019);
        QVERIFY(record.value(u"t"_s).toDouble() > 0);
        // The same goes to the rating sync.
        QCOMPARE(pending(store(), u"movie:1001"_s).value(u"imdb"_s).toString(), u"tt0133093"_s);
        // Cleared by keys: the record keeps no stars and no identity.
        for (int key : {Qt::Key_Left, Qt::Key_Left, Qt::Key_Left})
            bar.key(key);
        record = stored(store(), u"movie:1001"_s);
        QCOMPARE(QStringList(record.keys()), QStringList({u"t"_s}));
        QVERIFY(pending(store(), u"movie:1001"_s).value(u"s"_s).isNull());
        QCOMPARE(bar.accessibleValue(), u"Not rated yet"_s);
    }

    void adultTitleStoresOnlyStars()
    {
        // The adult movie is in the catalogue only while adult content shows.
        _account->state().settings().setShowAdult(true);
        QCoro::waitFor(_account->state().rebuildFromCache());
        YourRating bar;
        bar.setItem(u"movie:1003"_s);
        bar.setImdbId(u"tt7654321"_s);
        bar.tap(4);
        const QJsonObject record = stored(store(), u"movie:1003"_s);
        QCOMPARE(record.value(u"s"_s).toInt(), 4);
        QCOMPARE(QStringList(record.keys()), QStringList({u"s"_s, u"t"_s}));
        // A tap on the current star clears.
        bar.tap(4);
        QCOMPARE(bar.current(), 0);
    }

    void otherImdbTitleReadsUnrated()
    {
        store().setMyRating(u"series:501"_s, 5, u"tt1111111"_s);
        YourRating bar;
        bar.setItem(u"series:501"_s);
        QCOMPARE(bar.current(), 5);
        bar.setImdbId(u"tt2222222"_s);
        QCOMPARE(bar.current(), 0);
        QCOMPARE(bar.tooltip(1), u"Rate 1 star"_s);
        QCOMPARE(bar.tooltip(3), u"Rate 3 stars"_s);
    }

    void hoverPreview()
    {
        YourRating bar;
        bar.setItem(u"movie:1001"_s);
        bar.set(2);
        bar.setHover(5);
        QCOMPARE(bar.shown(), 5);
        QVERIFY(bar.previewing());
        bar.leave(5);
        QCOMPARE(bar.shown(), 2);
        QVERIFY(!bar.previewing());
        QCOMPARE(bar.tooltip(2), u"Clear rating"_s);
        QCOMPARE(bar.accessibleValue(), u"Your rating: 2 of 5"_s);
    }

    void ratingFromElsewhereShows()
    {
        YourRating bar;
        bar.setItem(u"movie:1001"_s);
        QSignalSpy changed(&bar, &YourRating::changed);
        store().setMyRating(u"movie:1001"_s, 4);
        QVERIFY(changed.count() > 0);
        QCOMPARE(bar.current(), 4);
    }

    void anotherAccountEmptiesTheBar()
    {
        YourRating bar;
        bar.setItem(u"movie:1001"_s);
        QCOMPARE(_account->open(u"b"_s).kind, RefreshOutcomeKind::ok);
        QVERIFY(!bar.available());
        QCOMPARE(bar.key(Qt::Key_3), false);
        QCOMPARE(store().myRating(u"movie:1001"_s), std::nullopt);
    }
};

ZELVO_TEST_MAIN(YourRatingTest)

#include "tst_yourrating.moc"
} // namespace tst_yourrating
