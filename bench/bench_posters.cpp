// Folder posters: the matcher over a 50-item catalogue reply, a reply
// with a 100 KB title (capped, with the uncapped edit distance beside
// it), a 3,000-entry scan whose lookups are all remembered, and saving a
// store of 20,000 lookups beside QJsonDocument::toJson of the same content.
#include "core/privatefile.h"
#include "features/posters/mediaposters.h"
#include "features/posters/posternames.h"

#include "benchtime.h"

#include <QCborArray>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>

using namespace zelvo;

namespace {

// Builds a reply with one item per title. Braced initialisers run left to right, so img_url sees
// the year already incremented: the first item gets year 1990 % 40 + 1980 = 2010 and picture
// 1991.jpg. Years wrap after 2019, so the eleventh item has 1980.
QJsonObject replyOf(const QStringList &titles)
{
    QJsonArray data;
    int year = 1990;
    for (const QString &title : titles) {
        data.append(QJsonObject{
            {QStringLiteral("attributes"),
             QJsonObject{{QStringLiteral("title"), title},
                         {QStringLiteral("original_title"), title + QStringLiteral(" (Original)")},
                         {QStringLiteral("year"), year++ % 40 + 1980},
                         {QStringLiteral("img_url"), QStringLiteral("https://img.example/%1.jpg").arg(year)}}}});
    }
    return QJsonObject{{QStringLiteral("data"), data}};
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QTemporaryDir dir;
    // Cleared by a missed target or a failed save. It picks the last line printed, not the exit
    // status.
    bool ok = true;

    // The matcher over 50 items.
    QStringList titles;
    // Long titles that share words with the wanted one, with punctuation and numbers to normalise.
    // Item 10 reads "The Matrix Part 10: Revolutions & Reloaded Episode 2".
    for (int i = 0; i < 50; ++i)
        titles.append(QStringLiteral("The Matrix Part %1: Revolutions & Reloaded Episode %2").arg(i).arg(i % 9 + 1));
    // Built outside the timed call, so the figure covers matching alone. Item 33 carries the year
    // 2003 that the matcher is asked for.
    const QJsonObject fifty = replyOf(titles);
    qsizetype sink = 0;
    const double match = bestMs(50, [&] { sink += _bestPoster(fifty, QStringLiteral("The Matrix Reloaded"), 2003).has_value(); });
    std::printf("match 50 items: %.3f ms (target <= 1 ms)\n", match);
    ok = ok && match <= 1.0;

    // A 100 KB title.
    const QString huge = QStringLiteral("The Matrix ") + QString(100 * 1024, QLatin1Char('x'));
    const QJsonObject big = replyOf({huge});
    // No year is given here, so the title has to decide the match.
    const double capped = bestMs(20, [&] { sink += _bestPoster(big, QStringLiteral("The Matrix"), std::nullopt).has_value(); });
    // The direct calls below get normalised text on both sides and go straight to the edit
    // distance, without the matcher around them.
    const QString wanted = _norm(QStringLiteral("The Matrix"));
    const QString longForm = _norm(huge);
    // Ten characters against about 102,000 make roughly a million cells in a textbook edit
    // distance table.
    const double uncapped = bestMs(3, [&] { sink += _levenshtein(wanted, longForm); });
    const QString longName = _norm(QString(8 * 1024, QLatin1Char('y')));
    // An 8 KB name against the same title makes some 840 million cells, hence a single run.
    const double uncappedLongName = bestMs(1, [&] { sink += _levenshtein(longName, longForm); });
    std::printf("100 KB title: %.3f ms capped (target <= 1 ms); uncapped edit distance %.3f ms against the name, "
                "%.0f ms against an 8 KB name\n",
                capped, uncapped, uncappedLongName);
    // The two uncapped figures are printed for comparison and don't count towards the result.
    ok = ok && capped <= 1.0;

    // A scan of 3,000 remembered titles: no request may go out (the host
    // is a closed port, where one would fail and show in the count).
    {
        QCborMap lookups;
        QList<PosterEntry> entries;
        for (int i = 0; i < 3000; ++i) {
            const QString name = QStringLiteral("Film n%1").arg(i);
            // The key has to equal the one the scan derives from the entry: kind, lower-case
            // title, then the year, empty here. "Film n7.mkv" needs "movie|film n7|". A key that
            // differed would send a request to the closed port, and the stored count would fall
            // short of 3000.
            lookups.insert(QStringLiteral("movie|film n%1|").arg(i),
                           QCborMap{{QStringLiteral("p"),
                                     QCborArray{QStringLiteral("https://img.example/%1.jpg").arg(i), name, 2000}},
                                    {QStringLiteral("t"), 1}});
            entries.append(PosterEntry{QStringLiteral("/films/") + name + QStringLiteral(".mkv"), name + QStringLiteral(".mkv"),
                                       false, true});
        }
        // The folder's own title needs an entry too. Its null stands for a lookup that found no
        // poster, which is remembered like a hit.
        lookups.insert(QStringLiteral("movie|films|"),
                       QCborMap{{QStringLiteral("p"), QCborValue(QCborValue::Null)}, {QStringLiteral("t"), 1}});
        const QString path = dir.filePath(QStringLiteral("scan.json"));
        QFile file(path);
        file.open(QIODevice::WriteOnly);
        file.write(QJsonDocument(QCborMap{{QStringLiteral("q"), lookups}}.toJsonObject()).toJson(QJsonDocument::Compact));
        // Closed before the store reads it, so no buffered bytes are missing.
        file.close();
        MediaPosters posters;
        posters.setPath(path);
        // A fixed clock makes the entries, stamped 1, one unit old whatever day the bench runs.
        posters.clock = [] { return qint64(2); };
        posters.searchOptions = PosterSearchOptions{QStringLiteral("k"), nullptr, QStringLiteral("127.0.0.1:9")};
        // Loading here keeps reading and parsing the file out of the scan's time.
        posters.posterOf(QStringLiteral("c"), QStringLiteral("/")); // reads the file
        // The captured entries live in the closure, not in the coroutine's frame, so the closure
        // must outlive the tasks it starts. Here it is a local that stays until waitFor returns.
        MediaPosters::Lister list = [entries](QString) -> QCoro::Task<QList<PosterEntry>> {
            co_return QList<PosterEntry>(entries);
        };
        QElapsedTimer clock;
        clock.start();
        const int stored = QCoro::waitFor(posters.scanFolder(QStringLiteral("c"), QStringLiteral("/films"),
                                                             QStringLiteral("Films"), PosterKind::movie, list))
                               .stored;
        const double scan = double(clock.nsecsElapsed()) / 1e6;
        std::printf("scan of 3000 remembered entries: %.1f ms, %d posters (target <= 200 ms, 3000)\n", scan, stored);
        // The count must be exact: a fast scan that lost or missed entries doesn't pass.
        ok = ok && scan <= 200 && stored == 3000;
    }

    // Saving 20,000 lookups.
    {
        QCborMap lookups;
        QJsonObject same;
        for (int i = 0; i < 20000; ++i) {
            // Years run from 1950 to 2019 and then repeat, while the index keeps each key
            // distinct: i = 71 gives "movie|some film title number 71|1951".
            const QString key = QStringLiteral("movie|some film title number %1|%2").arg(i).arg(1950 + i % 70);
            const QCborMap entry{{QStringLiteral("p"), QCborArray{QStringLiteral("https://img.example/p/%1.jpg").arg(i),
                                                                  QStringLiteral("Some Film Title Number %1").arg(i), 1950 + i % 70}},
                                 {QStringLiteral("t"), qint64(1700000000000) + i}};
            lookups.insert(key, entry);
        }
        const QString path = dir.filePath(QStringLiteral("save.json"));
        QFile file(path);
        file.open(QIODevice::WriteOnly);
        // The same document is written to disk for the store to load and later serialised by plain
        // toJson, so both sides save the same lookups.
        const QJsonObject document{{QStringLiteral("m"), QJsonObject()}, {QStringLiteral("p"), QJsonObject()},
                                   {QStringLiteral("q"), lookups.toJsonObject()}};
        file.write(QJsonDocument(document).toJson(QJsonDocument::Compact));
        file.close();
        MediaPosters posters;
        posters.setPath(path);
        // Makes the store load the 20,000 lookups and gives it a change to save, both before the
        // clock starts.
        posters.setMark(QStringLiteral("c"), QStringLiteral("/x"), PosterKind::movie); // reads, then changes
        // Larger than a real time, so the first run replaces it.
        double uiThread = 1e300;
        double whole = 1e300;
        for (int run = 0; run < 5; ++run) {
            QElapsedTimer clock;
            clock.start();
            // A QCoro task starts running at once, so the call returns at its first suspension.
            // What has elapsed by then is the time the calling thread was held, which is the UI
            // thread in the application.
            QCoro::Task<bool> saving = posters.flush();
            uiThread = std::min(uiThread, double(clock.nsecsElapsed()) / 1e6);
            // Turns the event loop until the save ends. The clock isn't restarted, so the whole
            // time includes the part above.
            const bool written = QCoro::waitFor(std::move(saving));
            whole = std::min(whole, double(clock.nsecsElapsed()) / 1e6);
            ok = ok && written;
        }
        QByteArray text;
        const double toJson = bestMs(5, [&] { text = QJsonDocument(document).toJson(QJsonDocument::Compact); });
        // The comparison does the same kind of work in sequence on this thread: encode, then write
        // a private file through a named temporary.
        const double toJsonAndWrite = bestMs(5, [&] {
            text = QJsonDocument(document).toJson(QJsonDocument::Compact);
            writePrivateFile(dir.path(), QStringLiteral("plain.json"), text, PrivateFile::Temp::named);
        });
        std::printf("save of 20000 lookups: %.2f ms on the UI thread (target <= 30 ms); %.1f ms in all "
                    "(encode, write, fsync, rename) beside toJson %.1f ms (%.2fx) and toJson with the same write "
                    "%.1f ms (%.2fx; target <= 1.5x)\n",
                    uiThread, whole, toJson, whole / toJson, toJsonAndWrite, whole / toJsonAndWrite);
        // Two separate limits: the caller may be held 30 ms at most, and the whole save may take
        // 1.5 times the plain encode and write.
        ok = ok && uiThread <= 30 && whole <= 1.5 * toJsonAndWrite;
    }
    std::printf("%s\n", ok ? "posters: ok" : "posters: TARGET MISSED");
    return sink < 0 ? 2 : 0;
}
