/*
 * Checks JsonFile from text to disk. The first tests use its static decode and encode alone; the
 * later ones change the map through data(), start a write with save(), which waits for a debounce,
 * or flush(), which is awaited, and then compare the bytes on disk through plain QFile reads.
 * QCoro::waitFor runs the event loop until a task ends, so timers and queued work go on meanwhile.
 * The test object has no fields: a test that touches files makes its own SupportDir. The last test
 * starts a separate writer process and kills it.
 */
#include "core/privatefile.h"
#include "data/jsonfile.h"
#include "support/testenv.h"
#include "support/testmain.h"

#include <QCborArray>
#include <QCoroTask>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTest>

// Its own namespace: the files of a test folder compile together.
namespace tst_jsonfile {

using zelvo::JsonFile;

namespace {

// A missing file and an empty one both give an empty array here, so tests that must tell them
// apart ask QFile::exists as well.
QByteArray readAll(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return file.readAll();
}

// A failed check in here returns from this helper alone: the failure is recorded, but the calling
// test runs on. The bytes are surely handed over once the QFile closes at the end of the scope,
// before JsonFile opens the same path.
void writeAll(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    QCOMPARE(file.write(bytes), bytes.size());
}

// Text that does not decode, or decodes to something other than a map, gives an empty map, so a
// typo in a literal shows up as a wrong comparison and not as a crash.
QCborMap mapOf(const char *json)
{
    return JsonFile::decode(QByteArray(json)).value_or(QCborValue()).toMap();
}

} // namespace

class JsonFileTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Qt Test pairs the slots by name: the _data slot fills the table, then the slot without the
    // suffix runs once for every row.
    void encodesWhatItDecodes_data()
    {
        QTest::addColumn<QByteArray>("input");
        QTest::addColumn<QByteArray>("output");
        // The keys are out of alphabetical order on purpose: QCborMap keeps the order of
        // insertion, where a QJsonObject would sort them and fail this row.
        QTest::newRow("key order kept") << QByteArray(R"({"b":1,"a":2,"c":{"z":0,"y":1}})")
                                        << QByteArray(R"({"b":1,"a":2,"c":{"z":0,"y":1}})");
        // The ".0" has to be written back, or 2.0 would be an integer after the next load.
        QTest::newRow("fraction kept") << QByteArray(R"({"d":2.0,"i":2,"f":0.1,"n":-3})")
                                       << QByteArray(R"({"d":2.0,"i":2,"f":0.1,"n":-3})");
        // 9007199254740993 is 2^53 + 1, which a double cannot hold, so it comes through only as a
        // 64-bit integer. 18446744073709551615 is beyond the signed 64-bit range and falls back to
        // a double, rounded and marked with ".0".
        QTest::newRow("large numbers") << QByteArray(R"([1e300,9007199254740993,18446744073709551615])")
                                       << QByteArray(R"([1e+300,9007199254740993,18446744073709552000.0])");
        // Escapes that JSON does not require are dropped: "\/" becomes a plain slash and the
        // surrogate pair becomes one four-byte UTF-8 character, while the control character stays
        // escaped.
        QTest::newRow("escapes and unicode")
            << QByteArray("{\"s\":\"q\\\"b\\\\s\\n\\t\\u0001\\/ \xc3\xa9 \xe2\x9c\x93 \\ud83d\\ude00\"}")
            << QByteArray("{\"s\":\"q\\\"b\\\\s\\n\\t\\u0001/ \xc3\xa9 \xe2\x9c\x93 \xf0\x9f\x98\x80\"}");
        QTest::newRow("all kinds") << QByteArray(R"( [ true , false , null , [ ] , { } , "" ] )")
                                   << QByteArray(R"([true,false,null,[],{},""])");
        // The later value takes over the place of the first: "a" stays in front of "b" although
        // its 3 was read last.
        QTest::newRow("duplicate key: the last wins") << QByteArray(R"({"a":1,"b":2,"a":3})")
                                                      << QByteArray(R"({"a":3,"b":2})");
        QTest::newRow("a bare number") << QByteArray("42") << QByteArray("42");
    }
    void encodesWhatItDecodes()
    {
        QFETCH(QByteArray, input);
        QFETCH(QByteArray, output);
        const auto value = JsonFile::decode(input);
        QVERIFY(value);
        QCOMPARE(JsonFile::encode(*value), output);
        // The output must also be a fixed point, so that loading and saving again does not change
        // the file: 1e300 becomes 1e+300 once and then stays so.
        QCOMPARE(JsonFile::encode(*JsonFile::decode(output)), output);
    }

