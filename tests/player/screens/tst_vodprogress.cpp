// When the on-demand screen books progress and with which position, and
// which records the booking takes.
#include "player/screens/vodprogress.h"
#include "support/testmain.h"

#include <QTest>

// Its own namespace: the files of a test folder compile together.
namespace tst_vodprogress {

using namespace zelvo;

namespace {

using Booked = std::optional<std::pair<qint64, qint64>>;

// A title that plays, started, in the current slot, at 42 s of 600 s.
VodBookingView playing()
{
    VodBookingView view;
    view.hasTitle = true;
    view.hasPlayer = true;
    view.started = true;
    view.slotPlaysTitle = true;
    view.position = 42.0;
    view.duration = 600.0;
    return view;
}

constexpr qint64 kLength = 2400000; // 40 min

} // namespace

class VodProgressTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // What the 5 s timer (and every other save) hands to the booking.
    void progressToBook_data()
    {
        QTest::addColumn<VodBookingView>("view");
        QTest::addColumn<Booked>("booked");
        const auto with = [](auto change) {
            VodBookingView view = playing();
            change(view);
            return view;
        };
        QTest::newRow("playing") << playing() << Booked({42000, 600000});
        QTest::newRow("no title") << with([](auto &v) { v.hasTitle = false; }) << Booked();
        QTest::newRow("no player") << with([](auto &v) { v.hasPlayer = false; }) << Booked();
        QTest::newRow("not started yet") << with([](auto &v) { v.started = false; }) << Booked();
        QTest::newRow("stopped by the screen") << with([](auto &v) { v.stopped = true; }) << Booked();
        QTest::newRow("reopening a stopped title") << with([](auto &v) { v.resuming = true; }) << Booked();
        QTest::newRow("ended early") << with([](auto &v) { v.dropped = true; }) << Booked();
        QTest::newRow("picture-in-picture hand-off") << with([](auto &v) { v.handingOff = true; }) << Booked();
        // The old slot still reports while the new title opens.
        QTest::newRow("an old slot's event") << with([](auto &v) { v.slotPlaysTitle = false; }) << Booked();
        QTest::newRow("seek in flight") << with([](auto &v) { v.inFlightSeek = 300.5; }) << Booked({300500, 600000});
        QTest::newRow("waiting seek wins")
            << with([](auto &v) {
                   v.inFlightSeek = 300.5;
                   v.waitingSeek = 420.25;
               })
            << Booked({420250, 600000});
        // The 1000 ms and duration rules come after (vodBookAccepts).
        QTest::newRow("duration unknown")
            << with([](auto &v) { v.duration.reset(); }) << Booked({42000, 0});
    }
    void progressToBook()
    {
        QFETCH(VodBookingView, view);
        QFETCH(Booked, booked);
        QVERIFY(vodProgressToBook(view) == booked);
    }

    void bookAccepts_data()
    {
        QTest::addColumn<qint64>("saved"); // -1: nothing booked yet
        QTest::addColumn<qint64>("position");
        QTest::addColumn<qint64>("duration");
        QTest::addColumn<bool>("accepted");
        QTest::newRow("first record") << qint64(-1) << qint64(4800) << qint64(60000) << true;
        QTest::newRow("position zero") << qint64(-1) << qint64(0) << qint64(60000) << false;
        QTest::newRow("duration zero") << qint64(-1) << qint64(4800) << qint64(0) << false;
        QTest::newRow("resumed at 600 s, 999 ms on") << qint64(600000) << qint64(600999) << qint64(kLength) << false;
        QTest::newRow("resumed at 600 s, 1000 ms on") << qint64(600000) << qint64(601000) << qint64(kLength) << true;
        QTest::newRow("999 ms back") << qint64(600000) << qint64(599001) << qint64(kLength) << false;
        QTest::newRow("1000 ms back") << qint64(600000) << qint64(599000) << qint64(kLength) << true;
        QTest::newRow("paused: no change") << qint64(42000) << qint64(42000) << qint64(kLength) << false;
    }
    void bookAccepts()
    {
        QFETCH(qint64, saved);
        QFETCH(qint64, position);
        QFETCH(qint64, duration);
        QFETCH(bool, accepted);
        const std::optional<qint64> savedMs = saved < 0 ? std::nullopt : std::optional<qint64>(saved);
        QCOMPARE(vodBookAccepts(savedMs, position, duration), accepted);
    }
};

ZELVO_TEST_GUILESS_MAIN(VodProgressTest)

#include "tst_vodprogress.moc"
} // namespace tst_vodprogress
