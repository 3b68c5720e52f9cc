// The series page's episode loading on a series of 40 seasons of 50
// episodes (keys and entries in shuffled order): the answer's JSON decoded
// and its episodes read, sorted and grouped, beside a plain pass over the
// same decoded answer (every entry's id read, nothing sorted) as this
// run's reference. Median of 31 runs each.
#include "ui/titles/seriesepisodes.h"

#include <QCoreApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRandomGenerator>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <vector>

namespace {

// The grid gives 40 × 50 = 2000 entries. An episode id is s * 1000 + e, so ids stay distinct only
// while kEpisodes is below 1000.
constexpr int kSeasons = 40;
constexpr int kEpisodes = 50;
// An odd number of runs leaves one middle sample, so the median needs no averaging of two.
constexpr int kRuns = 31;

QByteArray answer()
{
    // The fixed seed repeats the same shuffles from run to run, so timings taken on different days
    // read the same entry order.
    QRandomGenerator random(29);
    QJsonObject seasons;
    for (int s = 1; s <= kSeasons; ++s) {
        std::vector<int> order(kEpisodes);
        for (int e = 0; e < kEpisodes; ++e)
            order[size_t(e)] = e + 1;
        std::shuffle(order.begin(), order.end(), random);
        QJsonArray list;
        for (int e : order) {
            // Season 3, episode 7 becomes "3007".
            const QString id = QString::number(s * 1000 + e);
            list.append(QJsonObject{
                {QStringLiteral("id"), id},
                {QStringLiteral("episode_num"), e},
                {QStringLiteral("title"), QStringLiteral("Series - S%1E%2 - Episode title").arg(s).arg(e)},
                {QStringLiteral("container_extension"), QStringLiteral("mkv")},
                {QStringLiteral("season"), s},
                {QStringLiteral("info"), QJsonObject{
                    {QStringLiteral("duration_secs"), 2700},
                    {QStringLiteral("plot"), QStringLiteral("What happens in this episode, in a sentence or two.")},
                    {QStringLiteral("movie_image"), QStringLiteral("http://img.example/%1.jpg").arg(id)}}}});
        }
        // QJsonObject keeps its keys sorted as text, so "10" to "19" come before "2". Season order
        // in the answer is therefore not numeric, whatever order they are inserted in here.
        seasons.insert(QString::number(s), list);
    }
    return QJsonDocument(QJsonObject{{QStringLiteral("info"), QJsonObject{{QStringLiteral("name"), QStringLiteral("Series")}}},
                                     {QStringLiteral("episodes"), seasons}})
        .toJson(QJsonDocument::Compact);
}

// Each run overwrites result, so the caller sees the last run's count. Having the work return a
// number that is kept also gives it a use beyond being timed.
double medianMs(const std::function<qint64()> &run, qint64 &result)
{
    std::vector<double> times;
    for (int i = 0; i < kRuns; ++i) {
        const auto start = std::chrono::steady_clock::now();
        result = run();
        // The second clock reading is taken before push_back stores it, so growth of the vector is
        // not timed.
        times.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
    }
    std::sort(times.begin(), times.end());
    // With 31 sorted samples this is index 15, with 15 samples on either side; a few slow outliers
    // do not move it.
    return times[times.size() / 2];
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QByteArray bytes = answer();
    // Decoded once outside the timed runs, so the plain pass and the read below are measured
    // without any parsing.
    const QJsonObject decoded = QJsonDocument::fromJson(bytes).object();

    qint64 plain = 0, read = 0, decodedRead = 0, decodeOnly = 0;
    // Counts the entries with a non-empty id, which comes to 2000 for this answer. It is the
    // divisor of the ratio printed below.
    const double plainMs = medianMs([&] {
        qint64 n = 0;
        const QJsonObject seasons = decoded.value(QStringLiteral("episodes")).toObject();
        for (auto it = seasons.begin(); it != seasons.end(); ++it) {
            for (const QJsonValue &entry : it.value().toArray())
                n += entry.toObject().value(QStringLiteral("id")).toString().size() > 0 ? 1 : 0;
        }
        return n;
    }, plain);
    const double readMs = medianMs([&] { return qint64(zelvo::SeriesEpisodes::read(decoded).episodes.size()); }, read);
    // Only the two top-level keys are counted, so the time is that of parsing and not of walking
    // the episodes.
    const double decodeMs = medianMs([&] { return qint64(QJsonDocument::fromJson(bytes).object().size()); }, decodeOnly);
    // Starts from the bytes on every run, so it covers parsing and reading together; the 20 ms
    // target applies to this figure alone.
    const double bothMs = medianMs([&] {
        return qint64(zelvo::SeriesEpisodes::read(QJsonDocument::fromJson(bytes).object()).seasons.size());
    }, decodedRead);

    std::printf("series of %d seasons x %d episodes, %lld bytes of JSON\n", kSeasons, kEpisodes,
                static_cast<long long>(bytes.size()));
    std::printf("plain pass over the answer   %8.3f ms  (%lld ids)\n", plainMs, static_cast<long long>(plain));
    std::printf("episode load (read, sort)    %8.3f ms  (%lld episodes)  %.1fx the plain pass\n", readMs,
                static_cast<long long>(read), readMs / plainMs);
    std::printf("JSON decode alone            %8.3f ms\n", decodeMs);
    // The verdict is only printed: the exit status is 0 whether the target is met or missed.
    std::printf("decode + episode load        %8.3f ms  (%lld seasons)  target <= 20 ms: %s\n", bothMs,
                static_cast<long long>(decodedRead), bothMs <= 20 ? "met" : "MISSED");
    return 0;
}
