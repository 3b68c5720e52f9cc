// zelvo-tool m3u-convert converts a local playlist into the six list files
// and the index, committed as one set, and refuses files that are no
// playlist.
#include "support/testmain.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

// Its own namespace: the files of a test folder compile together.
namespace tst_m3u_convert_tool {

// Converts small and large playlists with the built tool and inspects what it leaves on disk and
// on standard error. Inputs are written by writeFile and passed to run, which returns the exit
// code and, if asked, both output streams. The tests share one temporary folder, so each uses its
// own file and output names. Together they cover the content of the set, repeated runs, the rate
// of progress lines and refusals that leave no output folder.
class M3uConvertToolTest : public QObject {
    Q_OBJECT

    QTemporaryDir _tmp;

    // Ends the whole test program on failure, because QVERIFY returns without a value and does not
    // fit a function that returns a path. The file is closed on return, so the bytes are on disk
    // before the tool starts.
    QString writeFile(const QString &name, const QByteArray &bytes)
    {
        const QString path = _tmp.filePath(name);
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
            qFatal("cannot write %s", qPrintable(path));
        return path;
    }

    // Gives -1 when the tool cannot start, runs over a minute or crashes. After a failed wait out
    // and err keep their old content, so check the returned code first.
    int run(const QStringList &args, QByteArray *out = nullptr, QByteArray *err = nullptr)
    {
        QProcess tool;
        tool.start(QStringLiteral(ZELVO_TOOL_PATH), QStringList{QStringLiteral("m3u-convert")} + args);
        if (!tool.waitForFinished(60000))
            return -1;
        if (out)
            *out = tool.readAllStandardOutput();
        if (err)
            *err = tool.readAllStandardError();
        return tool.exitStatus() == QProcess::NormalExit ? tool.exitCode() : -1;
    }

private Q_SLOTS:
    void convertsPlaylist()
    {
        // The playlist starts with a UTF-8 byte order mark, which must not hide the #EXTM3U
        // header. It has one entry for each kind of address, live, movie and series, and the
        // numbers 5, 6 and 7 in the file names come back as ids below.
        const QString playlist = writeFile(
            QStringLiteral("list.m3u"),
            "\xef\xbb\xbf#EXTM3U url-tvg=\"http://g/guide.xml\"\n"
            "#EXTINF:-1 tvg-id=\"a\" group-title=\"News\",Channel A\n"
            "http://h/live/u/p/5.ts\n"
            "#EXTINF:-1 group-title=\"Films\",Film (2001)\n"
            "http://h/movie/u/p/6.mkv\n"
            "#EXTINF:-1 group-title=\"Shows\",Show S01E01\n"
            "http://h/series/u/p/7.mp4\n");
        const QString dir = _tmp.filePath(QStringLiteral("out"));
        QByteArray out, err;
        QCOMPARE(run({playlist, dir}, &out, &err), 0);
        QVERIFY2(out.contains("get_live_streams.json\t"), out.constData());

        // Committed as one set: the seven files and the set's manifest,
        // no staging folder left.
        QStringList expected{"get_live_categories.json", "get_live_streams.json", "get_series.json",
                             "get_series_categories.json", "get_vod_categories.json", "get_vod_streams.json",
                             "list_set.json", "m3u_index.json"};
        // Hidden entries are listed too, so that a leftover folder with a leading dot would make
        // the comparison fail. Sorting by name matches the order of the expected list.
        QCOMPARE(QDir(dir).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name), expected);

        const auto read = [&](const char *name) {
            QFile file(QDir(dir).filePath(QLatin1String(name)));
            file.open(QIODevice::ReadOnly);
            return QJsonDocument::fromJson(file.readAll());
        };
        QCOMPARE(read("get_live_streams.json").array()[0][QLatin1String("stream_id")].toInt(), 5);
        QCOMPARE(read("get_vod_streams.json").array()[0][QLatin1String("stream_id")].toInt(), 6);
        // The title "Show S01E01" becomes a series called Show, without the episode mark.
        QCOMPARE(read("get_series.json").array()[0][QLatin1String("name")].toString(), QStringLiteral("Show"));
        // The index leads from an id to the full address, grouped by kind. Entry 7 is under ep
        // because the address belongs to an episode, and epg holds the guide address from the
        // header line.
        const QJsonObject index = read("m3u_index.json").object();
        QCOMPARE(index[QLatin1String("live")][QLatin1String("5")].toString(),
                 QStringLiteral("http://h/live/u/p/5.ts"));
        QCOMPARE(index[QLatin1String("ep")][QLatin1String("7")].toString(),
                 QStringLiteral("http://h/series/u/p/7.mp4"));
        QCOMPARE(index[QLatin1String("epg")].toArray(), QJsonArray({"http://g/guide.xml"}));

