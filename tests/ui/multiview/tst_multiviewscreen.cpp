// The multiview screen with real libmpv players on the loopback provider:
// swaps, count changes, divider drags and maximise keep every stream's
// player and connection; only the sound tile is heard; progress, the open
// time-out, the hand-over into tile 1, closeNow, sleep and the connection
// counter; the tile options on the tile's own player, tiles gliding to new
// places, the still of a sequential switch, and a live tile's small cache
// and its redraw when its stream stops or plays again.
#include "data/settings/settingsstore.h"
#include "data/userstore/userstore.h"
#include "player/slots/openplaybacks.h"
#include "player/sleeptimer.h"
#include "features/downloads/countingdownloads.h"
#include "ui/kit/kitaccount.h"
#include "core/textfold.h"
#include "features/adult/adultlock.h"
#include "ui/multiview/multiviewpicker.h"
#include "ui/multiview/multiviewscreen.h"
#include "ui/playback/freezeframeitem.h"
#include "ui/playback/playbackrules.h"
#include "../../player/playertestkit.h"

#include <QElapsedTimer>
#include <QSignalSpy>
#include <QJsonArray>
#include <QJsonObject>
#include <QTemporaryDir>

// Its own namespace: the files of a test folder compile together.
namespace tst_multiviewscreen {

using namespace zelvo;
using namespace zelvo::test;

namespace {

int liveRequests(const FakeProvider &provider)
{
    int n = 0;
    for (const HttpRequest &request : provider.requests())
        n += request.path.contains(QLatin1String("/live/")) ? 1 : 0;
    return n;
}

double volumeOf(MpvPlayer *player)
{
    return player ? readProperty(player, QStringLiteral("volume")).value.toDouble() : -1;
}

} // namespace

class MultiviewScreenTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();
    void movesKeepPlayersAndConnections();
    void progressBookedPerSecondOfChange();
    void handedOverContentStartsInTileOne();
    void hangingOpenFailsAfterTimeOut();
    void connectionCounterAboveLimit();
    void firstEmptyOpenAsksForSetup();
    void singleConnectionIsExactlyOne();
    void pickerResults();
    void tileOptionsWorkOnTheTilesPlayer();
    void skipTargets_data();
    void skipTargets();
    void tilesGlideExceptWhileResizing();
    void sequentialSwitchShowsTheStill();
    void tileRedrawsWhenItsStreamStopsOrResumes();

private:
    std::unique_ptr<MultiviewScreen> showScreen(std::optional<MultiviewInitial> initial = std::nullopt,
                                                bool handedOver = false, bool held = false);
    bool openAccount(const QString &dataDir = {});

    FakeMedia _media;
    std::unique_ptr<QQuickWindow> _window;
    std::unique_ptr<KitAccount> _account;
    CountingDownloads *_downloads = nullptr;
};

void MultiviewScreenTest::initTestCase()
{
    const QString missing = missingDisplay();
    if (!missing.isEmpty())
        QFAIL(qPrintable(missing));
    _media = FakeMedia::ensure();
    QVERIFY2(_media.isValid(), qPrintable(_media.error));
    _window = videoWindow();
    _window->resize(1280, 720);
}

void MultiviewScreenTest::init()
{
}

void MultiviewScreenTest::cleanup()
{
    MultiviewScreen::openTimeout = kOpenTimeout;
    QTRY_COMPARE_WITH_TIMEOUT(MpvPlayer::liveCount(), 0, 15000);
    _account.reset();
    OpenPlaybacks::resetForTest();
    DownloadService::setInstance(nullptr);
}

bool MultiviewScreenTest::openAccount(const QString &dataDir)
{
    _account = dataDir.isEmpty() ? std::make_unique<KitAccount>() : std::make_unique<KitAccount>(dataDir);
    if (!_account->start())
        return false;
    // After the start-up, which installs its own service.
    auto downloads = std::make_unique<CountingDownloads>();
    _downloads = downloads.get();
    DownloadService::setInstance(std::move(downloads));
    _account->provider().setMedia(_media);
    return _account->open().kind == RefreshOutcomeKind::ok;
}

