// Home's search typed as a person types it, in the desktop program's root
// view under Xvfb, on an account of 200,000 movies in 2,000 categories and
// 30,000 channels served by the loopback provider: "amber night" a key at a
// time, each key waited for until the Movies row's title shows its count
// and a frame with it has been swapped. Printed per key: the time from the
// key to that frame, less the search field's pause before it hands the
// text on (its debounceMs); and how late a 5 ms timer ran on the main loop
// while the word was typed. Targets: 50 ms per key, 16 ms late at most.
// Before the typing, as many frames are asked for with nothing changed:
// what a frame alone costs on this machine (under Xvfb, software drawing).
//
// usage: bench_homesearch (under tests/support/with-services)
#include "app/entry.h"
#include "app/startup.h"
#include "benchaccount.h"
#include "core/textfold.h"
#include "data/profile.h"
#include "data/profilestore.h"
#include "state/appstate.h"
#include "support/fakeprovider.h"
#include "ui/browse/browsestate.h"
#include "ui/settings/analyticsconsent.h"
#include "ui/viewtestkit.h"

#include <QCoroTask>
#include <QDir>
#include <QDirIterator>
#include <QEventLoop>
#include <QFile>
#include <QGuiApplication>
#include <QQmlApplicationEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <atomic>
#include <chrono>
#include <functional>
#include <cstdio>

using namespace zelvo;
using zelvo::test::FakeProvider;

namespace {

constexpr int kMovies = 200'000;
constexpr int kCategories = 2'000;
constexpr int kChannels = 30'000;

const char *const kWords[] = {"amber", "night", "river", "storm", "golden", "shadow", "city",  "empire",
                              "winter", "dark",  "last",  "lost",  "secret", "blue",   "house", "journey",
                              "mama",   "kara",  "deniz", "ayşe",  "çiçek",  "gölge",  "yıldız", "şehir"};
constexpr int kWordCount = int(sizeof(kWords) / sizeof(kWords[0]));

using Clock = std::chrono::steady_clock;

double msBetween(Clock::time_point from, Clock::time_point to)
{
    return std::chrono::duration<double, std::milli>(to - from).count();
}

// Waits on the event loop itself. QTest's waits sleep the thread up to 10 ms
// at a time between their checks: the probe would count those sleeps as the
// program's, and a frame ready meanwhile would wait for them.
bool spinUntil(const std::function<bool()> &done, int timeoutMs)
{
    if (done())
        return true;
    QEventLoop loop;
    QTimer check;
    check.setTimerType(Qt::PreciseTimer);
    QObject::connect(&check, &QTimer::timeout, &loop, [&] {
        if (done())
            loop.quit();
    });
    QTimer limit;
    limit.setSingleShot(true);
    QObject::connect(&limit, &QTimer::timeout, &loop, &QEventLoop::quit);
    check.start(1);
    limit.start(timeoutMs);
    loop.exec();
    return done();
}

void spin(int ms)
{
    const Clock::time_point until = Clock::now() + std::chrono::milliseconds(ms);
    spinUntil([until] { return Clock::now() >= until; }, ms + 1000);
}

bool writeFile(const QString &path, const QByteArray &bytes)
{
    QFile out(path);
    return out.open(QIODevice::WriteOnly) && out.write(bytes) == bytes.size();
}

// The fixture provider's folder with its movie, category and channel
// lists replaced by large generated ones.
bool makeProvider(const QString &into)
{
    const QDir from(QStringLiteral(ZELVO_BENCH_FIXTURES));
    QDirIterator files(from.path(), QDir::Files, QDirIterator::Subdirectories);
    while (files.hasNext()) {
        const QString source = files.next();
        const QString target = into + QLatin1Char('/') + from.relativeFilePath(source);
        QDir().mkpath(QFileInfo(target).path());
        if (!QFile::copy(source, target))
            return false;
    }
    QRandomGenerator random(48);
    QByteArray categories = "[";
    for (int c = 0; c < kCategories; ++c)
        categories += (c ? "," : "") + QByteArray(R"({"category_id":")") + QByteArray::number(100 + c)
                      + R"(","category_name":"Genre )" + QByteArray::number(c) + R"(","parent_id":0})";
    categories += "]";
    QByteArray movies = "[";
    movies.reserve(kMovies * 160);
    for (int i = 0; i < kMovies; ++i) {
        QByteArray name;
        const int words = 1 + int(random.bounded(3));
        for (int w = 0; w < words; ++w)
            name += (w ? " " : "") + QByteArray(kWords[random.bounded(kWordCount)]);
        name[0] = char(QChar::toUpper(uchar(name[0])));
        name += " " + QByteArray::number(1950 + random.bounded(75));
        movies += (i ? "," : "") + QByteArray(R"({"num":)") + QByteArray::number(i + 1) + R"(,"name":")" + name
                  + R"(","stream_type":"movie","stream_id":)" + QByteArray::number(100'000 + i)
                  + R"(,"rating":")" + QByteArray::number(random.bounded(100) / 10.0) + R"(","added":")"
                  + QByteArray::number(1'600'000'000 + random.bounded(100'000'000)) + R"(","category_id":")"
                  + QByteArray::number(100 + random.bounded(kCategories)) + R"(","container_extension":"mp4"})";
    }
    movies += "]";
    QByteArray channels = "[";
    for (int i = 0; i < kChannels; ++i)
        channels += (i ? "," : "") + QByteArray(R"({"num":)") + QByteArray::number(i + 1)
                    + R"(,"name":"Channel )" + QByteArray::number(i) + R"(","stream_type":"live","stream_id":)"
                    + QByteArray::number(500'000 + i) + R"(,"category_id":"1"})";
    channels += "]";
    return writeFile(into + QStringLiteral("/get_vod_categories.json"), categories)
           && writeFile(into + QStringLiteral("/get_vod_streams.json"), movies)
           && writeFile(into + QStringLiteral("/get_live_streams.json"), channels);
}

} // namespace

