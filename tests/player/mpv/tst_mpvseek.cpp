// Seeking a real on-demand player (libmpv in a shown window): each mode
// lands where it should and waits for libmpv's own "seeking" to settle, a
// seek that never settles is given up in time, and the coordinator turns a
// burst of presses into two seeks.
#include "player/mediafiles.h"
#include "player/slots/dualplayer.h"
#include "player/mpv/mpvseek.h"
#include "player/screens/seekcoordinator.h"
#include "player/playertestkit.h"

#include <QElapsedTimer>

#include <cmath>

// Its own namespace: the files of a test folder compile together.
namespace tst_mpvseek {

using namespace zelvo;
using namespace zelvo::test;

namespace {

constexpr double kFrame = 0.04; // 25 fps
constexpr int kOpenMs = 20000;

} // namespace

class MpvSeekTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void cleanup();
    void modesLandWhereTheyShould_data();
    void modesLandWhereTheyShould();
    void aBurstMakesTwoSeeks();
    void aSeekThatNeverSettlesIsGivenUp();

private:
    MpvPlayer *open(const QString &url, bool localFile);
    double position(MpvPlayer *player);

    QString _video;
    std::unique_ptr<QQuickWindow> _window;
    std::unique_ptr<DualPlayer> _player;
    std::unique_ptr<FakeProvider> _provider;
};

void MpvSeekTest::initTestCase()
{
    const QString missing = missingDisplay();
    if (!missing.isEmpty())
        QFAIL(qPrintable(missing));
    QString error;
    _video = seekVideo(60, &error);
    QVERIFY2(!_video.isEmpty(), qPrintable(error));
    _window = videoWindow();
    QVERIFY(_window->isExposed());
}

void MpvSeekTest::cleanup()
{
    if (_player)
        _player->dispose();
    _player.reset();
    _provider.reset();
    QTRY_COMPARE_WITH_TIMEOUT(MpvPlayer::liveCount(), 0, 15000);
}

MpvPlayer *MpvSeekTest::open(const QString &url, bool localFile)
{
    _player = std::make_unique<DualPlayer>(false);
    _player->setSurface(_window->contentItem());
    auto opened = start(_player->open(url, std::nullopt, localFile));
    if (!QTest::qWaitFor([&] { return opened->done; }, kOpenMs) || !opened->error.isEmpty()) {
        qWarning() << "open failed:" << opened->error;
        return nullptr;
    }
    MpvPlayer *player = _player->active()->player();
    if (!QTest::qWaitFor([&] { return player->position().value_or(0) > 0.2; }, kOpenMs))
        return nullptr;
    return player;
}

double MpvSeekTest::position(MpvPlayer *player)
{
    const MpvReply reply = readProperty(player, QStringLiteral("time-pos"));
    return reply.ok() ? reply.value.toDouble() : -1;
}

void MpvSeekTest::modesLandWhereTheyShould_data()
{
    QTest::addColumn<SeekMode>("mode");
    QTest::addColumn<double>("from");
    QTest::addColumn<double>("target");
    QTest::addColumn<double>("expected"); // -1: on a keyframe within 2 s of the target
    QTest::addColumn<bool>("seeks");
    QTest::newRow("exact") << SeekMode::exact << 5.0 << 33.52 << 33.52 << true;
    QTest::newRow("exact back") << SeekMode::exact << 40.0 << 7.16 << 7.16 << true;
    QTest::newRow("keyframe") << SeekMode::keyframe << 5.0 << 21.1 << -1.0 << true;
    QTest::newRow("fast ahead") << SeekMode::fastAhead << 5.0 << 29.3 << -1.0 << true;
    // A keyframe ahead cannot reach a target behind: it seeks exactly.
    QTest::newRow("fast ahead to a target behind") << SeekMode::fastAhead << 30.0 << 12.36 << 12.36 << true;
    QTest::newRow("fast ahead already there") << SeekMode::fastAhead << 30.0 << 30.03 << 30.0 << false;
}

