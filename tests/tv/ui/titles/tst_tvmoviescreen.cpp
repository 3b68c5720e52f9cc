// The television's movie page inside the real root view under Xvfb, driven
// by remote keys: an account on the loopback provider (its lists read, the
// movie information answered per case), the OMDb stand-in counting its
// requests, the real user store, and a stand-in player in the hook that
// keeps what it was asked and returns when told.
#include "support/fakeomdb.h"
#include "support/fakeprovider.h"
#include "support/testmain.h"
#include "tv/ui/shell/tvshelltestkit.h"
#include "ui/kit/kitaccount.h"

#include "data/profile.h"
#include "data/settings/settingsstore.h"
#include "data/userstore/ratingservice.h"
#include "data/userstore/userstore.h"
#include "features/downloads/downloadservice.h"
#include "tv/downloads/tvdownloadsadapter.h"
#include "tv/ui/kit/tvhooks.h"

#include <QCoroSignal>
#include <QFile>
#include <QGuiApplication>
#include <QJsonDocument>
#include <QQmlAbstractUrlInterceptor>
#include <QTemporaryDir>

namespace tst_tvmoviescreen {

// A helper's failure ends the case there.
#define START(...)                                                                                       \
    do {                                                                                                 \
        start(__VA_ARGS__);                                                                              \
        if (QTest::currentTestFailed())                                                                  \
            return;                                                                                      \
    } while (false)

using namespace zelvo;
using namespace Qt::StringLiterals;

namespace {

const QString kMovie = u"movie:1001"_s;

// The player page as the hook sees it: what it was asked; it closes when
// told, after saving a position as a player would.
class PlayerStandIn : public QObject {
    Q_OBJECT
public:
    QList<TvPlayerRequest> asked;
    qint64 savesMs = 0;

    QCoro::Task<void> open(QQuickItem *, TvPlayerRequest screen)
    {
        asked.append(screen);
        auto closing = qCoro(this, &PlayerStandIn::closed);
        co_await std::move(closing);
        if (savesMs > 0 && AppState::instance().userStore())
            AppState::instance().userStore()->saveProgress(screen.item->key, savesMs, 5400000);
    }

Q_SIGNALS:
    void closed();
};

// Counts the pulls the pages ask of rating sync.
class CountingRatings : public RatingService {
public:
    QList<bool> pulls; // forced or not, in order
    void init() override {}
    void attach(const Profile &, UserStore *) override {}
    void detach() override {}
    QCoro::Task<void> pull(bool force) override
    {
        pulls.append(force);
        co_return;
    }
    QCoro::Task<void> flush() override { co_return; }
};

// Page-table files of areas not built yet, read from a folder of the test.
class StandInFiles : public QQmlAbstractUrlInterceptor {
public:
    QString folder;
    QUrl intercept(const QUrl &url, DataType) override
    {
        const QString prefix = u"qrc:/qt/qml/Zelvo/Tv/TestStandIns/"_s;
        if (!url.toString().startsWith(prefix))
            return url;
        return QUrl::fromLocalFile(folder + u'/' + url.toString().mid(prefix.size()));
    }
};

QByteArray longPlot()
{
    QStringList words;
    for (int i = 0; i < 400; ++i)
        words.append(u"road"_s);
    return words.join(u' ').toUtf8();
}

} // namespace

class TvMovieScreenTest : public test::TvRootTest {
    Q_OBJECT

    std::unique_ptr<QTemporaryDir> _data;
    std::unique_ptr<test::FakeProvider> _provider;
    std::unique_ptr<test::FakeOmdb> _omdb;
    std::unique_ptr<PlayerStandIn> _player;

    UserStore *store() const { return AppState::instance().userStore(); }

    // The settings, then (with an account) the account on the loopback
    // provider with its lists read, movie 1001 answered with this
    // information; then the root view.
    void start(bool account, const QJsonObject &info)
    {
        _data = std::make_unique<QTemporaryDir>();
        const QString dir = test::providerCopy(_data->path(), [&](const QString &path, QJsonDocument &doc) {
            if (path == u"vod_info/1001.json")
                doc = QJsonDocument(QJsonObject{{u"info"_s, info}});
        });
        QVERIFY(!dir.isEmpty());
        _provider = std::make_unique<test::FakeProvider>(dir);
        QVERIFY(_provider->listen(0));
        AppState &state = AppState::instance();
        QCoro::waitFor(state.init());
        QVERIFY(state.hasSettings());
        if (account) {
            const Profile profile(u"a"_s, u"A"_s, _provider->baseUrl(), u"demo"_s, u"demo-pass"_s);
            QCoro::waitFor(state.profiles().upsert(profile));
            QCoro::waitFor(state.openProfile(profile));
            const RefreshOutcome refreshed = QCoro::waitFor(state.refresh());
            QVERIFY2(refreshed.kind == RefreshOutcomeKind::ok, qPrintable(refreshed.toString()));
            QVERIFY(store());
        }
        QVERIFY(openRoot(u"tvHomeStandIn"_s, false));
    }