std::unique_ptr<MultiviewScreen> MultiviewScreenTest::showScreen(std::optional<MultiviewInitial> initial,
                                                                 bool handedOver, bool held)
{
    auto screen = std::make_unique<MultiviewScreen>();
    screen->setParentItem(_window->contentItem());
    screen->setSize(QSizeF(1280, 720));
    screen->setInputs(std::move(initial), handedOver, held);
    screen->setUp();
    return screen;
}

// The fixture's provider with four more plain channels.
static QString withMoreChannels(const QString &into)
{
    return providerCopy(into, [](const QString &path, QJsonDocument &json) {
        if (path != QLatin1String("get_live_streams.json"))
            return;
        QJsonArray streams = json.array();
        for (int id = 501; id <= 504; ++id) {
            QJsonObject stream = streams.first().toObject();
            stream.insert(QStringLiteral("stream_id"), id);
            stream.insert(QStringLiteral("num"), id);
            stream.insert(QStringLiteral("name"), QStringLiteral("Loop %1").arg(id));
            stream.remove(QStringLiteral("epg_channel_id"));
            streams.append(stream);
        }
        json.setArray(streams);
    });
}

void MultiviewScreenTest::movesKeepPlayersAndConnections()
{
    QTemporaryDir dir;
    QVERIFY(openAccount(withMoreChannels(dir.path())));
    const CatalogPtr catalog = _account->state().catalog();
    QList<ChannelPtr> loops;
    for (const ChannelPtr &channel : catalog->channels)
        if (channel->name.startsWith(QLatin1String("Loop")))
            loops.append(channel);
    QCOMPARE(loops.size(), 4);
    auto screen = showScreen();
    screen->setCount(4);
    for (int i = 0; i < 4; ++i)
        screen->assign(i, loops.at(i));
    QTRY_VERIFY_WITH_TIMEOUT(screen->activeCount() == 4, 20000);
    for (int i = 0; i < 4; ++i)
        QTRY_VERIFY_WITH_TIMEOUT(screen->tile(i).media() && screen->tile(i).media()->playing(), 20000);
    QTest::qWait(500);

    // Which libmpv instance plays which content, and who is connected.
    QHash<QString, MpvPlayer *> players;
    for (int i = 0; i < 4; ++i)
        players.insert(screen->tile(i).item->key, screen->tile(i).media());
    const int instances = MpvPlayer::liveCount();
    const int requests = liveRequests(_account->provider());
    const QString soundKey = screen->tile(0).item->key;

    screen->swap(0, 1); // the sound goes with its content
    QCOMPARE(screen->audio(), 1);
    screen->swap(2, 3);
    screen->toggleMaximized(2);
    screen->key(Qt::Key_Escape, false);
    QCOMPARE(screen->maximized(), -1);
    QSignalSpy settingsChanged(&_account->state().settings(), &SettingsStore::changed);
    screen->dividerStart();
    for (int step = 0; step < 10; ++step)
        screen->dividerMove(0, 8);
    QCOMPARE(settingsChanged.count(), 0); // nothing written while dragging
    screen->dividerEnd();
    QVERIFY(settingsChanged.count() > 0);
    QVERIFY(_account->state().settings().multiviewRatio(4, QStringLiteral("grid")).has_value());
    screen->setSize(QSizeF(1000, 600));
    screen->setCount(4);
    QTest::qWait(1500);

    QCOMPARE(MpvPlayer::liveCount(), instances);
    QCOMPARE(liveRequests(_account->provider()), requests);
    for (int i = 0; i < 4; ++i)
        QCOMPARE(screen->tile(i).media(), players.value(screen->tile(i).item->key));
    QCOMPARE(screen->tile(screen->audio()).item->key, soundKey);
    for (int i = 0; i < 4; ++i)
        QCOMPARE(volumeOf(screen->tile(i).media()) > 0, i == screen->audio());

    // Keys: 3 makes tile 3 heard, M silences all, 4 beyond three tiles does nothing.
    QVERIFY(screen->key(Qt::Key_3, false));
    QCOMPARE(screen->audio(), 2);
    QVERIFY(screen->key(Qt::Key_M, false));
    QCOMPARE(volumeOf(screen->tile(2).media()), 0.0);
    screen->setCount(3);
    QCOMPARE(screen->audio(), 2);
    QVERIFY(screen->key(Qt::Key_4, false));
    QCOMPARE(screen->audio(), 2);
    QTest::qWait(500);
    QCOMPARE(liveRequests(_account->provider()), requests);

    // The sleep timer stops the live tiles that are shown: their streams close.
    QSignalSpy toasts(screen.get(), &MultiviewScreen::toastRequested);
    QVERIFY(_account->provider().activeCount(QStringLiteral("*/live/*")) >= 3);
    SleepTimer::instance().start(std::chrono::minutes(30));
    SleepTimer::instance().fire();
    QTRY_COMPARE_WITH_TIMEOUT(_account->provider().activeCount(QStringLiteral("*/live/*")), 0, 10000);
    QCOMPARE(toasts.count(), 1);
}

