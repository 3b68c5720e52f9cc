// Reply lines cut from a byte stream, and the uploader's line queue.
#include "homenet/net/linesplitter.h"
#include "homenet/upload/streamqueue.h"
#include "support/homenet/awaited.h"
#include "support/testmain.h"

#include <QTest>

namespace tst_lines {

using namespace Qt::StringLiterals;
using namespace zelvo;
using test::awaited;

using Queue = StreamQueue<QString>;

// A source the test drives by hand.
struct HandSource {
    // Empty until a Queue has been built from subscribe(), so a test must create the queue before
    // it pushes values, errors or the end.
    Queue::Sink sink;
    bool cancelled = false;
    // The returned function and the cancel function inside it both keep a pointer to this source.
    // It must therefore outlive the queue, which the tests ensure by declaring it first.
    Queue::Subscribe subscribe()
    {
        return [this](Queue::Sink given) {
            sink = std::move(given);
            return std::function<void()>([this] { cancelled = true; });
        };
    }
};

class LinesTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void splitsLines_data()
    {
        QTest::addColumn<bool>("uploader");
        QTest::addColumn<QByteArrayList>("chunks");
        QTest::addColumn<QStringList>("lines");
        // CRLF counts as one break, not two. The trailing d has no break yet, so it stays in the
        // splitter and is not returned.
        QTest::newRow("client: LF, CRLF, lone CR") << false << QByteArrayList {"a\nb\r\nc\rd"} << QStringList {u"a"_s, u"b"_s, u"c"_s};
        // The LF that opens the next chunk belongs to the CR before it, so it must not add an
        // empty line. This needs state kept between calls to feed.
        QTest::newRow("client: CRLF cut between reads") << false << QByteArrayList {"220 x\r", "\n230 y\r", "\n"}
                                                       << QStringList {u"220 x"_s, u"230 y"_s};
        QTest::newRow("client: CR CR is an empty line") << false << QByteArrayList {"a\r\rb\n"} << QStringList {u"a"_s, {}, u"b"_s};
        // The letter is the two bytes C5 9F. Decoding each chunk by itself would turn both halves
        // into replacement characters.
        QTest::newRow("client: UTF-8 cut between reads") << false << QByteArrayList {"150 \xc5", "\x9f\n"} << QStringList {u"150 ş"_s};
        QTest::newRow("client: malformed bytes replaced") << false << QByteArrayList {"x\xff\n"} << QStringList {u"x\ufffd"_s};
        // Here a CR breaks nothing: inside b\rc it stays, while at the end of a line it is trimmed
        // along with blanks and tabs. The d waits for its LF.
        QTest::newRow("uploader: LF only, end trimmed") << true << QByteArrayList {"a \t\r\nb\rc\n", "d"}
                                                       << QStringList {u"a"_s, u"b\rc"_s};
        QTest::newRow("uploader: UTF-8 cut between reads") << true << QByteArrayList {"226 \xc5", "\x9f\r\n"} << QStringList {u"226 ş"_s};
    }
    void splitsLines()
    {
        QFETCH(bool, uploader);
        QFETCH(QByteArrayList, chunks);
        QFETCH(QStringList, lines);
        LineSplitter splitter(uploader ? LineSplitter::Breaks::lfTrimEnd : LineSplitter::Breaks::anyBreak);
        QStringList got;
        for (const QByteArray &chunk : chunks)
            got += splitter.feed(chunk);
        QCOMPARE(got, lines);
    }