int main(int argc, char **argv)
{
    QTemporaryDir home;
    qputenv("XDG_DATA_HOME", home.filePath(QStringLiteral("data")).toLocal8Bit());
    qputenv("XDG_CONFIG_HOME", home.filePath(QStringLiteral("config")).toLocal8Bit());
    QGuiApplication app(argc, argv);
    std::setvbuf(stdout, nullptr, _IOLBF, 0);

    QTemporaryDir data;
    if (!makeProvider(data.path())) {
        std::fprintf(stderr, "bench_homesearch: cannot write the provider's lists\n");
        return 1;
    }
    FakeProvider provider(data.path());
    if (!provider.listen()) {
        std::fprintf(stderr, "bench_homesearch: the loopback provider cannot listen\n");
        return 1;
    }
    AppState &state = openBenchAccount(provider);
    const CatalogPtr catalog = state.catalog();
    if (!catalog || catalog->movies.size() < kMovies) {
        std::fprintf(stderr, "bench_homesearch: the provider's movies did not arrive\n");
        return 1;
    }
    std::printf("catalogue: %lld movies, %lld channels, %lld series\n", qint64(catalog->movies.size()),
                qint64(catalog->channels.size()), qint64(catalog->series.size()));

    int status = 0;
    {
        // As for a user who answered the statistics question before.
        AnalyticsConsentGateState::setAskForTest(UsageAnalyticsAsk::none);
        QQmlApplicationEngine engine;
        QQuickWindow *window = loadRootView(engine, EntryKind::Desktop);
        if (!window)
            return 1;
        window->resize(1280, 800);
        window->requestActivate();
        auto item = [window](const QString &name) { return test::findItem(window->contentItem(), name); };
        QQuickItem *field = nullptr;
        if (!QTest::qWaitForWindowActive(window)
            || !QTest::qWaitFor([&] { return (field = item(QStringLiteral("homeSearchField"))) && field->isVisible(); },
                                10000)) {
            std::fprintf(stderr, "bench_homesearch: Home's search field did not show (%s, active %d)\n",
                         field ? "hidden" : "missing", int(window->isActive()));
            return 1;
        }
        const int debounce = field->property("debounceMs").toInt();
        QTest::qWait(500);
        field->forceActiveFocus();
        QTest::qWait(100);

        // Frames are swapped on the render thread: the time of the latest.
        std::atomic<qint64> lastSwap{0};
        QObject::connect(window, &QQuickWindow::frameSwapped, window,
                         [&lastSwap] { lastSwap = Clock::now().time_since_epoch().count(); },
                         Qt::DirectConnection);

        QTimer probe;
        probe.setTimerType(Qt::PreciseTimer);
        probe.setInterval(5);
        Clock::time_point last = Clock::now();
        double late = 0;
        QObject::connect(&probe, &QTimer::timeout, [&] {
            const Clock::time_point now = Clock::now();
            late = std::max(late, msBetween(last, now) - 5.0);
            last = now;
        });

        auto movieTitle = [&] {
            QQuickItem *title = test::findItem(item(QStringLiteral("homeRow:homeSearch.movie")),
                                               QStringLiteral("homeRowTitle"));
            return title && title->isVisible() ? title->property("text").toString() : QString();
        };
        // Each text's title, counted before the typing starts.
        const QString word = QStringLiteral("amber night");
        const ItemList movies = catalog->items(Section::movies);
        QStringList titles;
        for (qsizetype typed = 1; typed <= word.size(); ++typed) {
            const QString query = BrowseState::normalizeQuery(word.left(typed));
            qint64 hits = 0;
            for (const ItemPtr &item : movies)
                hits += item->searchName.contains(query) ? 1 : 0;
            titles.append(QStringLiteral("Movies (%1)").arg(hits));
        }
        // The same number of frames without a search, for the window's own
        // cost on this machine: each a full drawing of the scene.
        probe.start();
        last = Clock::now();
        double frameWorst = 0;
        for (int frame = 0; frame < 11; ++frame) {
            const qint64 before = lastSwap.load();
            const Clock::time_point asked = Clock::now();
            window->requestUpdate();
            spinUntil([&] { return lastSwap.load() != before; }, 5000);
            frameWorst = std::max(frameWorst, msBetween(asked, Clock::time_point{Clock::duration(lastSwap.load())}));
            spin(150);
        }
        probe.stop();
        std::printf("without typing: a frame took at most %.1f ms from its request, the probe ran at most %.1f ms "
                    "late\n",
                    frameWorst, late);
        late = 0;

        double worst = 0;
        QString shownQuery;
        probe.start();
        last = Clock::now();
        for (qsizetype typed = 1; typed <= word.size(); ++typed) {
            const QString query = BrowseState::normalizeQuery(word.left(typed));
            const QString &expected = titles.at(typed - 1);
            const Clock::time_point key = Clock::now();
            QTest::keyClick(window, word.at(typed - 1).toLatin1());
            if (query == shownQuery) {
                std::printf("  \"%s\": the same search text, nothing to do\n", qPrintable(word.left(typed)));
                spin(debounce + 30);
                continue;
            }
            QObject *home = item(QStringLiteral("homeScreen"))->property("homeController").value<QObject *>();
            auto applied = [&] { return home->property("query").toString() == query && movieTitle() == expected; };
            if (!spinUntil(applied, 5000)) {
                std::fprintf(stderr, "bench_homesearch: \"%s\" never showed %s (shows \"%s\")\n",
                             qPrintable(query), qPrintable(expected), qPrintable(movieTitle()));
                status = 1;
                break;
            }
            const qint64 ready = Clock::now().time_since_epoch().count();
            window->requestUpdate();
            spinUntil([&] { return lastSwap.load() >= ready; }, 5000);
            const Clock::time_point shown{Clock::duration(lastSwap.load())};
            const double ms = msBetween(key, shown) - debounce;
            worst = std::max(worst, ms);
            shownQuery = query;
            std::printf("  \"%s\":%*s%6.1f ms after the pause to the frame with \"%s\"\n",
                        qPrintable(word.left(typed)), int(12 - typed), "", ms, qPrintable(expected));
            spin(40);
        }
        probe.stop();
        std::printf("key to frame, worst: %.1f ms after the field's %d ms pause (target 50 ms)\n", worst, debounce);
        std::printf("the 5 ms probe ran at most %.1f ms late while the word was typed (target 16 ms)\n", late);
    }
    StartUp::resetForTest();
    return status;
}
