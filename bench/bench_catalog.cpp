// Catalogue build benchmark: wall time and peak memory of buildCatalogFromDir
// on a large account folder, beside the cost of merely parsing the same six
// files with simdjson (the build's own JSON reader: its DOM and its On-Demand
// walk) and with QJsonDocument.
//
// Beside them, the start's own path with unchanged lists: the catalogue
// read from the folder's snapshot (which the first load writes there).
//
// Every run happens in a fresh child process (this binary with --child), so
// that each figure's peak RSS is its own and no run inherits a warm heap.
#include "data/catalog/catalogbuild.h"
#include "data/catalog/catalogsnapshot.h"
#include "support/procstatus.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QThreadPool>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <simdjson.h>

namespace {

// An odd count keeps the median simple: measure() takes the element at index 5 / 2 = 2 of the
// sorted runs, the third of five. An even count would make that index the upper of the two middle
// values.
constexpr int kRuns = 5;
// The parser modes and the check at the start of main() walk this one list, so the byte total that
// main() reports covers the same texts that the parsers read.
const char *const kFiles[] = {"get_live_categories.json", "get_vod_categories.json",
                              "get_series_categories.json", "get_live_streams.json",
                              "get_vod_streams.json", "get_series.json"};

QString filePath(const QString &dir, const char *name)
{
    return dir + QLatin1Char('/') + QLatin1String(name);
}

// A built catalogue outlives the clock: the program keeps it, and freeing
// it (timed on its own) is not part of the wait for it.
zelvo::CatalogPtr kept;

// The work of one child; returns a count that shows it did the whole job.
qint64 buildOnce(const QString &dir)
{
    // Assigning to the global, not to a local, keeps the destructor out of the measured time;
    // runChild() drops the catalogue later under a second clock.
    kept = zelvo::buildCatalogFromDir(dir, true, false);
    return kept->channels.size() + kept->movies.size() + kept->series.size();
}

// -1 when the folder's snapshot was not used: the figure would be a build's.
qint64 snapshotOnce(const QString &dir)
{
    // The loader reports through this flag which way it took. Without the check a silent fallback
    // to a full build would be printed as a snapshot time.
    bool fromSnapshot = false;
    kept = zelvo::loadCatalogFromDir(dir, true, false, &fromSnapshot);
    if (!fromSnapshot) {
        std::fprintf(stderr, "bench_catalog: the snapshot was not used\n");
        return -1;
    }
    return kept->channels.size() + kept->movies.size() + kept->series.size();
}

qint64 simdjsonOnce(const QString &dir)
{
    // One parser serves all six files, so its buffers can be reused from file to file. A DOM
    // element points into the parser and is valid only until the next parse, which is why the size
    // is taken before the loop goes on.
    simdjson::dom::parser parser;
    qint64 entries = 0;
    for (const char *name : kFiles) {
        simdjson::padded_string text;
        // The get() calls of simdjson return an error code, and zero means success. A true
        // condition here therefore means that the load failed.
        if (simdjson::padded_string::load(filePath(dir, name).toStdString()).get(text))
            continue; // a missing file, as the build reads it
        simdjson::dom::element root;
        if (parser.parse(text).get(root)) {
            std::fprintf(stderr, "simdjson cannot parse %s\n", name);
            return -1;
        }
        simdjson::dom::array array;
        simdjson::dom::object object;
        // The negation reads as "no error", so the root is tried as an array first and as an
        // object second. An array of 3 entries adds 3, an object with 3 keys adds 3, and a bare
        // scalar adds nothing.
        if (!root.get_array().get(array))
            entries += qint64(array.size());
        else if (!root.get_object().get(object))
            entries += qint64(object.size());
    }
    return entries;
}

// simdjson's On-Demand walk over every value of the same files: strings
// unescaped, numbers read, nested arrays and objects passed over.
qint64 ondemandOnce(const QString &dir)
{
    simdjson::ondemand::parser parser;
    qint64 entries = 0;
    qint64 values = 0;
    // Consumes one field value and tells whether that worked. On-Demand decodes a value only when
    // it is asked for, so each type needs its own getter call here; without them the walk would
    // skip the work it is meant to time.
    auto read = [&](simdjson::ondemand::value value) -> bool {
        simdjson::ondemand::json_type type;
        // Asking for the type only looks at the start of the value and does not consume it, so the
        // getter below can still read it.
        if (value.type().get(type))
            return false;
        ++values;
        switch (type) {
        case simdjson::ondemand::json_type::string: {
            std::string_view text;
            return !value.get_string().get(text);
        }
        // Integers go through the double getter too, so one call covers every JSON number.
        case simdjson::ondemand::json_type::number: {
            double number;
            return !value.get_double().get(number);
        }
        case simdjson::ondemand::json_type::boolean: {
            bool flag;
            return !value.get_bool().get(flag);
        }
        case simdjson::ondemand::json_type::null:
            return value.is_null();
        // raw_json() moves past the whole nested array to its closing bracket without decoding the
        // elements. A nested array therefore counts as one value, however long it is.
        case simdjson::ondemand::json_type::array: {
            simdjson::ondemand::array array;
            std::string_view raw;
            return !value.get_array().get(array) && !array.raw_json().get(raw);
        }
        // Objects end up here and are passed over in the same way as arrays.
        default: {
            simdjson::ondemand::object object;
            std::string_view raw;
            return !value.get_object().get(object) && !object.raw_json().get(raw);
        }
        }
    };
    for (const char *name : kFiles) {
        simdjson::padded_string text;
        if (simdjson::padded_string::load(filePath(dir, name).toStdString()).get(text))
            continue;
        // The document refers to the text and to the parser's buffers, so the text has to outlive
        // it; both live for one turn of the loop, and the text, declared first, is destroyed last.
        // The parser can serve only one document at a time.
        simdjson::ondemand::document document;
        simdjson::ondemand::array items;
        // Stricter than the DOM run: the root has to be an array, and an object at the top ends
        // the run with -1 instead of being counted.
        if (parser.iterate(text).get(document) || document.get_array().get(items)) {
            std::fprintf(stderr, "On-Demand cannot read %s\n", name);
            return -1;
        }
        for (auto item : items) {
            simdjson::ondemand::object entry;
            if (item.get_object().get(entry)) {
                std::fprintf(stderr, "On-Demand cannot read %s\n", name);
                return -1;
            }
            ++entries;
            for (auto field : entry) {
                std::string_view key;
                simdjson::ondemand::value value;
                // The order matters, because On-Demand moves forward only: the key is unescaped
                // first, then the value is taken, then read() consumes it. The || operators keep
                // that order and stop at the first error.
                if (field.unescaped_key().get(key) || field.value().get(value) || !read(value)) {
                    std::fprintf(stderr, "On-Demand cannot read %s\n", name);
                    return -1;
                }
            }
        }
    }
    // Entries without a single field value, or no readable file at all, give -1, so a walk that
    // decoded nothing is reported as a failure and not as a very fast run.
    return values > 0 ? entries : -1;
}

// Times reading and parsing together, as the two simdjson runs do, and skips a file that cannot be
// opened just as they do.
qint64 qjsonOnce(const QString &dir)
{
    qint64 entries = 0;
    for (const char *name : kFiles) {
        QFile file(filePath(dir, name));
        if (!file.open(QIODevice::ReadOnly))
            continue;
        QJsonParseError error;
        const QJsonDocument doc = QJsonDocument::fromJson(file.readAll(), &error);
        if (error.error != QJsonParseError::NoError) {
            std::fprintf(stderr, "QJsonDocument cannot parse %s\n", name);
            return -1;
        }
        // A parse without error leaves either an array or an object at the root, so the two
        // branches cover both cases.
        entries += doc.isArray() ? doc.array().size() : doc.object().size();
    }
    return entries;
}

// Reference for the machine: first touch of fresh memory. Builds and parses
// of this size are dominated by it where page faults are expensive (VMs).
qint64 touchOnce()
{
    // 100 shifted left by 20 bits is 104857600 bytes, or 100 MiB, the amount named in the
    // fresh_memory_ms_per_100mb figure.
    constexpr size_t size = 100u << 20;
    char *block = static_cast<char *>(std::malloc(size));
    if (!block)
        return -1;
    // malloc of a block this large mostly reserves address space; writing to every byte makes the
    // system supply the pages, and that is the cost being timed.
    std::memset(block, 1, size);
    asm volatile("" : : "r"(block) : "memory"); // keeps the compiler from dropping the block
    // The value is the 1 written above, so a successful run returns a count that is not negative
    // and runChild() accepts it.
    const qint64 check = block[size - 1];
    std::free(block);
    return check;
}

// Runs one mode and prints a single result line on stdout, which measure() in the parent parses.
// Anything else goes to stderr, since an extra line on stdout would break the match. An unknown
// mode leaves count at -1 and so ends with exit code 1, like a failed run.
int runChild(const QString &mode, const QString &dir)
{
    // Taken before the work starts, so it shows what the process with Qt loaded needs by itself.
    const qint64 idleKb = zelvo::test::peakResidentKb();
    const auto start = std::chrono::steady_clock::now();
    qint64 count = -1;
    try {
        if (mode == QLatin1String("build"))
            count = buildOnce(dir);
        else if (mode == QLatin1String("snapshot"))
            count = snapshotOnce(dir);
        else if (mode == QLatin1String("simdjson"))
            count = simdjsonOnce(dir);
        else if (mode == QLatin1String("ondemand"))
            count = ondemandOnce(dir);
        else if (mode == QLatin1String("qjson"))
            count = qjsonOnce(dir);
        else if (mode == QLatin1String("touch"))
            count = touchOnce();
    } catch (const std::exception &e) {
        std::fprintf(stderr, "%s failed: %s\n", qPrintable(mode), e.what());
        return 1;
    }
    // The clock is read before the memory figure, so that the time taken to read the latter is not
    // counted.
    const double ms =
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    if (count < 0)
        return 1;
    const qint64 peakKb = zelvo::test::peakResidentKb();
    const auto freeing = std::chrono::steady_clock::now();
    // Only the build and snapshot modes fill this pointer. In the other modes it is null and the
    // freeing time is close to zero.
    kept.reset();
    const double freeMs =
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - freeing).count();
    // The field names, their order and the number formats have to agree with the regular
    // expression in measure(); change both together.
    std::printf("ms=%.3f hwm_kb=%lld idle_kb=%lld count=%lld free_ms=%.3f\n", ms, qlonglong(peakKb),
                qlonglong(idleKb), qlonglong(count), freeMs);
    return 0;
}

