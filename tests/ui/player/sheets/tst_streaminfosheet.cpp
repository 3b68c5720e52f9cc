// The options sheet's state and the stream information: rows from a real
// stream, a late load dropped, the speed and sleep chips, the notes and
// the aspect chips.
#include "player/slots/dualplayer.h"
#include "player/mediafiles.h"
#include "player/playertestkit.h"
#include "player/sleeptimer.h"
#include "ui/player/sheets/playeroptionsmodel.h"
#include "ui/player/sheets/streaminfomodel.h"

#include <QGuiApplication>
#include <QCoroTimer>
#include <QSignalSpy>
#include <QTest>

// Its own namespace: the files of a test folder compile together.
namespace tst_streaminfosheet {

using namespace zelvo;
using namespace zelvo::test;

namespace {

QString rowValue(const QList<QPair<QString, QString>> &rows, const QString &label)
{
    for (const auto &[l, v] : rows) {
        if (l == label)
            return v;
    }
    return QStringLiteral("<none>");
}

// A load that the test answers when it likes.
struct Gate {
    // Polled, not signalled: setting it lets wait() go on at its next check. The Gate has to
    // outlive each running wait(), which reads the flag through the object.
    bool open = false;
    // Takes the info by value, so the coroutine holds its own copy; the loader's local is gone
    // long before a closed gate opens.
    QCoro::Task<StreamInfo> wait(StreamInfo info)
    {
        // Each sleep suspends the coroutine and gives the thread back to the event loop. A
        // blocking wait here would keep the test from ever opening the gate.
        while (!open)
            co_await QCoro::sleepFor(std::chrono::milliseconds(5));
        co_return info;
    }
};

// Finds a chip by its key. A missing chip gives an empty map, so isEmpty() tests for absence, and
// "marked" read from a missing chip is false as well.
QVariantMap chip(const QVariantList &chips, const QString &key)
{
    for (const QVariant &c : chips) {
        if (c.toMap().value("key").toString() == key)
            return c.toMap();
    }
    return {};
}

} // namespace

class StreamInfoSheetTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Runs after each test function, failed ones too. The timer set in sleepNotes reads a clock
    // local to that function, so it must not stay for the next test.
    void cleanup() { SleepTimer::setInstanceForTest(nullptr); }

    // A load that finishes after a later one never replaces its result.
    void lateLoadIsDropped()
    {
        StreamInfoModel model;
        Gate slow;
        Gate fast;
        int calls = 0;
        // The first call gets "old" behind the slow gate, the second "new" behind the fast one.
        // The lambda is no coroutine itself: it counts and picks the gate at once, then returns
        // the task of wait().
        model.setLoader([&]() -> QCoro::Task<StreamInfo> {
            StreamInfo info;
            info.format = ++calls == 1 ? QStringLiteral("old") : QStringLiteral("new");
            return calls == 1 ? slow.wait(info) : fast.wait(info);
        });
        model.load();
        model.load();
        fast.open = true;
        // Only the second load can finish here, as the slow gate is still closed.
        QTRY_VERIFY(model.loaded());
        QCOMPARE(*model.info()->format, QStringLiteral("new"));
        slow.open = true;
        // No change is the expected result, so there is nothing to wait for. 100 ms covers many of
        // the gate's 5 ms checks and lets the old load come through.
        QTest::qWait(100);
        QCOMPARE(*model.info()->format, QStringLiteral("new"));
    }

    void rowsFromRealStream()
    {
        QString error;
        const QString file = makeInfoVideo(&error);
        QVERIFY2(error.isEmpty(), qPrintable(error));
        // The picture is decoded only with a video output.
        auto window = videoWindow();
        auto dual = std::make_unique<DualPlayer>(false);
        dual->setSurface(window->contentItem());
        auto opened = start(dual->open(file, std::nullopt, true));
        QTRY_VERIFY_WITH_TIMEOUT(opened->done, 20000);
        QVERIFY2(opened->error.isEmpty(), qPrintable(opened->error));
        StreamInfoModel model;
        model.setPlayerObject(dual->active()->player());
        model.setRunning(true);
        // Reads the model anew at each call, because rows appear as loads finish.
        const auto rowsNow = [&] {
            QList<QPair<QString, QString>> rows;
            for (const QVariant &row : model.rows())
                rows.append({row.toMap().value("label").toString(), row.toMap().value("value").toString()});
            return rows;
        };
        // Waits for one audio row and one video row. The result is kept in a variable so that the
        // rows can be printed before the test fails.
        const bool complete = QTest::qWaitFor([&] {
            return rowValue(rowsNow(), QStringLiteral("Sample rate")) != u"<none>"
                && rowValue(rowsNow(), QStringLiteral("Frame rate")) != u"<none>";
        }, 20000);
        if (!complete)
            qWarning() << rowsNow();
        QVERIFY(complete);
        const auto rows = rowsNow();
        QCOMPARE(rowValue(rows, QStringLiteral("Player")), QStringLiteral("mpv"));
        QCOMPARE(rowValue(rows, QStringLiteral("Video")), QStringLiteral("H.264"));
        QCOMPARE(rowValue(rows, QStringLiteral("Resolution")), QStringLiteral("1280×720"));
        QCOMPARE(rowValue(rows, QStringLiteral("Frame rate")), QStringLiteral("25 fps"));
        QCOMPARE(rowValue(rows, QStringLiteral("Sample rate")), QStringLiteral("48.0 kHz"));
        QCOMPARE(rowValue(rows, QStringLiteral("Audio channels")), QStringLiteral("2"));
        const QString decoding = rowValue(rows, QStringLiteral("Decoding"));
        // Whether hardware decoding is used depends on the machine, so both forms pass.
        QVERIFY2(decoding == u"Software" || decoding.startsWith(u"Hardware ("), qPrintable(decoding));
        // Loads go on every second while the sheet runs, and stop with it.
        QVERIFY(model.running());
        model.setRunning(false);
        QVERIFY(!model.running());
        dual->dispose();
        dual.reset();
        QTRY_COMPARE_WITH_TIMEOUT(MpvPlayer::liveCount(), 0, 15000);
    }