void MultiviewScreenTest::progressBookedPerSecondOfChange()
{
    QVERIFY(openAccount());
    const CatalogPtr catalog = _account->state().catalog();
    auto screen = showScreen();
    screen->assign(0, catalog->movies.at(0));
    QTRY_VERIFY_WITH_TIMEOUT(screen->tile(0).media() && screen->tile(0).media()->duration(), 20000);
    MpvPlayer *player = screen->tile(0).media();
    QTRY_VERIFY_WITH_TIMEOUT(player->position() && *player->position() > 0.3, 10000);
    player->setProperty(QStringLiteral("pause"), true);
    QTest::qWait(300);
    auto &tile = const_cast<MultiviewTile &>(screen->tile(0));
    const qint64 at = qint64(std::llround(*player->position() * 1000));
    tile.savedMs = at - 999;
    QVERIFY(!screen->save(tile));
    tile.savedMs = at - 1000;
    QVERIFY(screen->save(tile));
    QCOMPARE(tile.savedMs, std::optional<qint64>(at));
    const auto progress = _account->state().userStore()->progress(tile.item->key);
    QVERIFY(progress);
    QCOMPARE(progress->positionMs, at);

    // Sleep pauses an on-demand tile instead of stopping it.
    player->setProperty(QStringLiteral("pause"), false);
    QTRY_VERIFY(player->playing());
    SleepTimer::instance().start(std::chrono::minutes(30));
    SleepTimer::instance().fire();
    QTRY_VERIFY(!player->playing());
    QCOMPARE(screen->tile(0).media(), player);

    // Removed, then put back with Undo: from the position it was removed at.
    const qint64 removedAt = qint64(std::llround(*player->position() * 1000));
    screen->clear(0);
    QVERIFY(!screen->tile(0).hasContent());
    QVERIFY(screen->undoAvailable());
    screen->undo();
    QVERIFY(!screen->undoAvailable());
    QTRY_VERIFY_WITH_TIMEOUT(screen->tile(0).hasContent(), 20000);
    QCOMPARE(screen->tile(0).savedMs, std::optional<qint64>(removedAt));
    QCOMPARE(screen->tile(0).aspect, VideoAspect::fit);
}

void MultiviewScreenTest::handedOverContentStartsInTileOne()
{
    QVERIFY(openAccount());
    const CatalogPtr catalog = _account->state().catalog();
    const MoviePtr movie = catalog->movies.at(0);
    const QString source = _account->provider().movieUrl(movie->streamId, movie->extension);
    auto screen = showScreen(MultiviewInitial{movie, std::nullopt, 1200, source}, true, true);
    QVERIFY(!screen->chrome());
    QVERIFY(screen->heldDownloads());
    QCOMPARE(_downloads->pauses, 0); // the hold was handed over, not taken again
    QTRY_VERIFY_WITH_TIMEOUT(screen->tile(0).hasContent(), 20000);
    QCOMPARE(screen->tile(0).url, std::optional<QString>(source));
    QCOMPARE(screen->tile(0).player->active()->url, source);
    QCOMPARE(screen->tile(0).savedMs, std::optional<qint64>(1200));
    QTRY_VERIFY_WITH_TIMEOUT(screen->tile(0).media()->position() && *screen->tile(0).media()->position() >= 1.1,
                             20000);
    // closeNow hands the hold over once.
    QVERIFY(screen->closeNow(true));
    QVERIFY(!screen->closeNow(true));
    QVERIFY(screen->leaving());
    screen.reset();
    QCOMPARE(_downloads->resumes, 0);
}