void MpvSeekTest::modesLandWhereTheyShould()
{
    QFETCH(SeekMode, mode);
    QFETCH(double, from);
    QFETCH(double, target);
    QFETCH(double, expected);
    QFETCH(bool, seeks);
    MpvPlayer *player = open(_video, true);
    QVERIFY(player);
    player->setProperty(QStringLiteral("pause"), true);
    auto placed = start(mpvSeek(player, from, SeekMode::exact));
    QTRY_VERIFY_WITH_TIMEOUT(placed->done, 5000);
    QVERIFY(std::abs(position(player) - from) < kFrame);

    int seekEvents = 0;
    connect(player, &MpvPlayer::seekStarted, this, [&] { ++seekEvents; });
    // Settled by libmpv, not by a time-out: the position reads at once.
    auto seeked = start(mpvSeekWithin(player, target, mode, 2500));
    QTRY_VERIFY_WITH_TIMEOUT(seeked->done, 5000);
    QVERIFY(*seeked->value);
    const double landed = position(player);
    if (expected >= 0) {
        QVERIFY2(std::abs(landed - expected) < kFrame, qPrintable(QString::number(landed)));
    } else {
        QVERIFY2(std::abs(landed - target) <= 2.0 + kFrame, qPrintable(QString::number(landed)));
        QVERIFY2(std::abs(landed / 2 - std::round(landed / 2)) < 0.01, qPrintable(QString::number(landed)));
    }
    QTest::qWait(100);
    QCOMPARE(seekEvents > 0, seeks);
}

void MpvSeekTest::aBurstMakesTwoSeeks()
{
    MpvPlayer *player = open(_video, true);
    QVERIFY(player);
    player->setProperty(QStringLiteral("pause"), true);
    QPointer<MpvPlayer> guarded(player);
    int performed = 0;
    SeekCoordinator coordinator([&](double target, SeekMode mode) {
        ++performed;
        return mpvSeek(guarded, target, mode);
    });
    QList<std::shared_ptr<Outcome<void>>> waits;
    double last = 0;
    for (int i = 0; i < 20; ++i) {
        last = 10 + i * 1.73;
        waits.append(start(coordinator.seek(last)));
    }
    QTRY_VERIFY_WITH_TIMEOUT(std::all_of(waits.begin(), waits.end(), [](const auto &w) { return w->done; }), 10000);
    QCOMPARE(performed, 2);
    QVERIFY2(std::abs(position(player) - last) < kFrame, qPrintable(QString::number(position(player))));
}

void MpvSeekTest::aSeekThatNeverSettlesIsGivenUp()
{
    // Large enough (60 MB) that a seek near its end needs a new request:
    // the player reads 30 s ahead.
    QString error;
    FakeMedia media;
    media.vod = seekVideo(60, &error, 8000);
    QVERIFY2(!media.vod.isEmpty(), qPrintable(error));
    _provider = std::make_unique<FakeProvider>(fixturesDir() + QStringLiteral("/provider"));
    _provider->setMedia(media);
    QVERIFY(_provider->listen());
    MpvPlayer *player = open(_provider->movieUrl(1001, QStringLiteral("mp4")), false);
    QVERIFY(player);
    // Reads beyond what is buffered now never arrive.
    _provider->setStallAfter(QStringLiteral("/movie/*"), 0);
    QElapsedTimer clock;
    clock.start();
    auto exact = start(mpvSeek(player, 57, SeekMode::exact));
    QTRY_VERIFY_WITH_TIMEOUT(exact->done, 5000);
    const qint64 exactMs = clock.elapsed();
    // Timers may fire up to 5 % early.
    QVERIFY2(exactMs >= 2250 && exactMs < 3500, qPrintable(QString::number(exactMs)));
    clock.restart();
    auto keyframe = start(mpvSeek(player, 58, SeekMode::keyframe));
    QTRY_VERIFY_WITH_TIMEOUT(keyframe->done, 5000);
    const qint64 keyframeMs = clock.elapsed();
    QVERIFY2(keyframeMs >= 900 && keyframeMs < 2000, qPrintable(QString::number(keyframeMs)));
}

ZELVO_PLAYER_TEST_MAIN(MpvSeekTest)

#include "tst_mpvseek.moc"
} // namespace tst_mpvseek