    // Pushed as the home and search pages open a movie.
    bool openMovie(const QVariantMap &extra = {})
    {
        QVariantMap properties{{u"movie"_s, kMovie}};
        properties.insert(extra);
        if (!TvNav::instance().push(top(), u"TvMovieScreen"_s, properties))
            return false;
        return QTest::qWaitFor([&] { return focusName() == u"primary"_s && !test::inMovingStack(top()); });
    }

    QString text(const QString &name) const
    {
        QQuickItem *found = item(name);
        return found ? found->property("text").toString() : u"<none>"_s;
    }

    // The information has arrived: the page shows its director.
    bool infoShown() const
    {
        return QTest::qWaitFor([&] { return item(u"tvDetailInfo.Director"_s) != nullptr; });
    }

private Q_SLOTS:
    void initTestCase() { requireDisplay(); }
    void init()
    {
        beginCase();
        _omdb = std::make_unique<test::FakeOmdb>();
        QVERIFY(_omdb->listen());
        _player = std::make_unique<PlayerStandIn>();
        TvHooks::openPlayer = [player = _player.get()](QQuickItem *context, TvPlayerRequest screen) {
            return player->open(context, std::move(screen));
        };
    }
    void cleanup()
    {
        TvHooks::openPlayer = nullptr;
        TvDownloadsAdapter::setActive(nullptr);
        endCase();
        _provider.reset();
        _data.reset();
        _omdb.reset();
        _player.reset();
    }

    // Resume only above 15 s and before the end; the first focus on it,
    // else on Play. Play from start plays from 0, Resume from the stored
    // position; after the player the page shows the position it saved.
    void resumeOrPlay_data()
    {
        QTest::addColumn<qint64>("positionMs"); // -1: nothing stored
        QTest::addColumn<QString>("primary");
        QTest::newRow("nothing stored") << qint64(-1) << u"Play"_s;
        QTest::newRow("exactly 15 s") << qint64(15000) << u"Play"_s;
        QTest::newRow("finished") << qint64(5330000) << u"Play"_s;
        QTest::newRow("04:59") << qint64(299000) << u"Resume (04:59)"_s;
        QTest::newRow("1:00:00") << qint64(3600000) << u"Resume (1:00:00)"_s;
    }

    void resumeOrPlay()
    {
        QFETCH(qint64, positionMs);
        QFETCH(QString, primary);
        START(true, {});
        if (positionMs >= 0)
            store()->saveProgress(kMovie, positionMs, 5400000);
        QVERIFY(openMovie());
        QCOMPARE(text(u"primary"_s), primary);
        const bool resumes = primary.startsWith(u"Resume"_s);
        QCOMPARE(shown(u"start"_s) != nullptr, resumes);
        if (resumes) {
            press(Qt::Key_Right);
            QTRY_COMPARE(focusName(), u"start"_s);
            QCOMPARE(text(u"start"_s), u"Play from start"_s);
            press(Qt::Key_Return);
            QTRY_COMPARE(_player->asked.size(), 1);
            QCOMPARE(_player->asked.last().startMs, 0);
            Q_EMIT _player->closed();
            press(Qt::Key_Left);
            QTRY_COMPARE(focusName(), u"primary"_s);
        }
        _player->savesMs = 299000;
        press(Qt::Key_Return);
        QTRY_COMPARE(_player->asked.size(), resumes ? 2 : 1);
        const TvPlayerRequest &asked = _player->asked.last();
        QCOMPARE(asked.item->key, kMovie);
        QVERIFY(!asked.episode);
        QVERIFY(asked.episodes.isEmpty());
        QCOMPARE(asked.startMs, resumes ? positionMs : 0);
        Q_EMIT _player->closed();
        QTRY_COMPARE(text(u"primary"_s), u"Resume (04:59)"_s);
        // Back closes the page.
        press(Qt::Key_Escape);
        QTRY_COMPARE(depth(), 1);
    }