void MultiviewScreenTest::hangingOpenFailsAfterTimeOut()
{
    QVERIFY(openAccount());
    MultiviewScreen::openTimeout = std::chrono::milliseconds(2000);
    const CatalogPtr catalog = _account->state().catalog();
    const ChannelPtr channel = catalog->channels.at(0);
    _account->provider().setStallAfter(QStringLiteral("*/live/*"), 0);
    auto screen = showScreen();
    screen->assign(0, channel);
    QTRY_VERIFY_WITH_TIMEOUT(screen->tile(0).hasContent(), 20000);
    QVERIFY(!screen->tile(0).failed());
    QTRY_VERIFY_WITH_TIMEOUT(screen->tile(0).failed(), 6000);
    QVERIFY(screen->tile(0).player->error().isEmpty()); // it failed by hanging
    // Try again opens the content in a new player.
    _account->provider().clearFaults();
    // The old player is gone (its address may come back for the new one).
    QPointer<DualPlayer> before = screen->tile(0).player.get();
    screen->retry(0);
    QVERIFY(!before);
    QTRY_VERIFY_WITH_TIMEOUT(screen->tile(0).media() && screen->tile(0).media()->playing(), 20000);
    QVERIFY(!screen->tile(0).failed());
}

void MultiviewScreenTest::connectionCounterAboveLimit()
{
    QTemporaryDir dir;
    const QString data = providerCopy(dir.path(), [](const QString &path, QJsonDocument &json) {
        if (path != QLatin1String("player_api.json"))
            return;
        QJsonObject root = json.object();
        QJsonObject user = root.value(QStringLiteral("user_info")).toObject();
        user.insert(QStringLiteral("max_connections"), QStringLiteral("2"));
        root.insert(QStringLiteral("user_info"), user);
        json.setObject(root);
    });
    QVERIFY(openAccount(data));
    const CatalogPtr catalog = _account->state().catalog();
    QVERIFY(catalog->channels.size() >= 3);
    auto screen = showScreen();
    QCOMPARE(screen->maxConn(), 2);
    QSignalSpy toasts(screen.get(), &MultiviewScreen::toastRequested);
    screen->setCount(3);
    for (int i = 0; i < 3; ++i)
        screen->assign(i, catalog->channels.at(i));
    QTRY_VERIFY_WITH_TIMEOUT(screen->activeCount() == 3, 20000);
    QVERIFY(screen->overLimit());
    QTRY_VERIFY(!toasts.isEmpty());
    QVERIFY(toasts.last().at(0).toString().contains(QLatin1String("allows 2 simultaneous")));
    // A limit of 2 is not a single-connection account.
    QVERIFY(!screen->tile(0).player->singleConnection());
}

void MultiviewScreenTest::firstEmptyOpenAsksForSetup()
{
    QVERIFY(openAccount());
    {
        auto screen = showScreen();
        QSignalSpy asked(screen.get(), &MultiviewScreen::setupRequested);
        QVERIFY(screen->chrome());
        QTRY_COMPARE_WITH_TIMEOUT(asked.count(), 1, 5000);
    }
    OpenPlaybacks::resetForTest();
    _account->state().settings().setMultiviewSetupDone();
    auto screen = showScreen();
    QSignalSpy asked(screen.get(), &MultiviewScreen::setupRequested);
    QTest::qWait(500);
    QCOMPARE(asked.count(), 0);
    // A single-connection account with running downloads holds them while open.
    _downloads->active = true;
    screen.reset();
    auto holding = showScreen();
    QCOMPARE(_downloads->pauses, 1);
    holding.reset();
    QCOMPARE(_downloads->resumes, 1);
}

// An unknown limit (0) is not a single-connection account, nor is 2.
void MultiviewScreenTest::singleConnectionIsExactlyOne()
{
    QVERIFY(!singleConnectionAccount(0));
    QVERIFY(singleConnectionAccount(1));
    QVERIFY(!singleConnectionAccount(2));
}

