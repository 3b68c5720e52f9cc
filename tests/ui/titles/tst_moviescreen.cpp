// The movie page in a window under Xvfb on a loopback provider whose movie
// has a clock-form run time, an IMDb id and no year, with a loopback OMDb:
// the poster moves beside the details above 560 px, "Mark as watched"
// stores the run time, the IMDb entry comes in without "N/A" votes, and a
// stored position offers resuming. The head's values and the play
// arguments are checked on the page's state as well.
#include "../kit/kitaccount.h"
#include "support/fakeomdb.h"
#include "support/testmain.h"

#include "data/settings/settingsstore.h"
#include "data/userstore/userstore.h"
#include "support/settle.h"
#include "ui/titles/moviepage.h"
#include "ui/viewtestkit.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

// Its own namespace: the files of a test folder compile together.
namespace tst_moviescreen {

using namespace zelvo;
using namespace Qt::StringLiterals;

namespace {

// Joins the names as a provider's comma-separated cast text. With 40 it holds 41 entries, "Actor
// 1, Actor 2, Actor 3, , Actor 4, ...", so the blank one lies inside the part of the cast that the
// page keeps. The count must be at least 3, as the insert at index 3 needs that many entries
// before it.
QString castOf(int count)
{
    QStringList names;
    for (int i = 1; i <= count; ++i)
        names.append(u"Actor %1"_s.arg(i));
    // An empty name between two commas gives no chip.
    names.insert(3, QString());
    return names.join(u", "_s);
}

} // namespace

class MovieScreenTest : public QObject {
    Q_OBJECT

    std::unique_ptr<QTemporaryDir> _data;
    std::unique_ptr<test::KitAccount> _account;
    std::unique_ptr<test::FakeOmdb> _omdb;
    std::unique_ptr<test::QmlHarness> _harness;

    UserStore &store() { return *_account->state().userStore(); }

    // Wraps the given QML in a visible window of the given width and 800 px height. The default
    // page fills that window, so the width passed here decides the layout under test.
    QQuickWindow *show(int width, const QByteArray &page = R"(MovieDetailScreen { anchors.fill: parent; movie: "movie:1001" })")
    {
        return _harness->load("import QtQuick\nimport Zelvo.Titles\nWindow { width: " + QByteArray::number(width)
                              + "; height: 800; visible: true\n" + page + "\n}");
    }

    QQuickItem *item(const QString &name) { return _harness->item(name); }

private Q_SLOTS:
    void initTestCase()
    {
        // A failure here ends the run before the first test, so a machine without a session bus or
        // a display gives one clear message instead of a failure per test.
        QVERIFY2(test::missingSessionBus().isEmpty(), qPrintable(test::missingSessionBus()));
        QVERIFY2(test::missingDisplay().isEmpty(), qPrintable(test::missingDisplay()));
    }

    void init()
    {
        _data = std::make_unique<QTemporaryDir>();
        const QString dir = test::providerCopy(_data->path(), [](const QString &path, QJsonDocument &doc) {
            if (path == u"vod_info/1001.json") {
                QJsonObject answer = doc.object();
                QJsonObject info = answer.value(u"info"_s).toObject();
                // With the seconds field gone, the run time has to come from the clock text below:
                // 1:45:00 is 6,300 s, or 6,300,000 ms, the value that the later checks expect.
                info.remove(u"duration_secs"_s);
                info.insert(u"duration"_s, u"1:45:00"_s);
                info.insert(u"imdb_id"_s, u"tt0133093"_s);
                info.insert(u"cast"_s, castOf(40));
                answer.insert(u"info"_s, info);
                doc = QJsonDocument(answer);
            } else if (path == u"get_vod_streams.json") {
                QJsonArray movies = doc.array();
                QJsonObject first = movies.at(0).toObject();
                first.insert(u"name"_s, u"The Long Road"_s);
                movies.replace(0, first);
                doc = QJsonDocument(movies);
            }
        });
        QVERIFY(!dir.isEmpty());
        _omdb = std::make_unique<test::FakeOmdb>();
        QVERIFY(_omdb->listen());
        // The rating is a number but the votes are "N/A", which lets one answer cover both a shown
        // and a hidden field.
        _omdb->answer(u"i=tt0133093"_s, R"({"imdbRating": "7.9", "imdbVotes": "N/A"})");
        _account = std::make_unique<test::KitAccount>(dir);
        // The key is kept in the secure storage, not in the temporary folder, so a fresh account
        // does not clear it. It goes before the account starts, so that a key left by an earlier
        // run cannot play a part.
        QCoro::waitFor(SecureStorage::instance().remove(SettingsStore::kOmdbSecureKey));
        QVERIFY(_account->start());
        QCOMPARE(_account->open().kind, RefreshOutcomeKind::ok);
        _harness = std::make_unique<test::QmlHarness>();
        // From here on a warning of whatever text, QML binding errors included, fails the running
        // test. It comes last, so warnings from the set-up above do not count.
        QTest::failOnWarning(QRegularExpression(u".*"_s));
    }

