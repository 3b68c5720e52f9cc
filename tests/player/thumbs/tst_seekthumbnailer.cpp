// Scrub thumbnails: the rationing of grabs on a clock the test moves (a
// fake engine records them), and the real hidden player against the
// loopback provider, which must send the account's headers.
#include "player/manualclock.h"
#include "player/slots/playerslot.h"
#include "player/thumbs/seekthumbnailer.h"
#include "player/playertestkit.h"

#include <QImage>

#include <stdexcept>

// Its own namespace: the files of a test folder compile together.
namespace tst_seekthumbnailer {

using namespace zelvo;
using namespace zelvo::test;

namespace {

// Records what the thumbnailer asks of it; a grab takes grabMs of the
// manual clock.
struct EngineLog {
    // end stays at -1 while the grab is still running.
    struct Grab {
        qint64 start = 0;
        qint64 end = -1;
        double position = 0;
        QString url;
    };
    // Not owned: it points at the clock of the Rig and must be set before the first grab.
    ManualClock *clock = nullptr;
    int grabMs = 100;
    int created = 0;
    int disposed = 0;
    QStringList opened;
    QStringList refuse; // URLs whose opening fails
    QList<Grab> grabs;
};

class FakeEngine : public SeekThumbEngine {
public:
    explicit FakeEngine(std::shared_ptr<EngineLog> log) : _log(std::move(log)) { ++_log->created; }

    // The URL is logged before it may be refused, so failed attempts count in opened. The
    // exception reaches the caller when it awaits the task.
    QCoro::Task<> open(QString url) override
    {
        _log->opened << url;
        _url = url;
        if (_log->refuse.contains(url))
            throw std::runtime_error("does not open");
        co_return;
    }
    QCoro::Task<std::optional<QByteArray>> grab(double position) override
    {
        // A local share of the log: the engine may be let go while this grab is suspended, so
        // nothing after the wait touches a member.
        const std::shared_ptr<EngineLog> log = _log;
        // An index and not a reference, because the list can grow and move its entries during the
        // wait.
        const qsizetype index = log->grabs.size();
        log->grabs.append({log->clock->now(), -1, position, _url});
        OneShot<bool> done;
        // The timer is held in a local so that it lives as long as the wait. The callback finishes
        // a copy of done, which wakes the wait on the original.
        PlayerClock::TimerPtr timer = log->clock->clock().start(log->grabMs, [done]() mutable { done.finish(true); });
        co_await done.wait();
        log->grabs[index].end = log->clock->now();
        // Whole positions print without a fraction, so 12.0 gives "jpeg@12".
        co_return QByteArray("jpeg@") + QByteArray::number(position);
    }
    // Only counts. A running grab carries on and still returns its picture, which is how the tests
    // check that late pictures are dropped.
    void dispose() override { ++_log->disposed; }

private:
    std::shared_ptr<EngineLog> _log;
    QString _url;
};

// thumbs is declared last and so destroyed first, while the clock, log and flags that its
// callbacks use still exist.
struct Rig {
    ManualClock clock;
    std::shared_ptr<EngineLog> log = std::make_shared<EngineLog>();
    QList<QByteArray> pictures;
    bool busy = false;
    std::unique_ptr<SeekThumbnailer> thumbs;