        // A second run gives the same bytes.
        QFile first(QDir(dir).filePath("m3u_index.json"));
        QVERIFY(first.open(QIODevice::ReadOnly));
        const QByteArray before = first.readAll();
        // Closed before the second run and opened again by path after it, so that the bytes
        // compared are those the second run left there. That run also has to cope with an output
        // folder that already exists.
        first.close();
        QCOMPARE(run({playlist, dir}), 0);
        QVERIFY(first.open(QIODevice::ReadOnly));
        QCOMPARE(first.readAll(), before);
    }

    // Counts arrive every 2000 entries; the tool shows a few a second and
    // always the final one, last.
    void progressLinesAreFew()
    {
        // At one count per 2000 entries this makes 60000 / 2000 = 30 counts, enough to show
        // whether the tool holds some back.
        constexpr int entries = 60000;
        QByteArray bytes = "#EXTM3U\n";
        for (int i = 0; i < entries; ++i)
            bytes += "#EXTINF:-1,Kanal " + QByteArray::number(i) + "\nhttp://h/live/u/p/" + QByteArray::number(i)
                + ".ts\n";
        const QString playlist = writeFile(QStringLiteral("many.m3u"), bytes);
        // The time includes starting the process, so it is never shorter than the conversion
        // itself and the limit below errs on the generous side.
        QElapsedTimer took;
        took.start();
        QByteArray err;
        QCOMPARE(run({playlist, _tmp.filePath(QStringLiteral("many"))}, nullptr, &err), 0);
        const qint64 ms = took.elapsed();
        QList<QByteArray> counts;
        for (const QByteArray &line : err.split('\n')) {
            if (line.contains('(')) {
                QByteArray digits;
                // Joins the digits after the bracket, so a separator between thousands drops out.
                // A count line must therefore hold no other number after the bracket, or the two
                // would run together.
                for (const char c : line.mid(line.indexOf('(')))
                    if (c >= '0' && c <= '9')
                        digits += c;
                counts << digits;
            }
        }
        QVERIFY2(!counts.isEmpty(), err.constData());
        QCOMPARE(counts.last(), QByteArray::number(entries));
        // Allows one line per 250 ms and two extra: a run of 1000 ms may show 2 + 4 = 6.
        QVERIFY2(counts.size() <= 2 + ms / 250, err.constData());
        // Does not depend on the time. From 7000 ms on the limit above allows 2 + 28 = 30 lines or
        // more, and this one still demands fewer than 30.
        QVERIFY2(counts.size() < entries / 2000, err.constData());
    }

    void refusesOtherFiles()
    {
        const QString page = writeFile(QStringLiteral("page.m3u"), "<html><body>Not found</body></html>\n");
        const QString dir = _tmp.filePath(QStringLiteral("refused"));
        QByteArray err;
        QCOMPARE(run({page, dir}, nullptr, &err), 1);
        QVERIFY2(err.contains("not an M3U playlist"), err.constData());
        // A refusal must come before the output folder is created.
        QVERIFY(!QDir(dir).exists());

        QCOMPARE(run({_tmp.filePath(QStringLiteral("missing.m3u")), dir}, nullptr, &err), 1);
        QVERIFY(!err.isEmpty());
        // Without the output folder the call itself is wrong, which gives 2 even though the file
        // would be refused with 1.
        QCOMPARE(run({page}), 2);
    }
};

ZELVO_TEST_GUILESS_MAIN(M3uConvertToolTest)

#include "tst_m3u_convert_tool.moc"
} // namespace tst_m3u_convert_tool
