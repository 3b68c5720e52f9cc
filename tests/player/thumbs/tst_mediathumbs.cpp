// The video thumbnail service: shared answers, the newest request first,
// the memory and disk caches and their bounds, forgetting, failed keys,
// and the real grab from a hidden libmpv player at the right place.
#include "core/fileworker.h"
#include "player/manualclock.h"
#include "player/mediafiles.h"
#include "player/thumbs/mediathumbs.h"
#include "player/playertestkit.h"

#include <QBuffer>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QImage>

// Its own namespace: the files of a test folder compile together.
namespace tst_mediathumbs {

using namespace zelvo;
using namespace zelvo::test;

namespace {

using Bytes = MediaThumbs::Bytes;

// Grabs that the test answers: each call is recorded, and waits for its
// answer unless the URL says "now:".
struct Grabs {
    // Held by shared_ptr because the list and the suspended grab() both use the same call;
    // finishing answer here resumes the coroutine that waits on its own copy.
    struct Call {
        QString url;
        OneShot<Bytes> answer;
    };
    QList<std::shared_ptr<Call>> calls;

    // The returned function keeps a pointer to this object, so the Grabs must stay at its address
    // while the grabber is installed. The length hint is dropped; only the URL is recorded.
    MediaThumbs::Grabber grabber()
    {
        return [this](QString url, std::optional<double>) { return grab(this, url); };
    }
    // The URL is taken by value, so the coroutine still owns it after it suspends.
    static QCoro::Task<Bytes> grab(Grabs *self, QString url)
    {
        // Recorded before the prefix is looked at, so "now:" calls count in calls too. A bare
        // "now:" answers with an empty byte array, not with a missing one.
        auto call = std::make_shared<Call>(Call{url, {}});
        self->calls.append(call);
        if (url.startsWith(u"now:"))
            co_return url.mid(4).toUtf8();
        const OneShot<Bytes> answer = call->answer;
        const std::optional<Bytes> result = co_await answer.wait();
        // wait() wraps the answer in a second optional. Flattening it makes "no answer came" and
        // "the answer was nothing" the same result.
        co_return result.value_or(std::nullopt);
    }
    QStringList urls() const
    {
        QStringList list;
        for (const auto &call : calls)
            list << call->url;
        return list;
    }
};

// Starts a request with no known length and returns its outcome. Once done is set, value holds a
// Bytes, so one dereference gives the optional and a second the byte array.
std::shared_ptr<Outcome<Bytes>> frame(MediaThumbs &thumbs, const QString &key, const QString &url)
{
    return start(thumbs.frame(key, url, std::nullopt));
}

QCoro::Task<Bytes> loaded(QByteArray bytes)
{
    co_return bytes;
}

// Encodes a plain blue picture, so a test can decode the result again and compare sizes.
QByteArray png(int width, int height)
{
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(Qt::blue);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

} // namespace

class MediaThumbsTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();
    void callersOfOneKeyShareOneJob();
    void theNewestRequestRunsFirst();
    void memoryKeepsTheMostRecentlyUsed();
    void forgetDropsAWaitingJob();
    void aKeyThatProducedNothingWaitsFiveMinutes();
    void aProducerThatOverrunsIsGivenUp();
    void diskCacheServesAndIsBounded();
    void picturesAreShrunk();
    void grabsAtTheRightPlace_data();
    void grabsAtTheRightPlace();

private:
    Grabs _grabs;
    // Set only by the disk test; it must outlive the file work that still writes into the folder.
    std::unique_ptr<SupportDir> _support;
};

void MediaThumbsTest::initTestCase()
{
    // A failure here makes Qt Test skip the test functions, so a machine without a display reports
    // one clear reason.
    const QString missing = missingDisplay();
    if (!missing.isEmpty())
        QFAIL(qPrintable(missing));
}

void MediaThumbsTest::init()
{
    // The hooks below are static and shared by all MediaThumbs, so each test starts by setting
    // them again. Assigning to _grabs empties the record but keeps its address.
    _grabs = Grabs();
    MediaThumbs::grabFrame = _grabs.grabber();
    MediaThumbs::supportDir = [] { return QString(); };
}

void MediaThumbsTest::cleanup()
{
    // The order matters from here: waiting grabs are ended first, then the resumed coroutines run,
    // then file work finishes, and only then is the support folder released.
    MediaThumbs::grabFrame = &MediaThumbs::grabWithMpv;
    // Calls that a test already answered are finished a second time here, so finish() has to
    // tolerate that.
    for (const auto &call : std::as_const(_grabs.calls))
        call->answer.finish(std::nullopt);
    ManualClock::settle();
    waitForFileWork();
    _support.reset();
    // A player goes away some time after its owner lets go, hence the wait. One left over would
    // also upset the live count in the next test.
    QTRY_COMPARE_WITH_TIMEOUT(MpvPlayer::liveCount(), 0, 15000);
}

void MediaThumbsTest::callersOfOneKeyShareOneJob()
{
    MediaThumbs thumbs;
    auto first = frame(thumbs, "mt:s:/a.mkv", "http://h/a.mkv");
    auto second = frame(thumbs, "mt:s:/a.mkv", "http://h/a.mkv");
    QTRY_COMPARE(_grabs.calls.size(), 1);
    _grabs.calls.first()->answer.finish(QByteArray("jpeg-a"));
    QTRY_VERIFY(first->done && second->done);
    QCOMPARE(*first->value, QByteArray("jpeg-a"));
    QCOMPARE(*second->value, QByteArray("jpeg-a"));
    QCOMPARE(thumbs.cached("mt:s:/a.mkv"), QByteArray("jpeg-a"));
    // Counted again at the end, because a separate second job might have started only after the
    // first was answered.
    QCOMPARE(_grabs.calls.size(), 1);
}

void MediaThumbsTest::theNewestRequestRunsFirst()
{
    MediaThumbs thumbs;
    // This job occupies the only running place, so a, b and c all have to queue and their order
    // can be seen.
    auto running = frame(thumbs, "x", "http://h/x");
    QTRY_COMPARE(_grabs.calls.size(), 1);
    auto a = frame(thumbs, "a", "http://h/a");
    auto b = frame(thumbs, "b", "http://h/b");
    auto c = frame(thumbs, "c", "http://h/c");
    QTRY_COMPARE(thumbs.queued(), 3);
    // Each answer frees the place for one more job: answering x brings c as call 2, then b as call
    // 3 and a as call 4. The last of them is answered after the loop.
    for (int served = 1; served <= 3; ++served) {
        _grabs.calls.last()->answer.finish(QByteArray("jpeg"));
        QTRY_COMPARE(_grabs.calls.size(), served + 1);
    }
    _grabs.calls.last()->answer.finish(QByteArray("jpeg"));
    QTRY_VERIFY(a->done && b->done && c->done && running->done);
    QCOMPARE(_grabs.urls(), (QStringList{"http://h/x", "http://h/c", "http://h/b", "http://h/a"}));
}

void MediaThumbsTest::memoryKeepsTheMostRecentlyUsed()
{
    MediaThumbs thumbs;
    // Fills the memory exactly to its limit. The key k120 used below is new only while
    // kMemoryEntries is at most 120.
    for (int i = 0; i < MediaThumbs::kMemoryEntries; ++i) {
        auto done = frame(thumbs, QStringLiteral("k%1").arg(i), QStringLiteral("now:%1").arg(i));
        // Waiting for each one keeps the order of use equal to the numbering; queued together, the
        // newest would run first.
        QTRY_VERIFY(done->done);
    }
    QCOMPARE(thumbs.cached("k0"), QByteArray("0")); // k0 is now the most recent
    auto extra = frame(thumbs, "k120", "now:120");
    QTRY_VERIFY(extra->done);
    // Reading k0 made k1 the least recently used, so the one entry over the limit pushes out k1
    // and nothing else that is checked here.
    QVERIFY(!thumbs.cached("k1"));
    QCOMPARE(thumbs.cached("k0"), QByteArray("0"));
    QCOMPARE(thumbs.cached("k2"), QByteArray("2"));
    QCOMPARE(thumbs.cached("k120"), QByteArray("120"));
}

void MediaThumbsTest::forgetDropsAWaitingJob()
{
    MediaThumbs thumbs;
    auto running = frame(thumbs, "x", "http://h/x");
    QTRY_COMPARE(_grabs.calls.size(), 1);
    auto gone = frame(thumbs, "a", "http://h/a");
    QTRY_COMPARE(thumbs.queued(), 1);
    // The waiting caller is not left hanging: its outcome completes, with no value in it.
    thumbs.forget("a");
    thumbs.forget("x"); // running: not affected
    QTRY_VERIFY(gone->done);
    QVERIFY(!gone->value->has_value());
    QCOMPARE(thumbs.queued(), 0);
    _grabs.calls.first()->answer.finish(QByteArray("jpeg-x"));
    QTRY_VERIFY(running->done);
    QCOMPARE(*running->value, QByteArray("jpeg-x"));
    // Not marked failed: asked again, it is made.
    auto again = frame(thumbs, "a", "now:jpeg-a");
    QTRY_VERIFY(again->done);
    QCOMPARE(*again->value, QByteArray("jpeg-a"));
    // The first URL asked for "a" is absent, which shows that the forgotten job never reached the
    // grabber.
    QCOMPARE(_grabs.urls(), (QStringList{"http://h/x", "now:jpeg-a"}));
}

void MediaThumbsTest::aKeyThatProducedNothingWaitsFiveMinutes()
{
    // Declared before the service so that it is destroyed after it; the service keeps using this
    // clock.
    ManualClock clock;
    MediaThumbs thumbs(clock.clock());
    auto empty = frame(thumbs, "a", "now:");
    QTRY_VERIFY(empty->done);
    QVERIFY(!empty->value->has_value());
    // The URL would now give a picture, but the failure belongs to the key, so the request ends
    // empty without a grab.
    auto soon = frame(thumbs, "a", "now:jpeg");
    QTRY_VERIFY(soon->done);
    QVERIFY(!soon->value->has_value());
    QCOMPARE(_grabs.calls.size(), 1);
    clock.advance(MediaThumbs::kFailedRetryMs - 1);
    auto stillSoon = frame(thumbs, "a", "now:jpeg");
    QTRY_VERIFY(stillSoon->done);
    QCOMPARE(_grabs.calls.size(), 1);
    // This reaches exactly kFailedRetryMs after the failure. The retry is allowed at the limit
    // itself, and the refused requests in between did not restart the wait.
    clock.advance(1);
    auto later = frame(thumbs, "a", "now:jpeg");
    QTRY_VERIFY(later->done);
    QCOMPARE(*later->value, QByteArray("jpeg"));
    QCOMPARE(_grabs.calls.size(), 2);
}

void MediaThumbsTest::aProducerThatOverrunsIsGivenUp()
{
    ManualClock clock;
    MediaThumbs thumbs(clock.clock());
    // This grab stays unanswered and holds the running place, so the next request can only be
    // served once this one is given up.
    auto slow = frame(thumbs, "slow", "http://h/slow");
    auto next = frame(thumbs, "next", "now:jpeg");
    QTRY_COMPARE(_grabs.calls.size(), 1);
    clock.advance(MediaThumbs::kJobBudgetMs - 1);
    QVERIFY(!slow->done);
    clock.advance(1);
    QTRY_VERIFY(slow->done && next->done);
    QVERIFY(!slow->value->has_value());
    QCOMPARE(*next->value, QByteArray("jpeg"));
    // Its late answer is dropped, and the key counts as failed.
    _grabs.calls.first()->answer.finish(QByteArray("late"));
    // Lets the resumed grab run to its end first; otherwise the check below could pass merely
    // because the answer had not arrived yet.
    ManualClock::settle();
    QVERIFY(!thumbs.cached("slow"));
    auto again = frame(thumbs, "slow", "now:jpeg");
    QTRY_VERIFY(again->done);
    QVERIFY(!again->value->has_value());
}

void MediaThumbsTest::diskCacheServesAndIsBounded()
{
    _support = std::make_unique<SupportDir>();
    const QString root = _support->path();
    // The path is captured by value, since the static hook stays installed after this function
    // returns.
    MediaThumbs::supportDir = [root] { return root; };
    const QString dir = root + QStringLiteral("/media_thumbs");
    // Older files, 250 MB in all (sparse: they cost no disk).
    QDir().mkpath(dir);
    // The files are a second apart and all older than anything written below, so old0 is the first
    // to go and old4 the last.
    const QDateTime old = QDateTime::currentDateTime().addDays(-1);
    for (int i = 0; i < 5; ++i) {
        QFile file(QStringLiteral("%1/old%2.jpg").arg(dir).arg(i));
        QVERIFY(file.open(QIODevice::WriteOnly));
        QVERIFY(file.resize(50LL * 1024 * 1024));
        QVERIFY(file.setFileTime(old.addSecs(i), QFileDevice::FileModificationTime));
    }
    // A file already on disk is used as it is, whatever it holds.
    const QByteArray pngBytes = png(8, 8);
    {
        // PNG bytes under a .jpg name: the service must hand them back byte for byte, without
        // converting them.
        QFile file(dir + u'/' + MediaThumbs::fileName("poster:http://h/p.png"));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(pngBytes);
    }
    // Pins the naming rule. If it changed, files written by earlier runs would no longer be found.
    QCOMPARE(MediaThumbs::fileName("a"), QStringLiteral("86f7e437faa5a7fce15d1ddcb9eaeaea377667b8.jpg"));
    {
        // The scope ends this service and its memory, so what is found later must come from the
        // disk.
        MediaThumbs thumbs;
        auto onDisk = frame(thumbs, "poster:http://h/p.png", "now:other");
        QTRY_VERIFY(onDisk->done);
        QCOMPARE(*onDisk->value, pngBytes);
        QVERIFY(_grabs.calls.isEmpty());
        auto made = frame(thumbs, "mt:s:/a.mkv", "now:jpeg-a");
        QTRY_VERIFY(made->done);
        // The new file is written, and the folder trimmed, by file work that may still run after
        // the caller has its bytes.
        QVERIFY(waitForFileWork());
    }
    const QString written = dir + u'/' + MediaThumbs::fileName("mt:s:/a.mkv");
    QFile file(written);
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.readAll(), QByteArray("jpeg-a"));
    // Past 200 MB the oldest files went.
    QVERIFY(!QFile::exists(dir + "/old0.jpg"));
    // Without old0 the four others still hold 200 MB, and the two small files put the folder over
    // the bound, so old1 goes as well and 150 MB of old files stay.
    QVERIFY(!QFile::exists(dir + "/old1.jpg"));
    QVERIFY(QFile::exists(dir + "/old2.jpg"));
    QVERIFY(QFile::exists(dir + "/old4.jpg"));
    // A fresh service (the next run) finds it on disk.
    MediaThumbs next;
    auto fromDisk = frame(next, "mt:s:/a.mkv", "now:never");
    QTRY_VERIFY(fromDisk->done);
    QCOMPARE(*fromDisk->value, QByteArray("jpeg-a"));
    // Still the one grab for a.mkv: neither the poster nor the second service asked the grabber.
    QCOMPARE(_grabs.calls.size(), 1);
}