    void liveHasNoSpeedNorEndOfTitle()
    {
        PlayerOptionsModel model;
        model.setEndOfTitle(false);
        // No speed was set on this model, and its list is empty; speedChips sets one first.
        QVERIFY(model.speeds().isEmpty());
        QVERIFY(chip(model.sleeps(), QStringLiteral("sleepEnd")).isEmpty());
        QVERIFY(chip(model.sleeps(), QStringLiteral("sleepOff")).value("marked").toBool());
        QCOMPARE(model.aspects().size(), 6);
        QCOMPARE(chip(model.aspects(), QStringLiteral("aspectratio21x9")).value("label").toString(), QStringLiteral("21:9"));
    }

    void speedChips()
    {
        PlayerOptionsModel model;
        model.setSpeed(1.0);
        QStringList keys;
        for (const QVariant &c : model.speeds())
            keys.append(c.toMap().value("key").toString());
        // Whole speeds keep one decimal in their key ("speed1.0"), and the list comparison also
        // fixes the order.
        QCOMPARE(keys, QStringList({"speed0.5", "speed0.75", "speed1.0", "speed1.25", "speed1.5", "speed1.75", "speed2.0"}));
        QVERIFY(chip(model.speeds(), QStringLiteral("speed1.0")).value("marked").toBool());
        QCOMPARE(chip(model.speeds(), QStringLiteral("speed0.75")).value("label").toString(), QStringLiteral("0.75×"));
        QSignalSpy picked(&model, &PlayerOptionsModel::speedPicked);
        model.pickSpeed(1.5);
        // Picking the speed already chosen still emits: the signal reports a pick, not a change.
        model.pickSpeed(1.5);
        QCOMPARE(picked.size(), 2);
        QVERIFY(chip(model.speeds(), QStringLiteral("speed1.5")).value("marked").toBool());
    }

    void sleepNotes()
    {
        qint64 now = 1000000;
        // The clock is captured by reference, so time moves for the timer only when the test adds
        // milliseconds to now.
        SleepTimer::setInstanceForTest(std::make_unique<SleepTimer>([&now] { return now; }));
        PlayerOptionsModel model;
        QCOMPARE(model.sleepNote(), QString());
        model.pickSleep(90);
        now += 300;
        // 90 minutes are 5,400,000 ms; after 300 ms 5,399.7 s remain. The note cuts the fraction
        // off and shows 1:29:59.
        QCOMPARE(model.sleepNote(), QStringLiteral("Stops in 1:29:59"));
        QVERIFY(chip(model.sleeps(), QStringLiteral("sleep90")).value("marked").toBool());
        QVERIFY(!chip(model.sleeps(), QStringLiteral("sleepOff")).value("marked").toBool());
        // Taking off the earlier 300 ms makes the total exactly 30:55, and 90:00 less 30:55 is
        // 59:05. Under an hour the note has no hour part.
        now += (30 * 60 + 55) * 1000 - 300;
        QCOMPARE(model.sleepNote(), QStringLiteral("Stops in 59:05"));
        // -1 stands for the end of the title and 0 turns the timer off; other values are minutes.
        model.pickSleep(-1);
        QCOMPARE(model.sleepNote(), QStringLiteral("Stops when this ends"));
        QVERIFY(chip(model.sleeps(), QStringLiteral("sleepEnd")).value("marked").toBool());
        model.pickSleep(0);
        QVERIFY(!SleepTimer::instance().isSet());
        QCOMPARE(model.sleepNote(), QString());
    }

private:
    // The rows expected in rowsFromRealStream come from this recipe: size, frame rate, sample rate
    // and the two channels of "-ac 2". On failure it fills error and returns an empty path.
    static QString makeInfoVideo(QString *error)
    {
        const QString target = mediaPath(QStringLiteral("streaminfo-720p-v1.mkv"));
        // A non-empty file from an earlier run is used as it is, so a changed recipe needs a new
        // file name. A missing file also has size 0 and is made.
        if (QFileInfo(target).size() > 0)
            return target;
        *error = makeWithFfmpeg(target, {
            "-f", "lavfi", "-i", "testsrc=size=1280x720:rate=25:duration=4",
            "-f", "lavfi", "-i", "sine=frequency=440:sample_rate=48000:duration=4",
            "-ac", "2", "-c:v", "libx264", "-preset", "ultrafast", "-crf", "40", "-pix_fmt", "yuv420p",
            "-c:a", "aac", "-b:a", "64k", "-f", "matroska"});
        return error->isEmpty() ? target : QString();
    }
};

ZELVO_PLAYER_TEST_MAIN(StreamInfoSheetTest)

#include "tst_streaminfosheet.moc"
} // namespace tst_streaminfosheet