    void cleanup()
    {
        // Torn down against the order of creation: the window goes before the account whose state
        // it shows, and the account before the loopback OMDb and the folder its provider copy lies
        // in.
        _harness.reset();
        _account.reset();
        QCoro::waitFor(SecureStorage::instance().remove(SettingsStore::kOmdbSecureKey));
        _omdb.reset();
        _data.reset();
    }

    void layoutSwitch_data()
    {
        QTest::addColumn<int>("windowWidth");
        QTest::addColumn<bool>("beside");
        // The block has 20 px of margin at each side.
        QTest::newRow("560 px for the block") << 600 << false;
        QTest::newRow("561 px for the block") << 601 << true;
    }

    // Checks both layouts down to the pixel. Beside the poster the details start at 180 + 20 = 200
    // px; below it they start at 195 + 16 = 211 px. The poster keeps its 2:3 shape in both sizes.
    void layoutSwitch()
    {
        QFETCH(int, windowWidth);
        QFETCH(bool, beside);
        QVERIFY(show(windowWidth));
        QQuickItem *block = item(u"movieBlock"_s);
        QVERIFY(block);
        QCOMPARE(block->width(), windowWidth - 40.0);
        QCOMPARE(item(u"moviePoster"_s)->width(), beside ? 180.0 : 130.0);
        QCOMPARE(item(u"moviePoster"_s)->height(), beside ? 270.0 : 195.0);
        QQuickItem *details = item(u"movieDetails"_s);
        QCOMPARE(details->x(), beside ? 200.0 : 0.0);
        QCOMPARE(details->y(), beside ? 0.0 : 211.0);
    }