void MediaThumbsTest::picturesAreShrunk()
{
    // The longer side is brought to 480 and the shape kept: 1000 by 500 becomes 480 by 240.
    const Bytes shrunk = MediaThumbs::shrink(png(1000, 500));
    QVERIFY(shrunk);
    const QImage image = QImage::fromData(*shrunk, "PNG");
    QCOMPARE(image.size(), QSize(480, 240));
    QVERIFY(!MediaThumbs::shrink("not a picture"));
    MediaThumbs thumbs;
    // bytes() takes any producer, not just a grab, and shrinks what it delivers: 960 by 960
    // arrives as 480 by 480.
    auto square = start(thumbs.bytes("poster:x", [] { return loaded(png(960, 960)); }));
    QTRY_VERIFY(square->done);
    QCOMPARE(QImage::fromData(**square->value, "PNG").size(), QSize(480, 480));
    // Bytes that cannot be decoded count as nothing produced, so junk is not passed on to the
    // caller.
    auto broken = start(thumbs.bytes("poster:y", [] { return loaded("junk"); }));
    QTRY_VERIFY(broken->done);
    QVERIFY(!broken->value->has_value());
}

void MediaThumbsTest::grabsAtTheRightPlace_data()
{
    QTest::addColumn<int>("seconds");
    QTest::addColumn<int>("markAt");
    QTest::addColumn<int>("fps");
    QTest::addColumn<bool>("durationGiven");
    QTest::newRow("10 minutes at 90 s") << 600 << 90 << 5 << true;
    QTest::newRow("10 minutes, length read from the player") << 600 << 90 << 5 << false;
    QTest::newRow("3 hours at 5 minutes") << 10800 << 300 << 1 << true;
    // The target rule, also for a length never known.
    QCOMPARE(MediaThumbs::frameTargetMs(std::nullopt), 20000);
    // An unknown or zero length falls back to 20 s.
    QCOMPARE(MediaThumbs::frameTargetMs(0.0), 20000);
    QCOMPARE(MediaThumbs::frameTargetMs(600.0), 90000);
    // The target is 15 percent of the length, at most 5 minutes: 600 s gives 90 s, while 10800 s
    // would give 1620 s and is held at 300 s.
    QCOMPARE(MediaThumbs::frameTargetMs(10800.0), 300000);
    QCOMPARE(MediaThumbs::frameTargetMs(10.001), 1500);
}