// Typed text: per section in catalogue order, live first; nothing typed:
// favourites first, then the recent list, each item once.
void MultiviewScreenTest::pickerResults()
{
    QVERIFY(openAccount());
    const CatalogPtr catalog = _account->state().catalog();
    UserStore *store = _account->state().userStore();
    const AdultLock &lock = AdultLock::instance();
    const ItemList found = MultiviewPicker::resultsFor(*catalog, normalizeForSearch(u"a"), store, lock, true);
    QVERIFY(!found.isEmpty());
    for (int i = 1; i < found.size(); ++i)
        QVERIFY(int(found[i - 1]->section) <= int(found[i]->section));

    MultiviewPicker picker;
    QVERIFY(picker.results().isEmpty()); // "Type to search"
    const QString movie = catalog->movies.at(0)->key, channel = catalog->channels.at(0)->key;
    store->toggleFavorite(movie);
    store->addRecent(RecentEntry{channel, 0, {}, {}});
    store->addRecent(RecentEntry{movie, 0, {}, {}});
    const ItemList offered = MultiviewPicker::resultsFor(*catalog, QString(), store, lock, true);
    QCOMPARE(offered.size(), 2);
    QCOMPARE(offered.at(0)->key, movie);
    QCOMPARE(offered.at(1)->key, channel);
    picker.setQuery(QStringLiteral("  ") + catalog->movies.at(0)->name.left(4) + QStringLiteral("  "));
    QVERIFY(!picker.results().isEmpty());
    QCOMPARE(picker.results().first().toMap().value(QStringLiteral("key")).toString().isEmpty(), false);
}

// The tile options reach the tile's own player; its audio delay, subtitle
// delay and rate stay with the tile and go to the new player of a Try
// again; a swap carries them with the content; a channel has no rate.
void MultiviewScreenTest::tileOptionsWorkOnTheTilesPlayer()
{
    QVERIFY(openAccount());
    const CatalogPtr catalog = _account->state().catalog();
    auto screen = showScreen();
    QVERIFY(screen->tileOptions(0).isEmpty()); // no player, no options
    const MoviePtr movie = catalog->movies.at(0);
    screen->assign(0, movie);
    screen->assign(1, catalog->channels.at(0));
    QTRY_VERIFY_WITH_TIMEOUT(screen->tile(0).media() && screen->tile(0).media()->playing(), 20000);
    QTRY_VERIFY_WITH_TIMEOUT(screen->tile(1).media() && screen->tile(1).media()->playing(), 20000);
    QTRY_VERIFY_WITH_TIMEOUT(screen->tile(0).hasContent() && screen->tile(1).hasContent(), 20000);

    QVariantMap options = screen->tileOptions(0);
    QCOMPARE(options.value(QStringLiteral("name")).toString(), movie->name);
    QCOMPARE(options.value(QStringLiteral("onDemand")).toBool(), true);
    QCOMPARE(options.value(QStringLiteral("skip")).toInt(), 5);
    QCOMPARE(options.value(QStringLiteral("speed")).toDouble(), 1.0);
    QCOMPARE(options.value(QStringLiteral("player")).value<QObject *>(), screen->tile(0).media());
    const QVariantMap live = screen->tileOptions(1);
    QCOMPARE(live.value(QStringLiteral("onDemand")).toBool(), false);
    QCOMPARE(live.value(QStringLiteral("speed")).toDouble(), -1.0);

    // Play and pause by the player's state.
    MpvPlayer *first = screen->tile(0).media();
    QVERIFY(screen->tileOption(0, QStringLiteral("play")));
    QTRY_VERIFY(!first->playing());
    QCOMPARE(screen->tileOptions(0).value(QStringLiteral("playing")).toBool(), false);
    QVERIFY(screen->tileOption(0, QStringLiteral("play")));
    QTRY_VERIFY(first->playing());
    // Back from the first seconds lands on the start (paused, so it stays there).
    QTRY_VERIFY_WITH_TIMEOUT(first->position() && *first->position() > 0.5, 10000);
    QVERIFY(screen->tileOption(0, QStringLiteral("play")));
    QTRY_VERIFY(!first->playing());
    QVERIFY(screen->tileOption(0, QStringLiteral("back")));
    QTRY_VERIFY_WITH_TIMEOUT(first->position() && *first->position() < 0.05, 10000);
    QVERIFY(screen->tileOption(0, QStringLiteral("play")));

    auto *delay = qobject_cast<AudioDelay *>(options.value(QStringLiteral("delay")).value<QObject *>());
    auto *subs = qobject_cast<SubtitleSession *>(options.value(QStringLiteral("session")).value<QObject *>());
    QVERIFY(delay && subs);
    delay->set(first, 0.5);
    subs->setDelay(first, 1.5);
    screen->setTileSpeed(0, 1.5);
    QCOMPARE(readProperty(first, QStringLiteral("speed")).value.toDouble(), 1.5);
    // A live tile takes no rate.
    screen->setTileSpeed(1, 2.0);
    QCOMPARE(readProperty(screen->tile(1).media(), QStringLiteral("speed")).value.toDouble(), 1.0);

    // A freed player's address may come back: watch the old one go.
    QPointer<DualPlayer> before = screen->tile(0).player.get();
    screen->retry(0);
    QVERIFY(!before);
    QTRY_VERIFY_WITH_TIMEOUT(screen->tile(0).media() && screen->tile(0).media()->playing(), 20000);
    MpvPlayer *fresh = screen->tile(0).media();
    QTRY_COMPARE(readProperty(fresh, QStringLiteral("audio-delay")).value.toDouble(), 0.5);
    QTRY_COMPARE(readProperty(fresh, QStringLiteral("sub-delay")).value.toDouble(), 1.5);
    QTRY_COMPARE(readProperty(fresh, QStringLiteral("speed")).value.toDouble(), 1.5);
    QCOMPARE(screen->tileOptions(0).value(QStringLiteral("delay")).value<QObject *>(), delay);

    // The per-tile settings travel with the content.
    screen->swap(0, 1);
    QCOMPARE(screen->tileOptions(1).value(QStringLiteral("session")).value<QObject *>(), subs);
    QCOMPARE(screen->tileOptions(1).value(QStringLiteral("player")).value<QObject *>(), fresh);
    QVERIFY(screen->tileOptions(0).value(QStringLiteral("session")).value<QObject *>() != subs);
}