    // The callbacks capture this, so a Rig must stay where it was built and not be copied or
    // moved.
    Rig()
    {
        log->clock = &clock;
        SeekThumbnailer::Settings settings;
        settings.onThumbnail = [this](const QByteArray &jpeg) { pictures << jpeg; };
        // Read through the member at each call, so a test can switch busy on and off during a
        // drag.
        settings.busy = [this] { return busy; };
        settings.engineFactory = [this] { return std::make_shared<FakeEngine>(log); };
        settings.clock = clock.clock();
        thumbs = std::make_unique<SeekThumbnailer>(settings);
    }
    qint64 since(qint64 start, int grab) const { return log->grabs.at(grab).start - start; }
};

// Nothing connects to these addresses; the fake engine only records and compares the text.
const QString kUrl = QStringLiteral("http://127.0.0.1:9/movie/a.mp4");
const QString kOther = QStringLiteral("http://127.0.0.1:9/movie/b.mp4");

} // namespace

class SeekThumbnailerTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void cleanup();
    void shortDragWaitsForQuiet();
    void longDragGrabsAtMostEveryInterval();
    void liftingAndTouchingAgainKeepsThePlayer();
    void anotherUrlFreesThePlayerAtOnce();
    void nothingArrivesAfterDispose();
    void aUrlThatDoesNotOpenIsTriedAgain();
    void realEngineSendsTheAccountHeaders();

private:
    FakeMedia _media;
};

void SeekThumbnailerTest::initTestCase()
{
    const QString missing = missingDisplay();
    if (!missing.isEmpty())
        QFAIL(qPrintable(missing));
    _media = FakeMedia::ensure();
    QVERIFY2(_media.isValid(), qPrintable(_media.error));
}

void SeekThumbnailerTest::cleanup()
{
    // The hook is static, so the headers set by the last test must not stay behind.
    PlayerSlot::headersFor = &PlayerSlot::_noHeaders;
    QTRY_COMPARE_WITH_TIMEOUT(MpvPlayer::liveCount(), 0, 15000);
}

void SeekThumbnailerTest::shortDragWaitsForQuiet()
{
    Rig rig;
    const qint64 start = rig.clock.now();
    // Requests come at 0, 50 and 100 ms for positions 10, 11 and 12, and the clock stands at 150
    // ms after the loop.
    for (int i = 0; i < 3; ++i) {
        rig.thumbs->request(kUrl, 10 + i);
        rig.clock.advance(50);
    }
    // The last move came at 100 ms: the grab waits for 150 ms of quiet.
    rig.clock.advance(99);
    QVERIFY(rig.log->grabs.isEmpty());
    // From 249 to 250 ms: 150 ms after the request at 100 ms, the grab starts at this very step.
    rig.clock.advance(1);
    QCOMPARE(rig.log->grabs.size(), 1);
    QCOMPARE(rig.since(start, 0), 250);
    // Only the newest position is grabbed; 10 and 11 were replaced while waiting.
    QCOMPARE(rig.log->grabs.first().position, 12.0);
    rig.clock.advance(100);
    QCOMPARE(rig.pictures, QList<QByteArray>{"jpeg@12"});
    QCOMPARE(rig.log->opened, QStringList{kUrl});
}

void SeekThumbnailerTest::longDragGrabsAtMostEveryInterval()
{
    Rig rig;
    rig.log->grabMs = 120;
    const qint64 start = rig.clock.now();
    double newest = 0;
    QList<double> newestAt; // position of the newest request, per 10 ms
    // Three seconds of dragging with a request every 50 ms. There are never 150 ms of quiet, so
    // only the interval rule can start a grab.
    for (int step = 0; step < 300; ++step) {
        const qint64 t = step * 10;
        if (t % 50 == 0) {
            newest = t / 100.0;
            rig.thumbs->request(kUrl, newest);
        }
        // The screen's own seek is in flight from 1.0 s to 1.6 s.
        rig.busy = t >= 1000 && t < 1600;
        // Stored before the clock moves, so entry n covers the time from 10n to 10n + 9 ms.
        newestAt << newest;
        rig.clock.advance(10);
    }
    const QList<EngineLog::Grab> &grabs = rig.log->grabs;
    // Without a minimum count, the loop below would also pass with few grabs or none.
    QVERIFY(grabs.size() >= 6);
    // A continuous drag starts its first grab one interval after it began.
    QCOMPARE(rig.since(start, 0), 334);
    for (qsizetype i = 0; i < grabs.size(); ++i) {
        const qint64 at = rig.since(start, int(i));
        QVERIFY2(at < 1000 || at >= 1600,
                 qPrintable(QStringLiteral("grab %1 at %2 ms during the seek").arg(i).arg(at)));
        // The first grab starts at 334 ms and looks up entry 33, which holds 3.0 from the request
        // at 300 ms.
        QCOMPARE(grabs.at(i).position, newestAt.at(at / 10));
        if (i > 0) {
            // The spacing is measured from start to start, so the 120 ms a grab takes are part of
            // the interval.
            QVERIFY(grabs.at(i).start - grabs.at(i - 1).start >= 334);
            QVERIFY(grabs.at(i).start >= grabs.at(i - 1).end); // one at a time
        }
    }
    QCOMPARE(rig.log->created, 1);
}

