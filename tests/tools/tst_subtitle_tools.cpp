// zelvo-tool sub-match scores subtitle names against a video name and
// prints the picks; sub-decode prints a subtitle file's text as the player
// reads it, with the encoding used.
#include "support/testmain.h"

#include "core/http/httpfilesender.h"
#include "core/http/httpresponder.h"
#include "core/http/httpserver.h"

#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

// Its own namespace: the files of a test folder compile together.
namespace tst_subtitle_tools {

class SubtitleToolsTest : public QObject {
    Q_OBJECT
private:
    // Starts the tool and blocks this thread until it ends, without running the thread's event
    // loop. Returns what the tool wrote to standard output and sets *exitCode to its code, or to
    // -1 after a crash or a kill, so neither can be taken for a code the tool chose.
    QByteArray run(const QStringList &args, int *exitCode)
    {
        QProcess tool;
        tool.start(QStringLiteral(ZELVO_TOOL_PATH), args);
        if (!tool.waitForFinished(10000)) {
            // The second wait lets the killed process be collected, so that exitStatus() below
            // reports a crash exit and the code becomes -1.
            tool.kill();
            tool.waitForFinished(5000);
        }
        *exitCode = tool.exitStatus() == QProcess::NormalExit ? tool.exitCode() : -1;
        return tool.readAllStandardOutput();
    }

    // The same while this thread's event loop runs (a server of the test
    // answers the tool).
    QByteArray runServing(const QStringList &args, int *exitCode)
    {
        QProcess tool;
        tool.start(QStringLiteral(ZELVO_TOOL_PATH), args);
        // The spy's wait() spins the event loop, which lets the HttpServer in subHash accept the
        // tool's connection and answer it. waitForFinished() would leave the server silent until
        // the timeout.
        QSignalSpy finished(&tool, &QProcess::finished);
        if (!finished.wait(20000)) {
            tool.kill();
            tool.waitForFinished(5000);
        }
        *exitCode = tool.exitStatus() == QProcess::NormalExit ? tool.exitCode() : -1;
        return tool.readAllStandardOutput();
    }

private Q_SLOTS:
    void subMatch_data()
    {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<QByteArray>("output");
        // The scores are printed in argument order. In the picks the score comes first and the
        // --lang order breaks ties: tr and en both have 100, so tr leads although en was named
        // first, and the tr name with 80 comes after en. Other.srt with 0 is in no pick.
        QTest::newRow("languages in order")
            << QStringList{"Show.S01E02.mkv", "--lang", "tr", "--lang", "en", "Show.S01E02.en.srt", "show 1x02.tr.srt",
                           "Show.S01E02.tr.srt", "Other.srt"}
            << QByteArray("100\tShow.S01E02.en.srt\n80\tshow 1x02.tr.srt\n100\tShow.S01E02.tr.srt\n0\tOther.srt\n"
                          "best\tShow.S01E02.tr.srt\nlist\tShow.S01E02.tr.srt\tShow.S01E02.en.srt\tshow 1x02.tr.srt\n");
        // Movie.nfo scores 100 on its name but is no subtitle file, so it is not picked. The list
        // line keeps its tab even with no names after it.
        QTest::newRow("nothing matches") << QStringList{"Movie.mkv", "Other.srt", "Movie.nfo"}
                                         << QByteArray("0\tOther.srt\n100\tMovie.nfo\nbest\tnone\nlist\t\n");
    }
    void subMatch()
    {
        QFETCH(QStringList, args);
        QFETCH(QByteArray, output);
        int code = -1;
        // The run comes first because it fills code, which the next line compares.
        QCOMPARE(run(QStringList{"sub-match"} + args, &code), output);
        QCOMPARE(code, 0);
    }