// Sums up the runs of one mode: the times are kept in run order with their medians, the two memory
// figures are the largest of all runs, and the count is that of the last run.
struct Figures {
    double medianMs = 0;
    QList<double> runsMs;
    QList<double> freeMs;
    double medianFreeMs = 0;
    qint64 peakKb = 0;
    qint64 idleKb = 0;
    qint64 count = 0;
};

// Starts kRuns children one after another, so that they do not compete with each other, and gives
// up at the first one that fails. On false the figures may be half filled and must not be used.
bool measure(const QString &mode, const QString &dir, Figures &figures)
{
    // Static, so the pattern is built once for all modes. The count group takes no minus sign,
    // which fits because a child with a negative count exits before it prints.
    static const QRegularExpression line(
        QStringLiteral("^ms=([0-9.]+) hwm_kb=(\\d+) idle_kb=(\\d+) count=(\\d+) free_ms=([0-9.]+)$"));
    for (int run = 0; run < kRuns; ++run) {
        QProcess child;
        // Error messages of the child pass straight to the terminal, while its stdout stays
        // captured for the match below.
        child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        child.start(QCoreApplication::applicationFilePath(),
                    {QStringLiteral("--child"), mode, dir});
        // Each run gets 600000 ms, ten minutes. A timeout, a crash and a nonzero exit code are all
        // treated alike, and the QProcess destructor kills a child that is still running.
        if (!child.waitForFinished(600000) || child.exitStatus() != QProcess::NormalExit
            || child.exitCode() != 0) {
            std::fprintf(stderr, "bench_catalog: the %s run failed\n", qPrintable(mode));
            return false;
        }
        const auto match = line.match(QString::fromUtf8(child.readAllStandardOutput()).trimmed());
        if (!match.hasMatch()) {
            std::fprintf(stderr, "bench_catalog: unexpected output of the %s run\n", qPrintable(mode));
            return false;
        }
        figures.runsMs.append(match.captured(1).toDouble());
        figures.peakKb = std::max(figures.peakKb, match.captured(2).toLongLong());
        figures.idleKb = std::max(figures.idleKb, match.captured(3).toLongLong());
        figures.count = match.captured(4).toLongLong();
        figures.freeMs.append(match.captured(5).toDouble());
    }
    // Sorting works on a copy, because runsMs is printed later in the order in which the runs took
    // place.
    QList<double> sorted = figures.runsMs;
    std::sort(sorted.begin(), sorted.end());
    figures.medianMs = sorted.at(sorted.size() / 2);
    sorted = figures.freeMs;
    std::sort(sorted.begin(), sorted.end());
    figures.medianFreeMs = sorted.at(sorted.size() / 2);
    return true;
}