void SeekThumbnailerTest::liftingAndTouchingAgainKeepsThePlayer()
{
    Rig rig;
    rig.thumbs->request(kUrl, 5);
    // Enough for the 150 ms of quiet and the 100 ms of the grab.
    rig.clock.advance(400);
    QCOMPARE(rig.pictures.size(), 1);
    rig.thumbs->endScrub();
    // Still 100 ms short of the 1500 ms after which the player is freed.
    rig.clock.advance(1400);
    // This request must call off the pending release: the next step passes the 1500 ms mark, and
    // yet the same engine serves the picture.
    rig.thumbs->request(kUrl, 6);
    rig.clock.advance(400);
    QCOMPARE(rig.pictures.size(), 2);
    QCOMPARE(rig.log->created, 1);
    QCOMPARE(rig.log->opened.size(), 1);
    rig.thumbs->endScrub();
    // The two steps pin the limit: the engine is kept at 1499 ms and gone at 1500 ms.
    rig.clock.advance(1499);
    QVERIFY(rig.thumbs->hasEngine());
    rig.clock.advance(1);
    QVERIFY(!rig.thumbs->hasEngine());
    QCOMPARE(rig.log->disposed, 1);
    rig.thumbs->request(kUrl, 7);
    rig.clock.advance(400);
    QCOMPARE(rig.log->created, 2);
}

void SeekThumbnailerTest::anotherUrlFreesThePlayerAtOnce()
{
    Rig rig;
    // Long enough that the first grab, begun at 150 ms, is still running when the URL changes at
    // 200 ms.
    rig.log->grabMs = 300;
    rig.thumbs->request(kUrl, 5);
    rig.clock.advance(200); // the grab of a.mp4 runs
    QCOMPARE(rig.log->grabs.size(), 1);
    rig.thumbs->request(kOther, 8);
    // The old player went at once; a new one opens b.mp4 already.
    QCOMPARE(rig.log->disposed, 1);
    QCOMPARE(rig.log->created, 2);
    QCOMPARE(rig.log->opened, (QStringList{kUrl, kOther}));
    rig.clock.advance(200);
    // The late picture of a.mp4 is dropped; b.mp4's request is served.
    QVERIFY(!rig.pictures.contains("jpeg@5"));
    // The grab of a.mp4 runs out at 450 ms, within this step. If its picture got through, the list
    // compared below would hold it.
    rig.clock.advance(1000);
    QCOMPARE(rig.log->grabs.size(), 2);
    QCOMPARE(rig.log->grabs.last().url, kOther);
    QCOMPARE(rig.pictures, QList<QByteArray>{"jpeg@8"});
}

void SeekThumbnailerTest::nothingArrivesAfterDispose()
{
    Rig rig;
    rig.thumbs->request(kUrl, 5);
    rig.clock.advance(200);
    QCOMPARE(rig.log->grabs.size(), 1);
    rig.thumbs->dispose();
    QCOMPARE(rig.log->disposed, 1);
    // The grab ends at 250 ms and the fake still returns its bytes, but nothing may be delivered
    // after dispose().
    rig.clock.advance(500);
    QVERIFY(rig.pictures.isEmpty());
    // A request after dispose() is ignored: no further grab starts.
    rig.thumbs->request(kUrl, 6);
    rig.clock.advance(500);
    QCOMPARE(rig.log->grabs.size(), 1);
}

