// What the player tells about a real stream: the stream information rows,
// the chapters of a Matroska file and the up-next trigger they give, and
// the playback rate carried over to a new player.
#include "mediafiles.h"
#include "player/slots/dualplayer.h"
#include "player/mpv/mpvspeed.h"
#include "player/playbacklabels.h"
#include "player/streaminfo.h"
#include "playertestkit.h"

// Its own namespace: the files of a test folder compile together.
namespace tst_streaminfo {

using namespace zelvo;
using namespace zelvo::test;
using namespace std::chrono_literals;

namespace {

// Opens real videos in a DualPlayer and checks what can be read back from its MpvPlayer: stream
// facts, chapters and speed. initTestCase() prepares the media, a provider that serves them and
// one window, which the tests share. open() ties a player to that window and returns its MpvPlayer
// once playback is under way. Tests put their players into _players, and cleanup() takes them down
// and waits until no MpvPlayer is left before the next test begins.
constexpr int kOpenMs = 20000;

} // namespace

class StreamInfoTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void cleanup();
    void readsTheFactsOfAStream();
    void withoutAPlayerOnlyTheName();
    void chaptersGiveTheTrigger_data();
    void chaptersGiveTheTrigger();
    void speedFollowsTheActivePlayer();

private:
    MpvPlayer *open(DualPlayer *player, const QString &url, bool localFile);

    FakeMedia _media;
    std::unique_ptr<QQuickWindow> _window;
    std::unique_ptr<FakeProvider> _provider;
    // Declared after the window, so any players still here at the end are destroyed before the
    // window whose content item they were given.
    std::vector<std::unique_ptr<DualPlayer>> _players;
};

void StreamInfoTest::initTestCase()
{
    // A missing display fails the run instead of skipping it. A failure in initTestCase() also
    // keeps the test functions from running.
    const QString missing = missingDisplay();
    if (!missing.isEmpty())
        QFAIL(qPrintable(missing));
    _media = FakeMedia::ensure();
    QVERIFY2(_media.isValid(), qPrintable(_media.error));
    _provider = std::make_unique<FakeProvider>(fixturesDir() + QStringLiteral("/provider"));
    _provider->setMedia(_media);
    QVERIFY(_provider->listen());
    _window = videoWindow();
    QVERIFY(_window->isExposed());
}

void StreamInfoTest::cleanup()
{
    // All players are disposed of before any is destroyed. The live count may take a while to
    // reach zero, so it is waited for; a player left over would otherwise reach into the next
    // test.
    for (auto &player : _players)
        player->dispose();
    _players.clear();
    QTRY_COMPARE_WITH_TIMEOUT(MpvPlayer::liveCount(), 0, 15000);
}

// Answers nullptr on failure, because the QVERIFY macros return without a value and cannot be used
// here. Callers have to check the pointer before using it.
MpvPlayer *StreamInfoTest::open(DualPlayer *player, const QString &url, bool localFile)
{
    player->setSurface(_window->contentItem());
    auto opened = start(player->open(url, std::nullopt, localFile));
    if (!QTest::qWaitFor([&] { return opened->done; }, kOpenMs) || !opened->error.isEmpty()) {
        qWarning() << "open failed:" << opened->error;
        return nullptr;
    }
    MpvPlayer *mpv = player->active()->player();
    // An opened file need not be playing yet. A known duration and a position past 0.3 s show that
    // it runs; unknown values count as 0 and keep the wait going. The limit holds for each of the
    // two waits, so open() can take up to 40 s.
    if (!QTest::qWaitFor([&] { return mpv->duration().value_or(0) > 0 && mpv->position().value_or(0) > 0.3; },
                         kOpenMs))
        return nullptr;
    return mpv;
}

void StreamInfoTest::readsTheFactsOfAStream()
{
    DualPlayer *player = _players.emplace_back(std::make_unique<DualPlayer>(false)).get();
    MpvPlayer *mpv = open(player, _provider->movieUrl(1001, QStringLiteral("mp4")), false);
    QVERIFY(mpv);
    // The bit rates are estimated once some packets went through: read
    // again until they are there (the sheet reads every second as well).
    StreamInfo info;
    // Ends as soon as both rates are there. Otherwise 30 attempts with pauses of 300 ms allow
    // about 9 s, plus the time of the reads.
    for (int attempt = 0; attempt < 30 && !(info.videoBitrate && info.audioBitrate); ++attempt) {
        auto read = start(readMpvStreamInfo(mpv));
        QTRY_VERIFY_WITH_TIMEOUT(read->done, 5000);
        info = *read->value;
        if (!(info.videoBitrate && info.audioBitrate))
            QTest::qWait(300);
    }
    QCOMPARE(info.playerName, QStringLiteral("mpv"));
    QVERIFY(info.format && info.format->contains(u"mp4"));
    QVERIFY(info.videoCodec == QStringLiteral("h264") || info.videoCodec == QStringLiteral("mpeg4"));
    QVERIFY(!info.videoCodec->contains(u'(')); // the long name is cut off
    QCOMPARE(info.width, 160);
    QCOMPARE(info.height, 120);
    // Leaves room for a rate that is not exactly 25: anything between 24.5 and 25.5 passes.
    QVERIFY(info.fps && std::abs(*info.fps - 25) < 0.5);
    QVERIFY2(!info.hardwareDecoder, qPrintable(info.hardwareDecoder.value_or(QString()))); // software here: "no"
    QCOMPARE(info.audioCodec, QStringLiteral("aac"));
    QCOMPARE(info.audioChannels, 1);
    QCOMPARE(info.sampleRate, 48000);
    QVERIFY(*info.videoBitrate > 0 && *info.audioBitrate > 0);
    QVERIFY(info.bufferedAhead && *info.bufferedAhead >= 0);
    // As the stream-information rows show them.
    QCOMPARE(resolutionLabel(*info.width, *info.height), QStringLiteral("160×120"));
    QVERIFY(bitrateLabel(*info.audioBitrate).endsWith(QStringLiteral(" kb/s")));
    // Holds for both codecs accepted above, as h264 becomes H.264 and mpeg4 becomes MPEG-4; an
    // unknown name would come back unchanged.
    QVERIFY(codecLabel(*info.videoCodec) != *info.videoCodec);
}