    void tellsIntegersFromFractions()
    {
        // The spelling decides the type, not the value: 3e0 is whole but has an exponent, so it is
        // a double like 3.0.
        const QCborMap map = mapOf(R"({"i":3,"d":3.0,"e":3e0})");
        QVERIFY(map.value(QStringLiteral("i")).isInteger());
        QVERIFY(map.value(QStringLiteral("d")).isDouble());
        QVERIFY(map.value(QStringLiteral("e")).isDouble());
        // JSON has no form for NaN, so it is written as null and the text stays readable.
        QCOMPARE(JsonFile::encode(QCborValue(qQNaN())), QByteArray("null"));
    }

    void rejectsBrokenText_data()
    {
        QTest::addColumn<QByteArray>("input");
        QTest::newRow("empty") << QByteArray();
        QTest::newRow("cut off") << QByteArray(R"({"a":[1,2)");
        QTest::newRow("not JSON") << QByteArray("settings");
        // A complete document followed by more text is refused as a whole, not read up to the
        // point where it ends.
        QTest::newRow("trailing garbage") << QByteArray(R"({"a":1}x)");
        QTest::newRow("invalid UTF-8") << QByteArray("{\"a\":\"\xff\xfe\"}");
    }
    void rejectsBrokenText()
    {
        QFETCH(QByteArray, input);
        QString error;
        // The error pointer is optional, as the calls without it show; when given, it must be
        // filled on failure.
        QVERIFY(!JsonFile::decode(input, &error));
        QVERIFY(!error.isEmpty());
    }