// Rounds each time to whole milliseconds and joins them with commas: 12.4 and 13.6 become "12,14".
// An empty list gives an empty text.
QByteArray joinedRuns(const QList<double> &runs)
{
    QByteArray text;
    for (double ms : runs)
        text += (text.isEmpty() ? "" : ",") + QByteArray::number(ms, 'f', 0);
    return text;
}

// Divides by 1048576, so the printed figures are binary megabytes: 3145728 bytes give 3.0.
double mb(qint64 bytes) { return double(bytes) / (1024.0 * 1024.0); }

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments().mid(1);
    // Checked before the usage test, since a child is this same program with three arguments: the
    // flag, the mode and the folder.
    if (args.size() == 3 && args.at(0) == QLatin1String("--child"))
        return runChild(args.at(1), args.at(2));
    if (args.size() != 1) {
        std::fprintf(stderr, "usage: bench_catalog ACCOUNT_DIR\n");
        return 2;
    }
    const QString dir = args.at(0);

    qint64 fileBytes = 0;
    // All six files must exist here, because the parser modes skip a missing one without a word
    // and their times would then cover less work than the byte total suggests.
    for (const char *name : kFiles) {
        QFile file(filePath(dir, name));
        if (!file.open(QIODevice::ReadOnly)) {
            std::fprintf(stderr, "bench_catalog: missing %s in %s\n", name, qPrintable(dir));
            return 1;
        }
        fileBytes += file.readAll().size(); // also warms the page cache for every run
    }

    // The first load of the folder writes its snapshot (in the background).
    zelvo::loadCatalogFromDir(dir, true, false);
    // The background write has to be finished before the snapshot's size is read and before the
    // children start; otherwise the snapshot run could find no usable snapshot and fail.
    QThreadPool::globalInstance()->waitForDone();
    const qint64 snapshotBytes = QFileInfo(dir + QLatin1Char('/') + QLatin1String(zelvo::catalogSnapshotName)).size();

    Figures build, snapshot, simd, ondemand, qjson, touch;
    // The modes run strictly in turn, and || stops at the first failure, so no figures are printed
    // from an incomplete set.
    if (!measure(QStringLiteral("build"), dir, build) || !measure(QStringLiteral("snapshot"), dir, snapshot)
        || !measure(QStringLiteral("simdjson"), dir, simd) || !measure(QStringLiteral("ondemand"), dir, ondemand)
        || !measure(QStringLiteral("qjson"), dir, qjson) || !measure(QStringLiteral("touch"), dir, touch))
        return 1;

    // Peak memory of the whole build process, its idle share included, per byte of input: a peak
    // of 600 MB for 300 MB of files gives 2.00.
    const double peakOverFiles = double(build.peakKb) * 1024.0 / double(fileBytes);
    std::printf("files_mb=%.1f\n", mb(fileBytes));
    std::printf("catalog_items=%lld\n", qlonglong(build.count));
    std::printf("catalog_build_ms=%.0f\n", build.medianMs);
    std::printf("catalog_build_runs_ms=%s\n", joinedRuns(build.runsMs).constData());
    std::printf("catalog_free_ms=%.0f\n", build.medianFreeMs);
    std::printf("snapshot_load_ms=%.0f\n", snapshot.medianMs);
    std::printf("snapshot_load_runs_ms=%s\n", joinedRuns(snapshot.runsMs).constData());
    // Below 1 the snapshot is faster than a build; 0.25 means that it takes a quarter of the time.
    std::printf("snapshot_over_build=%.2f\n", snapshot.medianMs / build.medianMs);
    std::printf("snapshot_over_simdjson=%.2f\n", snapshot.medianMs / simd.medianMs);
    std::printf("snapshot_mb=%.1f\n", mb(snapshotBytes));
    std::printf("snapshot_peak_rss_mb=%.1f\n", mb(snapshot.peakKb * 1024));
    std::printf("simdjson_parse_ms=%.0f\n", simd.medianMs);
    std::printf("simdjson_ondemand_ms=%.0f\n", ondemand.medianMs);
    std::printf("simdjson_ondemand_peak_rss_mb=%.1f\n", mb(ondemand.peakKb * 1024));
    std::printf("qjson_parse_ms=%.0f\n", qjson.medianMs);
    std::printf("build_over_simdjson=%.2f\n", build.medianMs / simd.medianMs);
    std::printf("build_over_qjson=%.2f\n", build.medianMs / qjson.medianMs);
    std::printf("build_peak_rss_mb=%.1f\n", mb(build.peakKb * 1024));
    std::printf("simdjson_peak_rss_mb=%.1f\n", mb(simd.peakKb * 1024));
    std::printf("qjson_peak_rss_mb=%.1f\n", mb(qjson.peakKb * 1024));
    // Taken from the build children and measured before their work, so it can be set against the
    // peak figures above.
    std::printf("idle_rss_mb=%.1f\n", mb(build.idleKb * 1024));
    std::printf("peak_rss_over_files=%.2f\n", peakOverFiles);
    std::printf("fresh_memory_ms_per_100mb=%.0f\n", touch.medianMs);
    return 0;
}