    void watchedImdbAndResume()
    {
        // The key is set before the page is shown, so that it is there when the page first wants
        // the rating.
        _account->state().settings().setOmdbKey(u"K"_s);
        // A position past 15 s of a run time not known yet.
        store().saveProgress(u"movie:1001"_s, 125'000, 0);
        QVERIFY(show(900));
        QTRY_VERIFY_WITH_TIMEOUT(!item(u"movieLoading"_s)->isVisible(), 10'000);
        const QStringList meta = item(u"movieMeta"_s)->property("texts").toStringList();
        QCOMPARE(meta, QStringList({u"2019-05-10"_s, u"1 h 45 min"_s, u"Action, Drama"_s}));
        // The rating comes from a server of its own and may arrive after the movie's details, so
        // it gets its own wait.
        QTRY_VERIFY_WITH_TIMEOUT(item(u"movieImdb"_s)->isVisible(), 10'000);
        QCOMPARE(item(u"movieImdbRating"_s)->property("text").toString(), u"7.9"_s);
        QVERIFY(!item(u"movieImdbVotes"_s)->isVisible());

        QVERIFY(item(u"movieResume"_s)->isVisible());
        // 125,000 ms is 125 s, shown as 02:05. Comparing the end of the text leaves room for
        // something in front of the label.
        QVERIFY(item(u"movieResume"_s)->property("text").toString().endsWith(u"Resume (02:05)"_s));
        QVERIFY(item(u"movieFromStart"_s)->isVisible());
        QVERIFY(item(u"movieProgress"_s)->isVisible());
        QVERIFY(item(u"movieDeleteHistory"_s)->isVisible());
        QVERIFY(!item(u"moviePlay"_s)->isVisible());

        // The run time of "1:45:00" is what "Mark as watched" stores.
        _harness->click(item(u"markWatched"_s));
        QTRY_VERIFY(store().isWatched(u"movie:1001"_s));
        // The position was saved above with a run time of 0, so this value can only have come from
        // marking the movie as watched.
        QCOMPARE(store().progress(u"movie:1001"_s)->durationMs, 6'300'000);
        QTRY_COMPARE(item(u"markWatched"_s)->property("text").toString(), u"Mark as unwatched"_s);
        QVERIFY(item(u"moviePlay"_s)->isVisible());
        // The mark ends the resume offer: the plain play button is back in place of the resume
        // button.
        QVERIFY(!item(u"movieResume"_s)->isVisible());

        // The chip that appears takes its place under the title, whole.
        QQuickItem *chip = item(u"watchedChip"_s);
        QTRY_VERIFY(chip->isVisible());
        // Items are laid out on the way to a frame. Waiting for one to be shown keeps the boxes
        // below from being measured at their old places.
        QVERIFY(test::waitFrameSwapped(_harness->window()));
        QQuickItem *title = item(u"movieTitle"_s);
        const QRectF chipBox = chip->mapRectToScene(QRectF(0, 0, chip->width(), chip->height()));
        const QRectF titleBox = title->mapRectToScene(QRectF(0, 0, title->width(), title->height()));
        // Both boxes are in scene coordinates, since the two items may have different parents. The
        // chip has to start at or below the title's bottom edge.
        QVERIFY2(!chipBox.intersects(titleBox) && chipBox.top() >= titleBox.bottom(),
                 qPrintable(u"chip %1,%2 %3x%4 title bottom %5"_s.arg(chipBox.x()).arg(chipBox.y())
                                .arg(chipBox.width()).arg(chipBox.height()).arg(titleBox.bottom())));
        QQuickItem *label = item(u"watchedChipLabel"_s);
        QVERIFY(chip->height() > 0);
        // A label as wide as its text wants to be is neither squeezed nor cut short.
        QCOMPARE(label->width(), label->implicitWidth());
    }

    // Uses a MoviePage without a window, so the values are read straight from the object and no
    // QML takes part.
    void headAndPlayArguments()
    {
        MoviePage page;
        page.setMovie(u"movie:1001"_s);
        QVERIFY(test::succeeds(page.loadNow()));
        const QVariantMap head = page.head();
        const QStringList cast = head.value(u"cast"_s).toStringList();
        // 40 names go in and 30 are kept. That index 3 holds "Actor 4" shows that the blank entry
        // was dropped and not counted as a name.
        QCOMPARE(cast.size(), 30);
        QCOMPARE(cast.at(3), u"Actor 4"_s);
        QCOMPARE(MoviePage::runtimeMs(QJsonObject::fromVariantMap(page.info())), std::optional<qint64>(6'300'000));

        store().saveProgress(u"movie:1001"_s, 125'000, 6'300'000);
        QCOMPARE(page.playArgs(true).value(u"startMs"_s).toDouble(), 125'000.0);
        QCOMPARE(page.playArgs(false).value(u"startMs"_s).toDouble(), 0.0);
        QVERIFY(!page.playArgs(false).contains(u"queue"_s));
        page.setList(QVariantList{u"movie:1002"_s, u"series:501"_s});
        // A list that does not contain the movie being played gives no queue, just like having no
        // list at all.
        QVERIFY(!page.playArgs(false).contains(u"queue"_s));
        // List entries may be plain keys or maps with a "key". The queue comes out as plain keys
        // in list order, and it is present now because movie:1001 is among them.
        page.setList(QVariantList{u"movie:1002"_s, QVariantMap{{u"key"_s, u"movie:1001"_s}}});
        QCOMPARE(page.playArgs(false).value(u"queue"_s).toList(), QVariantList({u"movie:1002"_s, u"movie:1001"_s}));
    }
};

ZELVO_TEST_MAIN(MovieScreenTest)

#include "tst_moviescreen.moc"
} // namespace tst_moviescreen