    // What load does with each kind of file, and that nothing that could not
    // be used is lost: it is moved to "<name>.bad", replacing an older one.
    void loadsLeniently_data()
    {
        QTest::addColumn<QByteArray>("content"); // "-": no file
        QTest::addColumn<QByteArray>("mapAfter");
        QTest::addColumn<bool>("movedAside");
        // The map before the load tells the cases apart: a missing file, or valid JSON that is not
        // an object, leaves it alone, while text that cannot be parsed empties it.
        const QByteArray before = R"({"keep":1})";
        QTest::newRow("missing") << QByteArray("-") << before << false;
        QTest::newRow("object") << QByteArray(R"({"a":[1]})") << QByteArray(R"({"a":[1]})") << false;
        QTest::newRow("empty object") << QByteArray("{}") << QByteArray("{}") << false;
        QTest::newRow("list") << QByteArray("[]") << before << true;
        QTest::newRow("number") << QByteArray("42") << before << true;
        QTest::newRow("invalid JSON") << QByteArray(R"({"a":)") << QByteArray("{}") << true;
        QTest::newRow("invalid UTF-8") << QByteArray("{\"a\":\"\xc3\"}") << QByteArray("{}") << true;
        QTest::newRow("empty file") << QByteArray("") << QByteArray("{}") << true;
    }
    void loadsLeniently()
    {
        QFETCH(QByteArray, content);
        QFETCH(QByteArray, mapAfter);
        QFETCH(bool, movedAside);
        zelvo::test::SupportDir dir;
        const QString path = dir.file(QStringLiteral("store.json"));
        const QString bad = path + QStringLiteral(".bad");
        // Put there in advance so that both sides are checked: a move must replace it, and a load
        // that moves nothing must leave it as it is.
        writeAll(bad, "older bad copy");
        if (content != "-")
            writeAll(path, content);

        JsonFile file(path);
        file.data() = mapOf(R"({"keep":1})");
        // Has to be registered before the load. It also demands the warning: Qt Test fails the row
        // if no matching message comes.
        if (movedAside)
            QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("store\\.json")));
        QCoro::waitFor(file.load());
        QCOMPARE(JsonFile::encode(file.data()), mapAfter);
        QCOMPARE(QFile::exists(path), !movedAside && content != "-");
        QCOMPARE(readAll(bad), movedAside ? content : QByteArray("older bad copy"));

        // Nothing is written by a load; the next flush writes the map.
        QVERIFY(QCoro::waitFor(file.flush()));
        QCOMPARE(readAll(path), mapAfter);
    }

    // Ten saves 20 ms apart take at least 200 ms, longer than the 150 ms debounce. The count of 0
    // after the loop therefore shows that a save restarts the wait instead of joining one already
    // running.
    void tenSavesGiveOneWriteOneDebounceAfterTheLast()
    {
        zelvo::test::SupportDir dir;
        const int debounce = 150;
        JsonFile file(dir.file(QStringLiteral("s.json")), debounce);
        QSignalSpy written(&file, &JsonFile::written);
        QElapsedTimer sinceLastSave;
        qint64 writtenAfter = -1;
        connect(&file, &JsonFile::written, this, [&] { writtenAfter = sinceLastSave.elapsed(); });
        for (int i = 0; i < 10; ++i) {
            file.data().insert(QStringLiteral("n"), i);
            file.save();
            // Started after save() returns, so the measured time can be slightly shorter than the
            // real wait; together with timers that fire a little early, this is why 135 ms is
            // enough below.
            sinceLastSave.start();
            QTest::qWait(20);
        }
        QCOMPARE(written.count(), 0);
        QTRY_COMPARE_WITH_TIMEOUT(written.count(), 1, 3000);
        // Waits two more debounce periods, in which a second write left over from the earlier
        // saves would show up.
        QTest::qWait(2 * debounce);
        QCOMPARE(written.count(), 1);
        QVERIFY2(writtenAfter >= debounce * 9 / 10, qPrintable(QString::number(writtenAfter)));
        QCOMPARE(readAll(file.path()), QByteArray(R"({"n":9})"));
    }

    // Saves every 50 ms against a 300 ms debounce, until two writes came:
    // without the limit nothing would be written until they stop. Bounded
    // by the count of saves, not by a time, as a loaded machine's writes
    // take long.
    void theMaximumWaitWritesWhileSavesKeepComing()
    {
        zelvo::test::SupportDir dir;
        JsonFile file(dir.file(QStringLiteral("s.json")), 300);
        file.setMaxWaitMs(400);
        QSignalSpy written(&file, &JsonFile::written);
        for (int i = 0; written.count() < 2 && i < 400; ++i) {
            file.data().insert(QStringLiteral("n"), i);
            file.save();
            QTest::qWait(50);
        }
        QVERIFY2(written.count() >= 2, qPrintable(QString::number(written.count())));
        // The loop can end with its last save still waiting, since the second write may belong to
        // an earlier one. This gives it time to be written.
        QTRY_VERIFY_WITH_TIMEOUT(!file.savePending(), 2000);
    }

    void flushCancelsThePendingSave()
    {
        zelvo::test::SupportDir dir;
        JsonFile file(dir.file(QStringLiteral("s.json")), 100);
        QSignalSpy written(&file, &JsonFile::written);
        file.data().insert(QStringLiteral("a"), 1);
        file.save();
        QVERIFY(QCoro::waitFor(file.flush()));
        QVERIFY(!file.savePending());
        // Waits well past the 100 ms debounce: had the flush left the timer running, a second
        // write would be counted.
        QTest::qWait(250);
        QCOMPARE(written.count(), 1);
    }

    void zeroDebounceWritesOncePerTurn()
    {
        zelvo::test::SupportDir dir;
        JsonFile file(dir.file(QStringLiteral("s.json")), 0);
        QSignalSpy written(&file, &JsonFile::written);
        // The loop never returns to the event loop, so the five saves fall into one turn and must
        // join into one write, holding the last value, 4.
        for (int i = 0; i < 5; ++i) {
            file.data().insert(QStringLiteral("n"), i);
            file.save();
        }
        QVERIFY(!QFile::exists(file.path())); // deferred to a later turn
        QTRY_COMPARE(written.count(), 1);
        QTest::qWait(50);
        QCOMPARE(written.count(), 1);
        QCOMPARE(readAll(file.path()), QByteArray(R"({"n":4})"));
    }

    void removedFileComesBackWithTheNextSave()
    {
        zelvo::test::SupportDir dir;
        JsonFile file(dir.file(QStringLiteral("s.json")), 10);
        file.data().insert(QStringLiteral("a"), 1);
        QVERIFY(QCoro::waitFor(file.flush()));
        // Leaves a save waiting on its 10 ms timer; if remove() did not cancel it, the file would
        // be back within the 50 ms wait.
        file.save();
        QVERIFY(QCoro::waitFor(file.remove())); // also cancels the save
        QTest::qWait(50);
        QVERIFY(!QFile::exists(file.path()));
        // Removing touches the file, not the map, so the save below brings the same content back
        // without a new change.
        QCOMPARE(JsonFile::encode(file.data()), QByteArray(R"({"a":1})"));
        file.save();
        QTRY_VERIFY(QFile::exists(file.path()));
        QCOMPARE(readAll(file.path()), QByteArray(R"({"a":1})"));
        QVERIFY(QCoro::waitFor(file.remove()));
        QVERIFY(QCoro::waitFor(file.remove())); // nothing to delete is no failure
    }

    // A failed write leaves the previous file, keeps the map, says so in the
    // log and answers false; the next flush tries again.
    void failedWriteIsReportedAndKeepsTheOldFile()
    {
        zelvo::test::SupportDir dir;
        const QString path = dir.file(QStringLiteral("s.json"));
        JsonFile file(path);
        file.data().insert(QStringLiteral("v"), 1);
        QVERIFY(QCoro::waitFor(file.flush()));
        // A folder in the way of the temporary file: fails even for root.
        QVERIFY(QDir().mkdir(path + QStringLiteral(".tmp")));
        file.data().insert(QStringLiteral("v"), 2);
        QTest::ignoreMessage(QtWarningMsg,
                             QRegularExpression(QStringLiteral("could not write .*s\\.json")));
        QVERIFY(!QCoro::waitFor(file.flush()));
        QCOMPARE(readAll(path), QByteArray(R"({"v":1})"));
        // The newer value stays in the map, so the flush after the folder is gone can write 2
        // without setting it again.
        QCOMPARE(file.data().value(QStringLiteral("v")).toInteger(), 2);

        QVERIFY(QDir().rmdir(path + QStringLiteral(".tmp")));
        QVERIFY(QCoro::waitFor(file.flush()));
        QCOMPARE(readAll(path), QByteArray(R"({"v":2})"));
    }

    // The write replaces the file through the program's one replace, so a
    // platform that refuses to replace it fails the write the same way; the
    // file is the owner's only.
    void replacesThroughTheOneHelper()
    {
        zelvo::test::SupportDir dir;
        const QString path = dir.file(QStringLiteral("s.json"));
        JsonFile file(path);
        file.data().insert(QStringLiteral("v"), 1);
        QVERIFY(QCoro::waitFor(file.flush()));
        // Qt reports the owner's rights a second time in the 0x7000 bits; the mask drops them and
        // keeps user, group and others, so a right for group or others fails the comparison.
        QCOMPARE(QFile::permissions(path) & 0x0777, QFile::ReadUser | QFile::WriteUser);
        // The hook is set for the whole program and not for this JsonFile, so it answers true for
        // this one path and is taken out again below.
        zelvo::setReplaceFailureForTest([path](const QString &target) { return target == path; });
        file.data().insert(QStringLiteral("v"), 2);
        QTest::ignoreMessage(QtWarningMsg,
                             QRegularExpression(QStringLiteral("could not write .*s\\.json")));
        // The result is kept and checked after the hook is reset: a failing QVERIFY leaves the
        // function at once and would pass the hook on to the tests that follow.
        const bool written = QCoro::waitFor(file.flush());
        zelvo::setReplaceFailureForTest(nullptr);
        QVERIFY(!written);
        QCOMPARE(readAll(path), QByteArray(R"({"v":1})"));
        // The failed replace must clean up too: hidden files are listed as well, so a leftover
        // temporary file would be found.
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("s.json")});
    }

    void failedFolderIsReported()
    {
        zelvo::test::SupportDir dir;
        // A plain file stands where the folder should be, so neither the folder nor a file in it
        // can be created.
        writeAll(dir.file(QStringLiteral("plain")), "x");
        JsonFile file(dir.file(QStringLiteral("plain/s.json")));
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("could not write")));
        QVERIFY(!QCoro::waitFor(file.flush()));
    }

    void overlappingFlushesRunInTurnAndTheLaterWins()
    {
        zelvo::test::SupportDir dir;
        JsonFile file(dir.file(QStringLiteral("s.json")));
        QCborArray big;
        // Makes the first write long, so that it is likely still running when the second flush
        // starts. Without a fixed order, the slow first one could finish last and put the old map
        // back.
        for (int i = 0; i < 50000; ++i)
            big.append(i);
        file.data().insert(QStringLiteral("big"), big);
        auto first = file.flush();
        file.data() = mapOf(R"({"second":true})");
        auto second = file.flush();
        // The later flush is awaited first, so its result must not depend on someone waiting for
        // the earlier one.
        QVERIFY(QCoro::waitFor(second));
        QVERIFY(QCoro::waitFor(first));
        QCOMPARE(readAll(file.path()), QByteArray(R"({"second":true})"));
    }

    void dataSurvivesANewInstance()
    {
        zelvo::test::SupportDir dir;
        // The test does not create "sub/dir", so the write has to make the missing folders itself.
        const QString path = dir.file(QStringLiteral("sub/dir/s.json"));
        {
            JsonFile file(path);
            file.data() = mapOf(R"({"z":1,"a":[2.5,"x"],"m":{"k":null}})");
            file.save();
            QVERIFY(QCoro::waitFor(file.flush()));
        }
        JsonFile again(path);
        QCoro::waitFor(again.load());
        QCOMPARE(JsonFile::encode(again.data()), QByteArray(R"({"z":1,"a":[2.5,"x"],"m":{"k":null}})"));
    }

    // A writer killed at random moments always leaves one whole document,
    // the old or the new one.
    void killedWriterLeavesAWholeDocument()
    {
        zelvo::test::SupportDir dir;
        const QString path = dir.file(QStringLiteral("state.json"));
        qint64 lastN = -1;
        int changes = 0;
        for (int round = 0; round < 50; ++round) {
            QProcess writer;
            writer.start(QStringLiteral(ZELVO_JSONFILE_WRITER), {path, QString::number(round)});
            QVERIFY2(writer.waitForStarted(5000), qPrintable(writer.errorString()));
            // The check of the round below needs a document of this round on disk, so the kill
            // waits for the writer's first output and not just for its start.
            QVERIFY(writer.waitForReadyRead(5000));
            QTest::qSleep(QRandomGenerator::global()->bounded(1, 40));
            writer.kill(); // SIGKILL
            QVERIFY(writer.waitForFinished(5000));
            // A crash exit proves that the kill hit a running writer; one that had ended by itself
            // would prove nothing about interrupted writes.
            QCOMPARE(writer.exitStatus(), QProcess::CrashExit);

            const auto value = JsonFile::decode(readAll(path));
            QVERIFY2(value && value->isMap(), qPrintable(QStringLiteral("round %1").arg(round)));
            const QCborMap map = value->toMap();
            const qint64 n = map.value(QStringLiteral("n")).toInteger();
            // Ties the document to this round: in round 7, n must lie between 700000 and 799999,
            // so a file left from round 6 fails here.
            QCOMPARE(n / 100000, qint64(round));
            const QCborArray items = map.value(QStringLiteral("items")).toArray();
            // The parts of the document must agree: with count 3 and n 700012 the last item has to
            // read "item 2 of round 700012". Pieces of two documents would not match.
            QCOMPARE(items.size(), map.value(QStringLiteral("count")).toInteger());
            QCOMPARE(items.last().toString(),
                     QStringLiteral("item %1 of round %2").arg(items.size() - 1).arg(n));
            changes += n != lastN;
            lastN = n;
        }
        // The ranges of n do not overlap between rounds, so each of the 50 rounds must count as a
        // change, the first against the -1.
        QCOMPARE(changes, 50);
    }
};

ZELVO_TEST_GUILESS_MAIN(JsonFileTest)

#include "tst_jsonfile.moc"
} // namespace tst_jsonfile
