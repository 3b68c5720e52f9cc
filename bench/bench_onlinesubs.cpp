// Internet subtitles: ranking 1000 results, an automatic pick from the
// cache, reading a 5 MB ZIP beside python3's zipfile, the 1 GiB deflate bomb
// (time and memory), and the movie hash of a URL beside curl fetching the
// same two ranges.
#include "core/http/httpfilesender.h"
#include "core/http/httpresponder.h"
#include "core/http/httpserver.h"
#include "data/securestorage.h"
#include "features/subtitles/subtitlequery.h"
#include "features/subtitles/subtitleservices.h"
#include "features/subtitles/ziparchive.h"
#include "support/procstatus.h"

#include "benchtime.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QThreadPool>

#include <algorithm>
#include <cstdio>

using namespace zelvo;

namespace {

// Runs a program with this thread's loop turning; its standard output.
QByteArray runProgram(const QString &program, const QStringList &arguments)
{
    // Returns empty bytes when the program can't be started, so callers must cope with an empty
    // result. Standard error isn't collected.
    QProcess process;
    QEventLoop loop;
    // Waiting in an event loop rather than blocking matters for the curl runs in main: the server
    // curl talks to lives on this thread and answers while the loop turns.
    QObject::connect(&process, &QProcess::finished, &loop, &QEventLoop::quit);
    process.start(program, arguments);
    // The loop is entered after a confirmed start, because a program that fails to start emits no
    // finished signal and nothing would quit the loop.
    if (process.waitForStarted(10000))
        loop.exec();
    return process.readAllStandardOutput();
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QTemporaryDir dir;
    // Installed before the subtitle services are built, so code that asks for the instance later
    // finds the in-memory one.
    SecureStorage::setInstanceForTest(std::make_unique<MemorySecureStorage>());

    // Ranking.
    QList<OnlineSubtitle> many;
    // The moduli give a fixed mix: 334 Turkish results, 91 hash matches, and 31 that are both
    // (multiples of 33). Result 33, for one, is Turkish, from kOpenSubtitlesId, with a hash match
    // and 231 downloads.
    for (int i = 0; i < 1000; ++i) {
        OnlineSubtitle r;
        r.provider = i % 2 ? kOpenSubtitlesId : kSubSourceId;
        r.id = QString::number(i);
        r.language = i % 3 ? QStringLiteral("en") : QStringLiteral("tr");
        r.release = QStringLiteral("Some.Movie.Title.2019.1080p.BluRay.x264-GRP%1").arg(i);
        r.downloads = i * 7;
        r.hashMatch = i % 11 == 0;
        many.append(r);
    }
    SubtitleQuery query;
    query.title = QStringLiteral("Some Movie Title");
    query.year = 2019;
    query.languages = {QStringLiteral("tr"), QStringLiteral("en")};
    query.fileName = QStringLiteral("Some Movie Title 2019 1080p BluRay x264 GRP Extended Cut.mkv");
    // Collects sizes from the timed calls, and the return value of main reads it, so the compiler
    // can't drop the work as unused.
    qsizetype sink = 0;
    const double rank = bestMs(20, [&] { sink += SubtitleServices::rank(query, many).size(); });
    std::printf("rank 1000 results, 10-word file name: %.3f ms (target <= 2)\n", rank);

    // A cached pick: the hosts lead nowhere, so any request would show.
    SubtitleServices services(SubtitleServices::Hosts{QStringLiteral("127.0.0.1:1"), QStringLiteral("127.0.0.1:1")});
    services.setCacheDir(dir.filePath(QStringLiteral("online_subtitles")));
    // Stored under the same query object that autoFind gets below, so the lookup has an entry to
    // hit.
    services._writeCache(query, FetchedSubtitle{QStringLiteral("a.srt"), QByteArray(40000, 'x'), QStringLiteral("tr"),
                                                kOpenSubtitlesId});
    // Waits for the global pool to go idle, so a cache write handed to a pool thread is finished
    // before the first timed lookup.
    QThreadPool::globalInstance()->waitForDone();
    bool found = true;
    // The time counts only with "found" printed beside it: after one miss the && skips the lookup
    // in later runs.
    const double cached = bestMs(20, [&] { found = found && QCoro::waitFor(services.autoFind(query)).has_value(); });
    std::printf("cached autoFind: %.3f ms, %s (target <= 5, no request)\n", cached, found ? "found" : "NOT FOUND");

    // A 5 MB archive of 20 entries, made by python3, read by both.
    const QString zip = dir.filePath(QStringLiteral("big.zip"));
    // The script writes the archive, times five reads of it and prints "milliseconds bytes". The
    // fixed seed repeats the same text each run, at least 26 MB before compression. In the raw
    // literal \n reaches Python unexpanded, and the script quotes with single quotes because a
    // parenthesis followed by a double quote would end the literal.
    const QByteArray made = runProgram(QStringLiteral("python3"), {QStringLiteral("-c"), QStringLiteral(R"(
import os, random, sys, time, zipfile
random.seed(7)
words = [''.join(random.choice('abcdefghijklmnopqrstuvwxyz') for _ in range(random.randint(2, 9))) for _ in range(4000)]
with zipfile.ZipFile(sys.argv[1], 'w', zipfile.ZIP_DEFLATED) as z:
    for e in range(20):
        lines = []
        size = 0
        while size < 1_300_000:
            line = '%d\n00:00:01,000 --> 00:00:02,000\n%s\n\n' % (len(lines), ' '.join(random.choice(words) for _ in range(9)))
            lines.append(line); size += len(line)
        z.writestr('Episode.%02d.srt' % e, ''.join(lines))
best = 1e9
for _ in range(5):
    t = time.perf_counter()
    with zipfile.ZipFile(sys.argv[1]) as z:
        total = sum(len(z.read(n)) for n in z.namelist())
    best = min(best, time.perf_counter() - t)
print('%.3f %d' % (best * 1000, os.path.getsize(sys.argv[1])))
)"), zip});
    const QList<QByteArray> pythonFigures = made.trimmed().split(' ');
    QFile zipFile(zip);
    const QByteArray archive = zipFile.open(QIODevice::ReadOnly) ? zipFile.readAll() : QByteArray();
    // Starts from bytes already in memory, while each Python round also opens and reads the file.
    const double ours = bestMs(5, [&] { sink += unzipSubtitles(archive).size(); });
    const double python = pythonFigures.value(0).toDouble();
    std::printf("unzip %.1f MB of 20 entries: %.2f ms, python3 zipfile %.2f ms, ratio %.2f (target <= 1)\n",
                pythonFigures.value(1).toDouble() / 1e6, ours, python, python > 0 ? ours / python : 0.0);

    // The bomb: 1 MB inflating to 1 GiB.
    runProgram(QStringLiteral("python3"), {QStringLiteral(ZELVO_MAKEZIPS_SCRIPT), dir.path(), QStringLiteral("bomb")});
    QFile bombFile(dir.filePath(QStringLiteral("bomb.zip")));
    const QByteArray bomb = bombFile.open(QIODevice::ReadOnly) ? bombFile.readAll() : QByteArray();
    // VmHWM is the process's peak resident size and doesn't fall when memory is freed, so the
    // difference shows only growth beyond what earlier steps reached. That is also why the bomb is
    // read once: a second run would find the peak already raised.
    const qint64 before = test::procStatusKb("VmHWM:");
    QElapsedTimer clock;
    clock.start();
    const qsizetype kept = unzipSubtitles(bomb).size();
    const double bombMs = double(clock.nsecsElapsed()) / 1e6;
    const qint64 after = test::procStatusKb("VmHWM:");
    std::printf("bomb %.1f MB: %.1f ms, peak memory +%.1f MB, %lld entries kept (target <= 100 ms, <= 80 MB)\n",
                double(bomb.size()) / 1e6, bombMs, double(after - before) / 1024.0, qlonglong(kept));

    // The hash of a 200 MB file behind a URL beside curl's two ranges.
    const QByteArray video(200 * 1024 * 1024, '\x5a');
    HttpServer server;
    // Captures the buffer by reference, which holds because video is declared before the server
    // and so outlives it.
    server.setHandler([&video](const HttpRequest &, HttpResponder *responder) {
        HttpFileSender::serveBuffer(responder, video, "video/mp4");
    });
    server.listen();
    const QString url = QStringLiteral("http://127.0.0.1:%1/v.mp4").arg(server.port());
    const double hash = bestMs(5, [&] { sink += QCoro::waitFor(openSubtitlesHashOf(url)).value_or(QString()).size(); });
    // Both ends of an HTTP range are inclusive: for 209715200 bytes this is 209649664-209715199,
    // exactly the last 65536.
    const QString last = QStringLiteral("%1-%2").arg(video.size() - 65536).arg(video.size() - 1);
    // One curl process makes both requests, and its start-up is part of the time. The range and
    // output options are repeated after --next, which begins a fresh set of options.
    const double curl = bestMs(5, [&] {
        runProgram(QStringLiteral("curl"), {QStringLiteral("-s"), QStringLiteral("-r"), QStringLiteral("0-65535"),
                                            QStringLiteral("-o"), QStringLiteral("/dev/null"), url, QStringLiteral("--next"),
                                            QStringLiteral("-s"), QStringLiteral("-r"), last, QStringLiteral("-o"),
                                            QStringLiteral("/dev/null"), url});
    });
    std::printf("hash of a URL: %.2f ms, curl two ranges %.2f ms, ratio %.2f (target <= 2)\n", hash, curl,
                curl > 0 ? hash / curl : 0.0);
    // Missed targets show in the printed lines and don't change the exit status.
    return sink < 0 ? 1 : 0;
}