    // The movies of the list it was opened from, at this one; none from a
    // list without it, or without a list.
    void playQueue_data()
    {
        QTest::addColumn<QVariant>("items");
        QTest::addColumn<QStringList>("queue");
        QTest::addColumn<int>("index");
        // The adult movie 1003 is not in the catalogue: the lock hides it.
        QTest::newRow("in the list") << QVariant(QVariantList{u"movie:1002"_s, QVariantMap{{u"key"_s, kMovie}}})
                                     << QStringList{u"movie:1002"_s, kMovie} << 1;
        QTest::newRow("a list without it") << QVariant(QVariantList{u"movie:1002"_s}) << QStringList() << -1;
        QTest::newRow("no list") << QVariant() << QStringList() << -1;
    }

    void playQueue()
    {
        QFETCH(QVariant, items);
        QFETCH(QStringList, queue);
        QFETCH(int, index);
        START(true, {});
        QVERIFY(openMovie(items.isValid() ? QVariantMap{{u"items"_s, items}} : QVariantMap()));
        press(Qt::Key_Return);
        QTRY_COMPARE(_player->asked.size(), 1);
        const std::optional<PlayQueue<VodQueueItem>> &played = _player->asked.first().queue;
        QCOMPARE(played.has_value(), !queue.isEmpty());
        if (!played)
            return;
        QStringList keys;
        for (const VodQueueItem &each : played->items)
            keys.append(each.item->key);
        QCOMPARE(keys, queue);
        QCOMPARE(played->index, index);
        Q_EMIT _player->closed();
    }

    // The watched button beside the mark marks the movie with its running
    // time and back; the favourites button toggles. Changes made elsewhere
    // show as they happen.
    void watchedAndFavourites()
    {
        START(true, QJsonObject{{u"duration_secs"_s, 5400}, {u"director"_s, u"D. Director"_s}});
        QVERIFY(openMovie());
        QVERIFY(infoShown());
        QVERIFY(!shown(u"tvWatched"_s));
        press(Qt::Key_Up);
        QTRY_COMPARE(focusName(), u"watched"_s);
        QCOMPARE(text(u"watched"_s), u"Mark as watched"_s);
        press(Qt::Key_Return);
        QTRY_VERIFY(shown(u"tvWatched"_s));
        QVERIFY(store()->isWatched(kMovie));
        QCOMPARE(store()->progress(kMovie)->durationMs, 5400000);
        QCOMPARE(text(u"watched"_s), u"Mark as unwatched"_s);
        press(Qt::Key_Return);
        QTRY_VERIFY(!shown(u"tvWatched"_s));
        QVERIFY(!store()->isWatched(kMovie));

        // The button moved back beside the gone mark by the next frame.
        QVERIFY(test::waitFrameSwapped(_window));
        press(Qt::Key_Down);
        QTRY_COMPARE(focusName(), u"primary"_s);
        press(Qt::Key_Right);
        QTRY_COMPARE(focusName(), u"fav"_s);
        QCOMPARE(text(u"fav"_s), u"Add to Favorites"_s);
        press(Qt::Key_Return);
        QTRY_COMPARE(text(u"fav"_s), u"Remove from Favorites"_s);
        QVERIFY(store()->isFavorite(kMovie));

        store()->toggleFavorite(kMovie);
        QTRY_COMPARE(text(u"fav"_s), u"Add to Favorites"_s);
        store()->markWatched(kMovie);
        QTRY_VERIFY(shown(u"tvWatched"_s));
        QCOMPARE(text(u"watched"_s), u"Mark as unwatched"_s);
    }

