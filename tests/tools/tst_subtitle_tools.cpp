// zelvo-tool sub-match scores subtitle names against a video name and
// prints the picks; sub-decode prints a subtitle file's text as the player
// reads it, with the encoding used.
#include "support/testmain.h"

#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

// Its own namespace: the files of a test folder compile together.
namespace tst_subtitle_tools {

class SubtitleToolsTest : public QObject {
    Q_OBJECT
private:
    QByteArray run(const QStringList &args, int *exitCode)
    {
        QProcess tool;
        tool.start(QStringLiteral(ZELVO_TOOL_PATH), args);
        if (!tool.waitForFinished(10000)) {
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
        QTest::newRow("languages in order")
            << QStringList{"Show.S01E02.mkv", "--lang", "tr", "--lang", "en", "Show.S01E02.en.srt", "show 1x02.tr.srt",
                           "Show.S01E02.tr.srt", "Other.srt"}
            << QByteArray("100\tShow.S01E02.en.srt\n80\tshow 1x02.tr.srt\n100\tShow.S01E02.tr.srt\n0\tOther.srt\n"
                          "best\tShow.S01E02.tr.srt\nlist\tShow.S01E02.tr.srt\tShow.S01E02.en.srt\tshow 1x02.tr.srt\n");
        QTest::newRow("nothing matches") << QStringList{"Movie.mkv", "Other.srt", "Movie.nfo"}
                                         << QByteArray("0\tOther.srt\n100\tMovie.nfo\nbest\tnone\nlist\t\n");
    }
    void subMatch()
    {
        QFETCH(QStringList, args);
        QFETCH(QByteArray, output);
        int code = -1;
        QCOMPARE(run(QStringList{"sub-match"} + args, &code), output);
        QCOMPARE(code, 0);
    }

    void subDecode_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QStringList>("options");
        QTest::addColumn<QByteArray>("output");
        QTest::newRow("guessed cp1254") << QByteArray("1\n\xDE" "u a\xF0" "a\xE7\n") << QStringList{}
                                        << QByteArray("encoding\tcp1254\n1\nŞu ağaç\n");
        QTest::newRow("chosen cp1251") << QByteArray("\xCF\xF0\xE8\xE2\xE5\xF2\r\n")
                                       << QStringList{"--encoding", "cp1251"}
                                       << QByteArray("encoding\tcp1251\nПривет\r\n");
        QTest::newRow("Greek by the hint") << QByteArray("\xCA\xE1\xEB\xE7\xEC\xDD\xF1\xE1")
                                           << QStringList{"--hint", "el"} << QByteArray("encoding\tcp1253\nΚαλημέρα");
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
        file.close();
        int code = -1;
        QCOMPARE(run(QStringList{"sub-decode", file.fileName()} + options, &code), output);
        QCOMPARE(code, 0);
    }

    void refusesBadArguments_data()
    {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<int>("exitCode");
        QTest::newRow("match without names") << QStringList{"sub-match", "Movie.mkv"} << 2;
        QTest::newRow("match, --lang without code") << QStringList{"sub-match", "Movie.mkv", "a.srt", "--lang"} << 2;
        QTest::newRow("decode without file") << QStringList{"sub-decode"} << 2;
        QTest::newRow("decode, unknown option") << QStringList{"sub-decode", "x.srt", "--fast"} << 2;
        QTest::newRow("decode, missing file") << QStringList{"sub-decode", "/nonexistent/x.srt"} << 1;
    }
    void refusesBadArguments()
    {
        QFETCH(QStringList, args);
        QFETCH(int, exitCode);
        int code = -1;
        QVERIFY(run(args, &code).isEmpty());
        QCOMPARE(code, exitCode);
    }
};

ZELVO_TEST_GUILESS_MAIN(SubtitleToolsTest)

#include "tst_subtitle_tools.moc"
} // namespace tst_subtitle_tools