void MediaThumbsTest::grabsAtTheRightPlace()
{
    QFETCH(int, seconds);
    QFETCH(int, markAt);
    QFETCH(int, fps);
    QFETCH(bool, durationGiven);
    QString error;
    // The mark shows only from 2 s before the target to 2 s after it, so for a target of 90 s the
    // grab must land between 88 s and 92 s.
    const QString file = markedVideo(seconds, markAt - 2, markAt + 2, fps, &error);
    QVERIFY2(!file.isEmpty(), qPrintable(error));
    MediaThumbs::grabFrame = &MediaThumbs::grabWithMpv;
    // Without a given length the grab must read it from the player. The 20 s fallback would miss
    // the mark.
    auto grabbed = start(MediaThumbs::grabWithMpv(file, durationGiven ? std::optional<double>(seconds) : std::nullopt));
    QTRY_VERIFY_WITH_TIMEOUT(grabbed->done, 25000);
    QVERIFY(grabbed->value->has_value());
    const QImage picture = QImage::fromData(**grabbed->value, "JPEG");
    QCOMPARE(picture.width(), 480); // scaled while decoding
    const QColor centre = picture.pixelColor(picture.width() / 2, picture.height() / 2);
    // JPEG changes colours slightly, so the centre is tested against limits and not for an exact
    // green.
    QVERIFY2(centre.green() > 200 && centre.red() < 60, qPrintable(centre.name()));
    QCOMPARE(MpvPlayer::liveCount(), 0); // the grab waited for its player to go
}

ZELVO_PLAYER_TEST_MAIN(MediaThumbsTest)

#include "tst_mediathumbs.moc"
} // namespace tst_mediathumbs