void StreamInfoTest::withoutAPlayerOnlyTheName()
{
    // Without a player the task must still finish, with the name filled in and the facts empty, so
    // that a caller needs no check of its own.
    auto read = start(readMpvStreamInfo(nullptr));
    QTRY_VERIFY(read->done);
    QCOMPARE(read->value->playerName, QStringLiteral("mpv"));
    QVERIFY(!read->value->format && !read->value->width && !read->value->fps);
    auto chapters = start(readMpvChapters(nullptr));
    QTRY_VERIFY(chapters->done);
    QVERIFY(chapters->value->isEmpty());
}

void StreamInfoTest::chaptersGiveTheTrigger_data()
{
    QTest::addColumn<int>("creditsAt");
    QTest::addColumn<QString>("title");
    QTest::addColumn<qint64>("trigger"); // seconds
    QTest::newRow("end credits at 1:50:00") << 6600 << QStringLiteral("End Credits") << qint64(6600);
    // A credits chapter at 1800 s of 7200 s does not set the trigger. It falls 10 s before the end
    // instead: 7200 - 10 = 7190.
    QTest::newRow("end credits at 0:30:00") << 1800 << QStringLiteral("End Credits") << qint64(7190);
    QTest::newRow("turkish title") << 6900 << QStringLiteral("Son Jeneriği") << qint64(6900);
}

void StreamInfoTest::chaptersGiveTheTrigger()
{
    QFETCH(int, creditsAt);
    QFETCH(QString, title);
    QFETCH(qint64, trigger);
    QString error;
    const QString file = chapterVideo(7200, creditsAt, title, &error);
    QVERIFY2(!file.isEmpty(), qPrintable(error));
    DualPlayer *player = _players.emplace_back(std::make_unique<DualPlayer>(false)).get();
    MpvPlayer *mpv = open(player, file, true);
    QVERIFY(mpv);
    auto read = start(readMpvChapters(mpv));
    QTRY_VERIFY_WITH_TIMEOUT(read->done, 5000);
    // Chapter times are in microseconds. The start is widened to qint64 before the multiplication,
    // since 6600 * 1000000 is 6600000000 and does not fit into a 32-bit int.
    const QList<MediaChapter> expected = {{QStringLiteral("Main"), 0us},
                                          {title, MediaTime(qint64(creditsAt) * 1000000)}};
    QCOMPARE(*read->value, expected);
    // The duration comes as seconds in a double and is rounded to whole microseconds; a plain
    // conversion would cut it off.
    const MediaTime duration(std::llround(*mpv->duration() * 1e6));
    QCOMPARE(upNextTrigger(duration, *read->value), MediaTime(trigger * 1000000) + (duration - 7200s));
}

void StreamInfoTest::speedFollowsTheActivePlayer()
{
    // Asks the player itself and not MpvSpeed, so the checks see the rate that really applies.
    const auto speedOf = [](MpvPlayer *mpv) { return readProperty(mpv, QStringLiteral("speed")).value.toDouble(); };
    // The raw pointers stay valid when the vector grows: the unique_ptrs move, the players do not.
    DualPlayer *first = _players.emplace_back(std::make_unique<DualPlayer>(false)).get();
    DualPlayer *second = _players.emplace_back(std::make_unique<DualPlayer>(false)).get();
    MpvPlayer *a = open(first, _media.vod, true);
    MpvPlayer *b = open(second, _media.vod, true);
    QVERIFY(a && b);
    MpvSpeed speed;
    speed.set(a, 1.5);
    QCOMPARE(speedOf(a), 1.5);
    speed.follow(b);
    QCOMPARE(speedOf(b), 1.5);
    // Once per player: a rate set on it meanwhile stays.
    b->setProperty(QStringLiteral("speed"), 2.0);
    speed.follow(b);
    // Applying the remembered rate a second time would have put 1.5 back over the 2.0.
    QCOMPARE(speedOf(b), 2.0);
    // A rate of 1.0 is never applied again: a new player starts at it.
    speed.set(b, 1.0);
    // Set past MpvSpeed to make a write visible: if follow() applied the 1.0, the 3.0 would be
    // gone.
    a->setProperty(QStringLiteral("speed"), 3.0);
    speed.follow(a);
    QCOMPARE(speedOf(a), 3.0);
    QCOMPARE(speed.player(), a);
    // Following no player changes nothing: the last real one is still the answer.
    speed.follow(nullptr);
    QCOMPARE(speed.player(), a);
}

ZELVO_PLAYER_TEST_MAIN(StreamInfoTest)

#include "tst_streaminfo.moc"
} // namespace tst_streaminfo