void SeekThumbnailerTest::aUrlThatDoesNotOpenIsTriedAgain()
{
    Rig rig;
    rig.log->refuse = {kUrl};
    rig.thumbs->request(kUrl, 5);
    // The failed opening stays inside the thumbnailer, which disposes of that engine and does not
    // reuse it.
    rig.clock.advance(200);
    QCOMPARE(rig.log->opened.size(), 1);
    QCOMPARE(rig.log->disposed, 1);
    rig.log->refuse.clear();
    // The same URL again: the failure is not remembered against it, and a second engine is made.
    rig.thumbs->request(kUrl, 6);
    rig.clock.advance(800);
    QCOMPARE(rig.log->created, 2);
    QCOMPARE(rig.pictures, QList<QByteArray>{"jpeg@6"});
}

void SeekThumbnailerTest::realEngineSendsTheAccountHeaders()
{
    FakeProvider provider(fixturesDir() + QStringLiteral("/provider"));
    provider.setMedia(_media);
    QVERIFY(provider.listen());
    const QString url = provider.movieUrl(1001, QStringLiteral("mp4"));
    // Must be in place before the first request, since the headers are needed when the player
    // opens the URL.
    PlayerSlot::headersFor = [](const QString &) {
        return std::optional<PlayerSlot::Headers>(
            PlayerSlot::Headers{{QStringLiteral("User-Agent"), QStringLiteral("Account Player/2.0")},
                                {QStringLiteral("X-Account-Token"), QStringLiteral("t-42")}});
    };
    // Declared before the thumbnailer, whose callback refers to it, so it is destroyed later.
    QList<QByteArray> pictures;
    // No engine factory and no clock are set, so the defaults apply: the real hidden player and
    // real time.
    SeekThumbnailer::Settings settings;
    settings.onThumbnail = [&](const QByteArray &jpeg) { pictures << jpeg; };
    settings.busy = [] { return false; };
    SeekThumbnailer thumbs(settings);
    thumbs.request(url, 1.0);
    QTRY_VERIFY_WITH_TIMEOUT(!pictures.isEmpty(), 15000);
    const QImage picture = QImage::fromData(pictures.first(), "JPEG");
    QCOMPARE(picture.size(), QSize(160, 120));
    // A blank frame would also have the right size, so a share of coloured pixels is asked for as
    // well.
    QVERIFY(colouredShare(picture) > 0.3);
    const QList<HttpRequest> requests = provider.requests();
    QVERIFY(!requests.isEmpty());
    // Playing one file can take several requests, and each of them must carry the headers, not
    // just the first.
    for (const HttpRequest &request : requests) {
        QCOMPARE(request.header("x-account-token"), QByteArray("t-42"));
        QCOMPARE(request.header("user-agent"), QByteArray("Account Player/2.0"));
    }
    // The hidden player goes 1.5 s after the finger was lifted.
    QCOMPARE(MpvPlayer::liveCount(), 1);
    thumbs.endScrub();
    // Real time here: 1.2 s is safely short of the 1.5 s limit, and the wait after it leaves room
    // for a late timer.
    QTest::qWait(1200);
    QVERIFY(thumbs.hasEngine());
    QTRY_VERIFY_WITH_TIMEOUT(!thumbs.hasEngine(), 1000);
    // The thumbnailer lets go of its engine before the player has shut down, so the count gets a
    // longer wait of its own.
    QTRY_COMPARE_WITH_TIMEOUT(MpvPlayer::liveCount(), 0, 10000);
}

ZELVO_PLAYER_TEST_MAIN(SeekThumbnailerTest)

#include "tst_seekthumbnailer.moc"
} // namespace tst_seekthumbnailer