    // A line one byte past the limit stops the splitter for good, also when
    // it comes in pieces; a line of the limit's length is a line.
    void overlongLineStopsTheSplitter_data()
    {
        QTest::addColumn<bool>("uploader");
        QTest::newRow("client") << false;
        QTest::newRow("uploader") << true;
    }
    void overlongLineStopsTheSplitter()
    {
        QFETCH(bool, uploader);
        LineSplitter splitter(uploader ? LineSplitter::Breaks::lfTrimEnd : LineSplitter::Breaks::anyBreak, 8);
        // With a limit of 8, the first line just fits, and the four bytes after it are kept as the
        // start of the next.
        QCOMPARE(splitter.feed("12345678\n1234"), QStringList {u"12345678"_s});
        QVERIFY(!splitter.overlong());
        // 4 kept bytes and 5 new ones make 9, one over the limit, although neither piece is too
        // long by itself.
        QCOMPARE(splitter.feed("56789"), QStringList {});
        QVERIFY(splitter.overlong());
        // Even the short line ab is no longer returned, so a caller has to ask overlong() to tell
        // this from a quiet stream.
        QCOMPARE(splitter.feed("\nab\n"), QStringList {});
    }

    void queueBuffersAndWaits()
    {
        HandSource source;
        Queue queue(source.subscribe());
        source.sink.value(u"first"_s);
        source.sink.value(u"second"_s);
        QCOMPARE(awaited(queue.next()), u"first"_s);
        QCOMPARE(awaited(queue.next()), u"second"_s);
        // Nothing buffered: the next request waits for the next value.
        QTimer::singleShot(20, [&] { source.sink.value(u"third"_s); });
        // The timer fires while this call runs the event loop. The limit only keeps a lost value
        // from hanging the test.
        QCOMPARE(awaited(queue.next(std::chrono::milliseconds(5000))), u"third"_s);
        queue.close();
        // close() runs the source's cancel function before it returns, so no waiting is needed
        // here.
        QVERIFY(source.cancelled);
    }

    void queueKeepsOneErrorOnce()
    {
        HandSource source;
        Queue queue(source.subscribe());
        // Nobody is waiting, so the error is held. The second one replaces it, and a value pushed
        // afterwards is still accepted.
        source.sink.error(std::make_exception_ptr(std::runtime_error("first")));
        source.sink.error(std::make_exception_ptr(std::runtime_error("second")));
        source.sink.value(u"after"_s);
        // Buffered values come before the pending error.
        QCOMPARE(awaited(queue.next()), u"after"_s);
        QString message;
        try {
            awaited(queue.next());
        } catch (const std::runtime_error &error) {
            message = QString::fromUtf8(error.what());
        }
        QCOMPARE(message, u"second"_s);
        // Once: the next request waits again (and here runs out of time).
        bool timedOut = false;
        try {
            awaited(queue.next(std::chrono::milliseconds(50)));
        } catch (const StreamTimeout &) {
            timedOut = true;
        }
        QVERIFY(timedOut);
    }

    void queueErrorReachesAWaiter()
    {
        HandSource source;
        Queue queue(source.subscribe());
        // The error comes 20 ms after next() has begun to wait and must end that wait, rather than
        // be held for a later request.
        QTimer::singleShot(20, [&] { source.sink.error(std::make_exception_ptr(std::runtime_error("broken"))); });
        bool failed = false;
        try {
            awaited(queue.next(std::chrono::milliseconds(5000)));
        } catch (const std::runtime_error &) {
            failed = true;
        }
        QVERIFY(failed);
    }

    // The end of the source completes nobody: the reader's own limit ends its wait.
    void queueEndCompletesNobody()
    {
        HandSource source;
        Queue queue(source.subscribe());
        QTimer::singleShot(10, [&] { source.sink.done(); });
        QElapsedTimer timer;
        timer.start();
        bool timedOut = false;
        try {
            // The source ends after 10 ms, but the wait has to run its full 200 ms.
            awaited(queue.next(std::chrono::milliseconds(200)));
        } catch (const StreamTimeout &) {
            timedOut = true;
        }
        QVERIFY(timedOut);
        // The 20 ms of slack allows for timers that fire a little early, while a wait ended by
        // done() would show only about 10 ms.
        QVERIFY(timer.elapsed() >= 180);
    }
};

ZELVO_TEST_GUILESS_MAIN(LinesTest)

#include "tst_lines.moc"
} // namespace tst_lines