void MultiviewScreenTest::skipTargets_data()
{
    QTest::addColumn<double>("position");
    QTest::addColumn<double>("step");
    QTest::addColumn<double>("duration");
    QTest::addColumn<double>("target");
    QTest::newRow("back within") << 30.0 << -5.0 << 100.0 << 25.0;
    QTest::newRow("back before the start") << 3.0 << -5.0 << 100.0 << 0.0;
    QTest::newRow("forward within") << 30.0 << 5.0 << 100.0 << 35.0;
    QTest::newRow("forward past the end") << 98.0 << 5.0 << 100.0 << 100.0;
    QTest::newRow("forward, duration unknown") << 98.0 << 5.0 << 0.0 << 103.0;
}

void MultiviewScreenTest::skipTargets()
{
    QFETCH(double, position);
    QFETCH(double, step);
    QFETCH(double, duration);
    QFETCH(double, target);
    QCOMPARE(MultiviewScreen::skipTarget(position, step, duration), target);
}

// A swap moves a picture over the animation, not at once; a divider drag
// moves it with the pointer.
void MultiviewScreenTest::tilesGlideExceptWhileResizing()
{
    QVERIFY(openAccount());
    const CatalogPtr catalog = _account->state().catalog();
    auto screen = showScreen();
    screen->assign(0, catalog->channels.at(0));
    screen->assign(1, catalog->channels.at(1));
    QTRY_VERIFY_WITH_TIMEOUT(screen->activeCount() == 2, 20000);
    QPointer<QQuickItem> first = screen->tile(0).surface;
    QTRY_VERIFY(first && first->isVisible() && first->width() > 0);
    const auto placed = [&screen](int index) {
        const QVariantMap t = screen->tiles().at(index).toMap();
        return QRectF(t.value(QStringLiteral("x")).toDouble(), t.value(QStringLiteral("y")).toDouble(),
                      t.value(QStringLiteral("width")).toDouble(), t.value(QStringLiteral("height")).toDouble());
    };
    QCOMPARE(QRectF(first->position(), first->size()), placed(0));

    QElapsedTimer clock;
    clock.start();
    screen->swap(0, 1);
    QCOMPARE(screen->tile(1).surface.data(), first.data());
    QCOMPARE(first->x(), placed(0).x()); // still where it was
    QTRY_COMPARE_WITH_TIMEOUT(QRectF(first->position(), first->size()), placed(1), 5000);
    QVERIFY(clock.elapsed() >= 150);

    screen->dividerStart();
    screen->dividerMove(0, -100);
    QCOMPARE(QRectF(first->position(), first->size()), placed(1));
    screen->dividerEnd();
}

