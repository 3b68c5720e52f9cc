// withRemoteProgress with a recording dialog: none for a quick task; for a
// slow one the dialog after the delay, closed before the result or the
// error comes back; a dialog that cannot show changes nothing else.
#include "features/remoteaccess/remoteprogress.h"
#include "support/settle.h"
#include "support/testmain.h"

#include <QCoroTimer>
#include <QElapsedTimer>
#include <QTest>

#include <stdexcept>

namespace tst_remoteprogress {

using namespace zelvo;
using ms = std::chrono::milliseconds;

QCoro::Task<int> late(ms delay)
{
    co_await QCoro::sleepFor(delay);
    co_return 7;
}

QCoro::Task<int> failing(ms delay)
{
    co_await QCoro::sleepFor(delay);
    throw std::runtime_error("broken");
}

// When the dialog was asked for and closed, in ms from the start.
struct Recorder {
    QElapsedTimer clock;
    bool shows = true;
    QList<qint64> shown, closed;

    Recorder() { clock.start(); }
    RemoteProgressDialog dialog()
    {
        return [this]() -> std::function<void()> {
            shown.append(clock.elapsed());
            if (!shows)
                return {};
            return [this] { closed.append(clock.elapsed()); };
        };
    }
};

// The task's value or error, with the dialog's closings counted as it came back.
template <typename T>
QCoro::Task<std::pair<test::Settled<T>, qsizetype>> observed(QCoro::Task<T> task, const Recorder *recorder)
{
    test::Settled<T> settled = co_await test::settle(std::move(task));
    co_return std::pair(std::move(settled), recorder->closed.size());
}

class RemoteProgressTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void quickTaskShowsNothing()
    {
        Recorder recorder;
        auto running = withRemoteProgress(recorder.dialog(), late(ms(100)));
        const auto [settled, closed] = QCoro::waitFor(observed(std::move(running), &recorder));
        QCOMPARE(settled.value, std::optional(7));
        QVERIFY(recorder.shown.isEmpty());
        QCOMPARE(closed, 0);
    }

    void slowTaskShowsAfterTheDelay()
    {
        Recorder recorder;
        auto running = withRemoteProgress(recorder.dialog(), late(ms(600)));
        const auto [settled, closed] = QCoro::waitFor(observed(std::move(running), &recorder));
        QCOMPARE(settled.value, std::optional(7));
        QCOMPARE(recorder.shown.size(), 1);
        QVERIFY2(recorder.shown.first() >= 0.9 * kRemoteProgressDelay.count() && recorder.shown.first() < 600,
                 qPrintable(QString::number(recorder.shown.first())));
        QCOMPARE(closed, 1);
        QVERIFY(recorder.closed.first() >= 0.9 * 600);
    }

    void errorComesAfterTheDialogClosed()
    {
        Recorder recorder;
        auto running = withRemoteProgress(recorder.dialog(), failing(ms(400)));
        const auto [settled, closed] = QCoro::waitFor(observed(std::move(running), &recorder));
        QVERIFY(!settled.value);
        QVERIFY(settled.error);
        QCOMPARE(closed, 1);
        try {
            std::rethrow_exception(settled.error);
        } catch (const std::runtime_error &error) {
            QCOMPARE(QByteArray(error.what()), QByteArray("broken"));
        }
    }

    // The page went (or there is no dialog at all): the result still comes.
    void withoutADialog()
    {
        Recorder recorder;
        recorder.shows = false;
        auto running = withRemoteProgress(recorder.dialog(), late(ms(400)));
        const auto [settled, closed] = QCoro::waitFor(observed(std::move(running), &recorder));
        QCOMPARE(settled.value, std::optional(7));
        QCOMPARE(recorder.shown.size(), 1);
        QCOMPARE(closed, 0);
        QCOMPARE(test::run(withRemoteProgress(RemoteProgressDialog(), late(ms(400)))).value, std::optional(7));
    }
};

ZELVO_TEST_GUILESS_MAIN(RemoteProgressTest)

#include "tst_remoteprogress.moc"
} // namespace tst_remoteprogress