    void subDecode_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QStringList>("options");
        QTest::addColumn<QByteArray>("output");
        // The bytes DE, F0 and E7 are Ş, ğ and ç in cp1254. The literal is split after \xF0
        // because a hex escape takes in all hex digits that follow, and the next letter, a, is
        // one.
        QTest::newRow("guessed cp1254") << QByteArray("1\n\xDE" "u a\xF0" "a\xE7\n") << QStringList{}
                                        << QByteArray("encoding\tcp1254\n1\nŞu ağaç\n");
        // The carriage return before the line feed must come through decoding unchanged.
        QTest::newRow("chosen cp1251") << QByteArray("\xCF\xF0\xE8\xE2\xE5\xF2\r\n")
                                       << QStringList{"--encoding", "cp1251"}
                                       << QByteArray("encoding\tcp1251\nПривет\r\n");
        // --hint takes a language code, not an encoding: el leads to cp1253. The input has no
        // newline at its end, and none is added.
        QTest::newRow("Greek by the hint") << QByteArray("\xCA\xE1\xEB\xE7\xEC\xDD\xF1\xE1")
                                           << QStringList{"--hint", "el"} << QByteArray("encoding\tcp1253\nΚαλημέρα");
        // Text that is valid UTF-8 is read as such even when --encoding names another encoding.
        QTest::newRow("valid UTF-8 wins") << QByteArray("ağaç") << QStringList{"--encoding", "cp1254"}
                                          << QByteArray("encoding\tutf-8\nağaç");
    }
    void subDecode()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QStringList, options);
        QFETCH(QByteArray, output);
        QTemporaryDir dir;
        QFile file(dir.filePath(QStringLiteral("sub.srt")));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(bytes);
        // The tool opens the file by name from another process, so the buffered bytes have to be
        // on disk before it starts.
        file.close();
        int code = -1;
        QCOMPARE(run(QStringList{"sub-decode", file.fileName()} + options, &code), output);
        QCOMPARE(code, 0);
    }

    void subQuery_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QByteArray>("output");
        // Both numbers stay in the title and the first one, 1917, is also taken as the year.
        // Fields without a value are still printed, with nothing after the tab.
        QTest::newRow("year first") << "1917.2019.1080p.mkv"
                                    << QByteArray("title\t1917 2019\noriginalTitle\t\nyear\t1917\nseason\t\nepisode\t\n"
                                                  "tmdbId\t\nmovieHash\t\nfileName\t1917.2019.1080p.mkv\nlanguages\t\n");
        // With nothing in front of the marker, the marker itself serves as the title. Season and
        // episode are printed as numbers, without the leading zeros.
        QTest::newRow("marker only") << "S01E02.mkv"
                                     << QByteArray("title\tS01E02\noriginalTitle\t\nyear\t\nseason\t1\nepisode\t2\n"
                                                   "tmdbId\t\nmovieHash\t\nfileName\tS01E02.mkv\nlanguages\t\n");
    }
    void subQuery()
    {
        QFETCH(QString, name);
        QFETCH(QByteArray, output);
        int code = -1;
        QCOMPARE(run({QStringLiteral("sub-query"), name}, &code), output);
        QCOMPARE(code, 0);
    }

    // For a file and for its URL; a server that answers a range with 200
    // gives none.
    void subHash_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QByteArray>("hash");
        // 131072 bytes is 0x20000. Words of zero add nothing to it, so the hash is the size alone.
        QTest::newRow("zeros") << QByteArray(131072, '\0') << QByteArray("0000000000020000");
        // The bytes make 16384 words of eight bytes, each worth -1 modulo 2^64. The size plus
        // their sum is 131072 - 16384 = 114688, which is 0x1c000.
        QTest::newRow("ones") << QByteArray(131072, '\xff') << QByteArray("000000000001c000");
        // One byte below 128 KiB there is no hash. That is an answer and not a failure: the exit
        // code stays 0.
        QTest::newRow("short") << QByteArray(131071, '\0') << QByteArray("none");
    }
    void subHash()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QByteArray, hash);
        QTemporaryDir dir;
        QFile file(dir.filePath(QStringLiteral("video.bin")));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(bytes);
        file.close();
        int code = -1;
        QCOMPARE(run({QStringLiteral("sub-hash"), file.fileName()}, &code), hash + '\n');
        QCOMPARE(code, 0);

        zelvo::HttpServer server;
        // The handler keeps its own copy of bytes. /whole sends everything with status 200
        // whatever range was asked for; other paths leave the answer to serveBuffer.
        server.setHandler([bytes](const zelvo::HttpRequest &request, zelvo::HttpResponder *responder) {
            if (request.path == QLatin1String("/whole"))
                responder->respond(200, {}, bytes);
            else
                zelvo::HttpFileSender::serveBuffer(responder, bytes, "video/mp4");
        });
        // Listening comes before the URL is built, since port() goes into it.
        QVERIFY(server.listen());
        const QString base = QStringLiteral("http://127.0.0.1:%1").arg(server.port());
        // The server lives on this thread, so these calls need runServing; with run() the tool
        // would wait for an answer that could not come.
        QCOMPARE(runServing({QStringLiteral("sub-hash"), base + QStringLiteral("/video.mp4")}, &code), hash + '\n');
        QCOMPARE(code, 0);
        // The answer is none in all rows, also for the zeros and ones whose hash was found a
        // moment before, and the exit code is still 0.
        QCOMPARE(runServing({QStringLiteral("sub-hash"), base + QStringLiteral("/whole")}, &code), QByteArray("none\n"));
        QCOMPARE(code, 0);
    }

    void refusesBadArguments_data()
    {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<int>("exitCode");
        // Code 2 stands for a wrong command line and 1 for a file that cannot be read. The unknown
        // option gives 2 although x.srt is not created here either.
        QTest::newRow("match without names") << QStringList{"sub-match", "Movie.mkv"} << 2;
        QTest::newRow("match, --lang without code") << QStringList{"sub-match", "Movie.mkv", "a.srt", "--lang"} << 2;
        QTest::newRow("decode without file") << QStringList{"sub-decode"} << 2;
        QTest::newRow("decode, unknown option") << QStringList{"sub-decode", "x.srt", "--fast"} << 2;
        QTest::newRow("decode, missing file") << QStringList{"sub-decode", "/nonexistent/x.srt"} << 1;
        QTest::newRow("hash without file") << QStringList{"sub-hash"} << 2;
        QTest::newRow("hash, missing file") << QStringList{"sub-hash", "/nonexistent/x.mkv"} << 1;
        QTest::newRow("query without name") << QStringList{"sub-query"} << 2;
    }
    void refusesBadArguments()
    {
        QFETCH(QStringList, args);
        QFETCH(int, exitCode);
        int code = -1;
        // Standard output must stay empty on a refusal, so a caller that reads it never takes an
        // error for a result.
        QVERIFY(run(args, &code).isEmpty());
        QCOMPARE(code, exitCode);
    }
};

ZELVO_TEST_GUILESS_MAIN(SubtitleToolsTest)

#include "tst_subtitle_tools.moc"
} // namespace tst_subtitle_tools
