// M3U conversion benchmark: wall time and peak memory of parsing a large
// playlist and converting it into the six list files and the index, beside
// the time of a bare line split of the same file (read in the same chunks,
// lines found, nothing decoded) as the reference of this run.
//
// The conversion runs in a fresh child process (this binary with --child),
// so that its peak RSS is its own.
#include "data/m3u/m3uconvert.h"
#include "data/m3u/m3ufile.h"
#include "support/procstatus.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <malloc.h>
#include <unistd.h>
#include <vector>

namespace {

constexpr int kRuns = 3;

double seconds(std::chrono::steady_clock::time_point since)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

qint64 lineSplit(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return -1;
    QByteArray chunk(256 * 1024, Qt::Uninitialized);
    qint64 lines = 0;
    for (;;) {
        const qint64 got = file.read(chunk.data(), chunk.size());
        if (got <= 0)
            break;
        const char *p = chunk.constData();
        const char *const end = p + got;
        while ((p = static_cast<const char *>(std::memchr(p, '\n', size_t(end - p))))) {
            ++lines;
            ++p;
        }
    }
    return lines;
}

// The parse alone, without the conversion: what the reader costs by itself,
// its batches kept as the conversion keeps them.
int parseChild(const QString &path)
{
    const auto start = std::chrono::steady_clock::now();
    std::vector<zelvo::M3uBatch> batches;
    const zelvo::M3uStreamed read = zelvo::parseM3uFileBatches(
        path, {}, [&batches](zelvo::M3uBatch &&batch) { batches.push_back(std::move(batch)); });
    const double took = seconds(start);
    std::printf("%lld %.6f %lld\n", static_cast<long long>(read.entries), took,
                static_cast<long long>(zelvo::test::peakResidentKb()));
    return 0;
}

int child(const QString &path, const QString &outDir)
{
    const auto start = std::chrono::steady_clock::now();
    qint64 entries = 0;
    const zelvo::M3uIndex index = zelvo::convertM3uFile(path, outDir, [&entries](qint64 n) { entries = n; });
    const double took = seconds(start);
    // What the index handed back holds by itself, once the conversion's
    // own memory has gone back: the part of the peak no conversion can
    // avoid while the caller keeps the index.
    malloc_trim(0);
    std::printf("%lld %.6f %lld %lld %lld\n", static_cast<long long>(entries), took,
                static_cast<long long>(zelvo::test::peakResidentKb()),
                static_cast<long long>(index.live.size() + index.movie.size() + index.ep.size()),
                static_cast<long long>(zelvo::test::residentKb()));
    return 0;
}

// Writing the output alone: the same bytes as the run's files, copied into
// new files in the same folder in one go each, synced as the conversion
// syncs its files.
double writeReference(const QString &fromDir, const QString &toDir)
{
    QDir().mkpath(toDir);
    std::vector<QByteArray> contents;
    for (const QFileInfo &info : QDir(fromDir).entryInfoList(QDir::Files)) {
        QFile file(info.filePath());
        if (file.open(QIODevice::ReadOnly))
            contents.push_back(file.readAll());
    }
    const auto start = std::chrono::steady_clock::now();
    int n = 0;
    for (const QByteArray &bytes : contents) {
        QFile file(QDir(toDir).filePath(QStringLiteral("copy%1").arg(n++)));
        if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.flush())
            return -1;
        ::fsync(file.handle());
    }
    return seconds(start);
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() == 4 && args[1] == u"--child")
        return child(args[2], args[3]);
    if (args.size() == 3 && args[1] == u"--parse")
        return parseChild(args[2]);
    if (args.size() != 2) {
        std::fprintf(stderr, "usage: bench_m3u PLAYLIST\n");
        return 2;
    }
    const QString path = args[1];
    const double megabytes = double(QFileInfo(path).size()) / (1024.0 * 1024.0);

    double splitBest = 1e9;
    qint64 lines = 0;
    for (int run = 0; run < kRuns; ++run) {
        const auto start = std::chrono::steady_clock::now();
        lines = lineSplit(path);
        splitBest = std::min(splitBest, seconds(start));
    }

    QTemporaryDir out(QFileInfo(path).absolutePath() + QStringLiteral("/m3u-out-XXXXXX"));
    double best = 1e9;
    qint64 entries = 0;
    qint64 peakKb = 0;
    qint64 heldKb = 0;
    for (int run = 0; run < kRuns; ++run) {
        QProcess proc;
        proc.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        proc.start(QCoreApplication::applicationFilePath(),
                   {QStringLiteral("--child"), path, out.filePath(QStringLiteral("run%1").arg(run))});
        if (!proc.waitForFinished(600000) || proc.exitCode() != 0) {
            std::fprintf(stderr, "conversion run failed\n");
            return 1;
        }
        const QList<QByteArray> fields = proc.readAllStandardOutput().trimmed().split(' ');
        entries = fields.value(0).toLongLong();
        const double took = fields.value(1).toDouble();
        best = std::min(best, took);
        peakKb = std::max(peakKb, fields.value(2).toLongLong());
        heldKb = std::max(heldKb, fields.value(4).toLongLong());
        std::printf("run %d: %.3f s, %lld entries, peak %lld MB\n", run + 1, took,
                    static_cast<long long>(entries), static_cast<long long>(fields.value(2).toLongLong() / 1024));
    }
    qint64 written = 0;
    for (const QFileInfo &file : QDir(out.filePath(QStringLiteral("run0"))).entryInfoList(QDir::Files))
        written += file.size();
    double writeBest = 1e9;
    for (int run = 0; run < kRuns; ++run) {
        writeBest = std::min(writeBest, writeReference(out.filePath(QStringLiteral("run0")),
                                                      out.filePath(QStringLiteral("copy%1").arg(run))));
    }

    // The parse alone, in its own process as well.
    double parseTook = 0;
    qint64 parseKb = 0;
    {
        QProcess proc;
        proc.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        proc.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--parse"), path});
        if (!proc.waitForFinished(600000) || proc.exitCode() != 0) {
            std::fprintf(stderr, "parse run failed\n");
            return 1;
        }
        const QList<QByteArray> fields = proc.readAllStandardOutput().trimmed().split(' ');
        parseTook = fields.value(1).toDouble();
        parseKb = fields.value(2).toLongLong();
    }

    std::printf("playlist: %.1f MB, %lld lines, %lld entries; output %.1f MB\n", megabytes,
                static_cast<long long>(lines), static_cast<long long>(entries), double(written) / (1024.0 * 1024.0));
    std::printf("line split:  %.3f s\n", splitBest);
    std::printf("writing the output alone: %.3f s; target for the conversion (3 x the line split + that): %.3f s\n",
                writeBest, 3 * splitBest + writeBest);
    std::printf("parse alone: %.3f s  (%.0f entries/s, %.1fx the line split), peak %lld MB\n", parseTook,
                double(entries) / parseTook, parseTook / splitBest, static_cast<long long>(parseKb / 1024));
    std::printf("conversion:  %.3f s  (%.0f entries/s, %.1fx the line split), peak %lld MB\n", best,
                double(entries) / best, best / splitBest, static_cast<long long>(peakKb / 1024));
    std::printf("held afterwards (the index handed back): %lld MB resident\n",
                static_cast<long long>(heldKb / 1024));
    return 0;
}
