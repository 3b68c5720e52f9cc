// The player page in the real television root under Xvfb on libmpv: a
// movie of the loopback provider plays (its position moving) and leaves its
// progress and recent entry behind; an episode writes its recent label and
// the series pointer; without an account a title shows the card that only
// leaves.
#include "support/fakemedia.h"
#include "support/fakeprovider.h"
#include "support/testmain.h"
#include "tv/ui/shell/tvshelltestkit.h"

#include "data/profile.h"
#include "data/userstore/userstore.h"
#include "player/mpv/mpvplayer.h"
#include "player/slots/tvvideo.h"
#include "tv/ui/player/tvplayeropen.h"
#include "tv/ui/player/tvplayerscreen.h"
#include "tv/ui/shell/tvruntime.h"

#include <QGuiApplication>

namespace tst_tvplayerscreen {

using namespace zelvo;
using namespace Qt::StringLiterals;

class TvPlayerScreenTest : public test::TvRootTest {
    Q_OBJECT

    std::unique_ptr<test::FakeProvider> _provider;

    UserStore *store() const { return AppState::instance().userStore(); }

    void startWithAccount()
    {
        _provider = std::make_unique<test::FakeProvider>(test::fixturesDir() + u"/provider"_s);
        const test::FakeMedia media = test::FakeMedia::ensure();
        QVERIFY2(media.isValid(), qPrintable(media.error));
        _provider->setMedia(media);
        QVERIFY(_provider->listen());
        AppState &state = AppState::instance();
        QCoro::waitFor(state.init());
        const Profile profile(u"a"_s, u"A"_s, _provider->baseUrl(), u"demo"_s, u"demo-pass"_s);
        QCoro::waitFor(state.profiles().upsert(profile));
        QCoro::waitFor(state.openProfile(profile));
        const RefreshOutcome refreshed = QCoro::waitFor(state.refresh());
        QVERIFY2(refreshed.kind == RefreshOutcomeKind::ok, qPrintable(refreshed.toString()));
        QVERIFY(store());
        QVERIFY(openRoot(u"tvHomeStandIn"_s, false));
    }

    // The page opened over the home for request, and its state.
    TvPlayerScreen *open(const TvPlayerRequest &request, bool *closed)
    {
        auto run = [](QQuickItem *context, TvPlayerRequest asked, bool *done) -> QCoro::Task<void> {
            co_await tvOpenPlayer(context, std::move(asked));
            *done = true;
        };
        run(top(), request, closed);
        if (!QTest::qWaitFor([&] { return shown(u"tvPlayerScreen"_s) != nullptr; }))
            return nullptr;
        return item(u"tvPlayerScreen"_s)->property("page").value<TvPlayerScreen *>();
    }

private Q_SLOTS:
    void initTestCase()
    {
        requireDisplay();
        installTvVideoFactory();
    }
    void init() { beginCase(); }
    void cleanup()
    {
        _engine.reset();
        QTRY_COMPARE_WITH_TIMEOUT(MpvPlayer::liveCount(), 0, 15000);
        endCase();
        _provider.reset();
    }

    void movieAndEpisodePlay()
    {
        startWithAccount();
        if (QTest::currentTestFailed())
            return;
        TvPlayerRequest movie;
        movie.item = AppState::instance().catalog()->item(u"movie:1001"_s);
        QVERIFY(movie.item);
        bool closed = false;
        TvPlayerScreen *page = open(movie, &closed);
        QVERIFY(page);
        QTRY_VERIFY_WITH_TIMEOUT(page->video() && page->video()->position().value_or(0) > 0.2, 20000);
        const double first = *page->video()->position();
        QTRY_VERIFY_WITH_TIMEOUT(page->video()->position().value_or(0) > first + 0.3, 10000);
        QVERIFY(!page->failed());
        QVERIFY(!store()->recent().isEmpty());
        QCOMPARE(store()->recent().first().key, u"movie:1001"_s);
        const qint64 history = store()->historyVersion();
        page->_exit();
        QTRY_VERIFY(closed);
        // Tear-down once the page has gone: progress saved, history moved on.
        QTRY_VERIFY(store()->historyVersion() > history);
        QVERIFY(store()->progress(u"movie:1001"_s));

        // Season 2, episode 7 of series 501 (its stream is episode 5001's).
        TvPlayerRequest episode;
        episode.item = AppState::instance().catalog()->item(u"series:501"_s);
        QVERIFY(episode.item);
        Episode seventh;
        seventh.id = u"5001"_s;
        seventh.season = 2;
        seventh.number = 7;
        episode.episode = seventh;
        episode.episodes = {seventh};
        closed = false;
        page = open(episode, &closed);
        QVERIFY(page);
        QTRY_VERIFY(!store()->recent().isEmpty() && store()->recent().first().key == u"series:501"_s);
        QCOMPARE(store()->recent().first().episodeLabel, u"S02 · B7"_s);
        QCOMPARE(store()->seriesPointer(501), (SeriesPointer{u"5001"_s, 2}));
        page->_exit();
        QTRY_VERIFY(closed);
    }

    // Without an account the only way on is out, focused.
    void noAccount()
    {
        QVERIFY(openRoot(u"tvHomeStandIn"_s));
        auto movie = std::make_shared<Movie>();
        movie->section = Section::movies;
        movie->key = u"movie:1001"_s;
        movie->streamId = 1001;
        TvPlayerRequest request;
        request.item = movie;
        bool closed = false;
        TvPlayerScreen *page = open(request, &closed);
        QVERIFY(page);
        QTRY_COMPARE(focusName(), u"tvCard_leave"_s);
        QCOMPARE(shown(u"tvFailureCard"_s)->property("title").toString(), u"Add an IPTV account first."_s);
        QCOMPARE(page->cardButtons().size(), 1);
        press(Qt::Key_Return);
        QTRY_VERIFY(closed);
    }
};

ZELVO_TEST_FUNCTION(tst_tvplayerscreen)(int argc, char **argv)
{
    QGuiApplication app(argc, argv);
    prepareProcess(app);
    TvPlayerScreenTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_tvplayerscreen.moc"
} // namespace tst_tvplayerscreen