    // The download button comes by its page-table name, for the movie, while
    // the downloads run and the page's account is open; without an account
    // (closed under the page) neither it nor the watched button is there,
    // and the favourites button changes nothing.
    void downloadAndWatchedNeedAnAccount()
    {
        QTemporaryDir files;
        QFile standIn(files.filePath(u"DownloadButton.qml"_s));
        QVERIFY(standIn.open(QIODevice::WriteOnly));
        standIn.write("import QtQuick\nimport Zelvo.Tv.Kit\n"
                      "TvButton { objectName: \"tvDownload\"; property var movie; text: \"Download\" }\n");
        standIn.close();
        TvNav::addPage(u"TvDownloadButton"_s, u"Zelvo.Tv.TestStandIns"_s, u"DownloadButton.qml"_s);
        DownloadService downloads;
        TvDownloadsAdapter::setActive(std::make_shared<TvDownloadsAdapter>(downloads));

        START(true, {});
        StandInFiles interceptor;
        interceptor.folder = files.path();
        _engine->addUrlInterceptor(&interceptor);
        QVERIFY(openMovie());
        QTRY_VERIFY(shown(u"tvDownload"_s));
        QCOMPARE(item(u"tvDownload"_s)->property("movie").toString(), kMovie);
        QVERIFY(shown(u"watched"_s));
        press(Qt::Key_Right);
        QTRY_COMPARE(focusName(), u"tvDownload"_s);

        // Another account: the page's own has gone.
        const Profile other(u"b"_s, u"B"_s, _provider->baseUrl(), u"demo"_s, u"demo-pass"_s);
        QCoro::waitFor(AppState::instance().profiles().upsert(other));
        QCoro::waitFor(AppState::instance().openProfile(other));
        QTRY_VERIFY(!item(u"tvDownload"_s));
        QVERIFY(!shown(u"watched"_s));
        QTRY_VERIFY(focusName() == u"primary"_s || focusName() == u"fav"_s);
        QTRY_VERIFY(shown(u"fav"_s));
        QQuickItem *fav = item(u"fav"_s);
        QMetaObject::invokeMethod(fav, "activate");
        QCOMPARE(text(u"fav"_s), u"Add to Favorites"_s);
        QVERIFY(!store()->isFavorite(kMovie));
        press(Qt::Key_Escape);
        QTRY_COMPARE(depth(), 1);
        _engine->removeUrlInterceptor(&interceptor);
    }

    // Rating sync pulls as the page opens. The IMDb rating is asked for
    // once the information arrived, only with the user's key; arriving, it
    // ends the summary, and the focused button, pushed down by the plot that
    // came with the information, stays in view.
    void imdbRating_data()
    {
        QTest::addColumn<QString>("key");
        QTest::newRow("no key") << QString();
        QTest::newRow("key") << u"K"_s;
    }

    void imdbRating()
    {
        QFETCH(QString, key);
        START(true, QJsonObject{{u"genre"_s, u"Drama"_s}, {u"imdb_id"_s, u"tt0133093"_s},
                                {u"plot"_s, QString::fromUtf8(longPlot())}, {u"director"_s, u"D. Director"_s},
                                {u"cast"_s, u"E. Actor, F. Actor"_s}, {u"rating"_s, u"7.4"_s}});
        AppState::instance().settings().setOmdbKey(key);
        _omdb->answer(u"i=tt0133093"_s, R"({"imdbRating": "8.8", "imdbVotes": "1,000"})");
        _omdb->delay(300);
        _provider->setDelay(u"/player_api.php?*action=get_vod_info*"_s, 1500);
        auto counting = std::make_unique<CountingRatings>();
        const CountingRatings *ratings = counting.get();
        RatingService::setInstance(std::move(counting));
        QVERIFY(openMovie());
        // Own ratings from other devices: a pull, not forced.
        QCOMPARE(ratings->pulls, QList<bool>{false});
        QCOMPARE(text(u"tvDetailMeta"_s), u"2019 • ★ 7.4/10"_s);
        QVERIFY(infoShown());
        QTRY_VERIFY(text(u"tvDetailMeta"_s).startsWith(u"2019 • Drama • ★ 7.4/10"_s));
        if (key.isEmpty()) {
            QTest::qWait(600);
            QCOMPARE(_omdb->asked().size(), 0);
            QCOMPARE(text(u"tvDetailMeta"_s), u"2019 • Drama • ★ 7.4/10"_s);
            return;
        }
        QTRY_COMPARE(text(u"tvDetailMeta"_s), u"2019 • Drama • ★ 7.4/10 • IMDb 8.8"_s);
        QCOMPARE(_omdb->asked().size(), 1);
        QCOMPARE(focusName(), u"primary"_s);
        QQuickItem *scroll = item(u"tvDetailScroll"_s);
        QQuickItem *focused = item(u"primary"_s);
        // The plot pushed the actions below the fold: the view scrolled.
        QTRY_VERIFY(scroll->property("contentY").toReal() > 0);
        QTRY_VERIFY(!scroll->property("moving").toBool() && !scroll->property("flicking").toBool());
        QTest::qWait(250);
        const QRectF box = focused->mapRectToItem(scroll, QRectF(0, 0, focused->width(), focused->height()));
        QVERIFY2(box.top() >= 0 && box.bottom() <= scroll->height(),
                 qPrintable(u"%1..%2 of %3"_s.arg(box.top()).arg(box.bottom()).arg(scroll->height())));
    }
};

ZELVO_TEST_FUNCTION(tst_tvmoviescreen)(int argc, char **argv)
{
    QGuiApplication app(argc, argv);
    prepareProcess(app);
    TvMovieScreenTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_tvmoviescreen.moc"
} // namespace tst_tvmoviescreen