// On a single-connection account a tile switches channels in one player,
// sequentially: the tile shows the old picture's still until the new
// stream replaces it.
void MultiviewScreenTest::sequentialSwitchShowsTheStill()
{
    QVERIFY(openAccount());
    const CatalogPtr catalog = _account->state().catalog();
    auto screen = showScreen();
    QCOMPARE(screen->maxConn(), 1);
    screen->assign(0, catalog->channels.at(0));
    QTRY_VERIFY_WITH_TIMEOUT(screen->tile(0).media() && screen->tile(0).media()->playing(), 20000);
    QVERIFY(screen->tile(0).player->singleConnection());
    // A still needs a picture drawn: wait for the first frame and some play.
    QTRY_VERIFY_WITH_TIMEOUT(screen->tile(0).player->active()->hasFirstFrame(), 20000);
    const double shownAt = screen->tile(0).media()->position().value_or(0);
    QTRY_VERIFY_WITH_TIMEOUT(screen->tile(0).media()->position().value_or(0) > shownAt + 0.5, 10000);
    QPointer<DualPlayer> player = screen->tile(0).player.get();
    QByteArray still;
    connect(screen.get(), &MultiviewScreen::changed, this, [&] {
        const QVariantMap tile = screen->tiles().at(0).toMap();
        if (tile.value(QStringLiteral("still")).toBool())
            still = tile.value(QStringLiteral("freezeFrame")).toByteArray();
    });
    screen->assign(0, catalog->channels.at(1));
    QTRY_VERIFY_WITH_TIMEOUT(screen->tile(0).item == catalog->channels.at(1) && screen->tile(0).media() &&
                                 screen->tile(0).media()->playing(),
                             20000);
    QCOMPARE(screen->tile(0).player.get(), player.data()); // the same player, switched
    QVERIFY(still.startsWith("\xFF\xD8"));
    QVERIFY(!FreezeFrameItem::fitted(QImage::fromData(still).size(), QSizeF(400, 300)).isEmpty());
    QVERIFY(!screen->tiles().at(0).toMap().value(QStringLiteral("still")).toBool());
}

// The two-slot player does not report its stream pausing or playing on:
// the screen does, from the tile's media player, and not on every position.
void MultiviewScreenTest::tileRedrawsWhenItsStreamStopsOrResumes()
{
    QVERIFY(openAccount());
    auto screen = showScreen();
    // A live channel: it goes on for as long as the test needs.
    screen->assign(0, _account->state().catalog()->channels.at(0));
    QTRY_VERIFY_WITH_TIMEOUT(screen->tile(0).media() && screen->tile(0).media()->playing(), 20000);
    MpvPlayer *player = screen->tile(0).media();
    // Four live tiles may play at once: each keeps a small cache and two
    // decoder threads.
    QCOMPARE(readProperty(player, QStringLiteral("demuxer-max-bytes")).value.toLongLong(), 4LL * 1024 * 1024);
    QCOMPARE(readProperty(player, QStringLiteral("demuxer-max-back-bytes")).value.toLongLong(), 0LL);
    QCOMPARE(readProperty(player, QStringLiteral("vd-lavc-threads")).value.toLongLong(), 2LL);
    // The hint and the chrome timers, which redraw too, are out of the way.
    QTRY_VERIFY_WITH_TIMEOUT(!screen->hint(), 8000);
    screen->cancelHide();
    const auto shownPlaying = [&] { return screen->tiles().value(0).toMap().value(QStringLiteral("playing")).toBool(); };
    QSignalSpy changed(screen.get(), &MultiviewScreen::changed);
    QTest::qWait(1000);
    // A second of playing moves the position many times; the tile stays as it is.
    QVERIFY2(changed.count() <= 1, qPrintable(QString::number(changed.count())));

    changed.clear();
    player->setProperty(QStringLiteral("pause"), true);
    QTRY_VERIFY(!player->playing());
    QTRY_VERIFY_WITH_TIMEOUT(changed.count() > 0, 1000);
    QVERIFY(!shownPlaying());
    changed.clear();
    player->setProperty(QStringLiteral("pause"), false);
    QTRY_VERIFY(player->playing());
    QTRY_VERIFY_WITH_TIMEOUT(changed.count() > 0, 1000);
    QVERIFY(shownPlaying());
}

ZELVO_PLAYER_TEST_MAIN(MultiviewScreenTest)

#include "tst_multiviewscreen.moc"
} // namespace tst_multiviewscreen
