#pragma once

// Home's search typed a key at a time into the desktop root view, on a
// provider of 200,000 movies in 2,000 categories and 30,000 channels: the
// provider's folder, and the typing with each key timed to the first frame
// that shows its result. Shared by the window test and bench_homesearch.
#include "core/textfold.h"
#include "data/catalog/catalog.h"
#include "ui/browse/browsestate.h"
#include "ui/browse/homecontroller.h"
#include "ui/viewtestkit.h"

#include <QDir>
#include <QDirIterator>
#include <QEventLoop>
#include <QFile>
#include <QQuickItem>
#include <QQuickWindow>
#include <QRandomGenerator>
#include <QTest>
#include <QTimer>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <functional>
#include <optional>

namespace zelvo::test {

struct TypingCatalogue {
    static constexpr int movies = 200'000;
    static constexpr int categories = 2'000;
    static constexpr int channels = 30'000;
};

using TypingClock = std::chrono::steady_clock;

inline double msBetween(TypingClock::time_point from, TypingClock::time_point to)
{
    return std::chrono::duration<double, std::milli>(to - from).count();
}

// Waits on the event loop itself. QTest's waits sleep the thread up to 10 ms
// at a time between their checks: a lateness probe would count those sleeps
// as the program's, and a frame ready meanwhile would wait for them.
inline bool spinUntil(const std::function<bool()> &done, int timeoutMs)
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

inline void spinFor(int ms)
{
    const TypingClock::time_point until = TypingClock::now() + std::chrono::milliseconds(ms);
    spinUntil([until] { return TypingClock::now() >= until; }, ms + 1000);
}

// How late a 5 ms timer on this thread's loop runs at most while it lives.
class LateProbe {
public:
    LateProbe()
    {
        _timer.setTimerType(Qt::PreciseTimer);
        _timer.setInterval(5);
        QObject::connect(&_timer, &QTimer::timeout, [this] {
            const TypingClock::time_point now = TypingClock::now();
            _late = std::max(_late, msBetween(_last, now) - 5.0);
            _last = now;
        });
        _last = TypingClock::now();
        _timer.start();
    }
    double lateMs() const { return _late; }

private:
    QTimer _timer;
    TypingClock::time_point _last;
    double _late = 0;
};

// The fixture provider's folder (from) copied into `into` with its movie,
// category and channel lists replaced by large generated ones.
inline bool writeTypingProvider(const QString &from, const QString &into)
{
    static const char *const words[] = {"amber", "night", "river", "storm",  "golden", "shadow", "city",   "empire",
                                        "winter", "dark", "last",  "lost",   "secret", "blue",   "house",  "journey",
                                        "mama",  "kara",  "deniz", "ayşe",   "çiçek",  "gölge",  "yıldız", "şehir"};
    constexpr int wordCount = int(sizeof(words) / sizeof(words[0]));
    QDirIterator files(from, QDir::Files, QDirIterator::Subdirectories);
    while (files.hasNext()) {
        const QString source = files.next();
        const QString target = into + QLatin1Char('/') + QDir(from).relativeFilePath(source);
        QDir().mkpath(QFileInfo(target).path());
        if (!QFile::copy(source, target))
            return false;
    }
    auto write = [&into](const char *name, const QByteArray &bytes) {
        QFile out(into + QLatin1Char('/') + QLatin1String(name));
        return out.open(QIODevice::WriteOnly | QIODevice::Truncate) && out.write(bytes) == bytes.size();
    };
    QRandomGenerator random(48);
    QByteArray categories = "[";
    for (int c = 0; c < TypingCatalogue::categories; ++c)
        categories += (c ? "," : "") + QByteArray(R"({"category_id":")") + QByteArray::number(100 + c)
                      + R"(","category_name":"Genre )" + QByteArray::number(c) + R"(","parent_id":0})";
    categories += "]";
    QByteArray movies = "[";
    movies.reserve(TypingCatalogue::movies * 200);
    for (int i = 0; i < TypingCatalogue::movies; ++i) {
        QByteArray name;
        const int count = 1 + int(random.bounded(3));
        for (int w = 0; w < count; ++w)
            name += (w ? " " : "") + QByteArray(words[random.bounded(wordCount)]);
        name[0] = char(QChar::toUpper(uchar(name[0])));
        name += " " + QByteArray::number(1950 + random.bounded(75));
        movies += (i ? "," : "") + QByteArray(R"({"num":)") + QByteArray::number(i + 1) + R"(,"name":")" + name
                  + R"(","stream_type":"movie","stream_id":)" + QByteArray::number(100'000 + i) + R"(,"rating":")"
                  + QByteArray::number(random.bounded(100) / 10.0) + R"(","added":")"
                  + QByteArray::number(1'600'000'000 + random.bounded(100'000'000)) + R"(","category_id":")"
                  + QByteArray::number(100 + random.bounded(TypingCatalogue::categories))
                  + R"(","container_extension":"mp4"})";
    }
    movies += "]";
    QByteArray channels = "[";
    for (int i = 0; i < TypingCatalogue::channels; ++i)
        channels += (i ? "," : "") + QByteArray(R"({"num":)") + QByteArray::number(i + 1) + R"(,"name":"Channel )"
                    + QByteArray::number(i) + R"(","stream_type":"live","stream_id":)"
                    + QByteArray::number(500'000 + i) + R"(,"category_id":"1"})";
    channels += "]";
    return write("get_vod_categories.json", categories) && write("get_vod_streams.json", movies)
           && write("get_live_streams.json", channels);
}

// What typing a word into Home's search showed.
struct TypedWord {
    struct Key {
        QString typed;
        QString title; // the Movies row's title the key's frame shows
        double ms = 0; // key to that frame's swap, less the field's pause
        double appliedMs = 0; // key to that frame's sync, less the pause
        bool same = false; // the same search text as before: nothing to wait for
    };
    QList<Key> keys;
    double worstMs = 0;
    double lateMs = 0; // how late a 5 ms timer ran at most meanwhile
    QString failure;
};

// The frames of a window as they show a change: before each frame takes
// the items' state (at its sync, while the main thread waits) the main
// thread asks whether the change is there; the first frame for which it is
// shows it, and its swap time is noted on the render thread.
class FrameTimes {
public:
    explicit FrameTimes(QQuickWindow *window) : _window(window)
    {
        // afterAnimating comes on the main thread after the items were
        // polished, just before the sync.
        QObject::connect(window, &QQuickWindow::afterAnimating, &_context, [this] {
            if (_shows && !_marked && _shows()) {
                _markedAt = TypingClock::now();
                _marked = true;
            }
        }, Qt::DirectConnection);
        QObject::connect(window, &QQuickWindow::afterSynchronizing, &_context,
                         [this] { _syncedMarked = _marked.load(); }, Qt::DirectConnection);
        QObject::connect(window, &QQuickWindow::frameSwapped, &_context, [this] {
            if (_syncedMarked && _swapped.load() == 0)
                _swapped = TypingClock::now().time_since_epoch().count();
        }, Qt::DirectConnection);
    }
    ~FrameTimes() { QObject::disconnect(_window, nullptr, &_context, nullptr); }

    // Waits for the first frame for which shows() holds; when it was swapped
    // and (in markedAt) when it was found before its sync; none when no such
    // frame came within the limit. shows runs on the main thread.
    std::optional<TypingClock::time_point> frameShowing(std::function<bool()> shows, int timeoutMs = 5000,
                                                        TypingClock::time_point *markedAt = nullptr)
    {
        _marked = false;
        _syncedMarked = false;
        _swapped = 0;
        _shows = std::move(shows);
        // a frame in any case: the change may have come before the next one was asked for
        _window->requestUpdate();
        const bool came = spinUntil([&] { return _swapped.load() != 0; }, timeoutMs);
        _shows = nullptr;
        if (!came)
            return std::nullopt;
        if (markedAt)
            *markedAt = _markedAt;
        return TypingClock::time_point(TypingClock::duration(_swapped.load()));
    }

private:
    QQuickWindow *_window;
    QObject _context;
    std::function<bool()> _shows;
    TypingClock::time_point _markedAt;
    std::atomic<bool> _marked{false}, _syncedMarked{false};
    std::atomic<qint64> _swapped{0};
};

// What the window costs with nothing changed: `count` frames asked for
// 150 ms apart, the longest from its request to its swap, and how late the
// probe ran meanwhile.
struct StillFrames {
    double worstMs = 0;
    double lateMs = 0;
};

inline StillFrames stillFrames(QQuickWindow *window, int count)
{
    StillFrames out;
    FrameTimes frames(window);
    const LateProbe probe;
    for (int frame = 0; frame < count; ++frame) {
        const TypingClock::time_point asked = TypingClock::now();
        if (const auto shown = frames.frameShowing([] { return true; }))
            out.worstMs = std::max(out.worstMs, msBetween(asked, *shown));
        spinFor(150);
    }
    out.lateMs = probe.lateMs();
    return out;
}

// Types word into Home's search field (focused, in window) a key at a
// time; each key is waited for until a frame that shows the count of its
// text in catalog in the Movies row's title is swapped.
inline TypedWord typeIntoHomeSearch(QQuickWindow *window, QQuickItem *field, const QString &word,
                                    const CatalogPtr &catalog)
{
    TypedWord out;
    const int debounce = field->property("debounceMs").toInt();
    auto item = [window](const QString &name) { return findItem(window->contentItem(), name); };
    auto movieTitle = [&] {
        QQuickItem *title = findItem(item(QStringLiteral("homeRow:homeSearch.movie")), QStringLiteral("homeRowTitle"));
        return title && title->isVisible() ? title->property("text").toString() : QString();
    };
    // Each text's title, counted before the typing starts.
    const ItemList movies = catalog->items(Section::movies);
    QStringList titles;
    for (qsizetype typed = 1; typed <= word.size(); ++typed) {
        const QString query = BrowseState::normalizeQuery(word.left(typed));
        qint64 hits = 0;
        for (const ItemPtr &movie : movies)
            hits += movie->searchName.contains(query) ? 1 : 0;
        titles.append(QStringLiteral("Movies (%1)").arg(hits));
    }

    FrameTimes frames(window);
    const LateProbe probe;
    QString shownQuery;
    for (qsizetype typed = 1; typed <= word.size(); ++typed) {
        const QString query = BrowseState::normalizeQuery(word.left(typed));
        TypedWord::Key key{word.left(typed), titles.at(typed - 1)};
        const TypingClock::time_point pressed = TypingClock::now();
        QTest::keyClick(window, word.at(typed - 1).toLatin1());
        if (query == shownQuery) {
            key.same = true;
            out.keys.append(key);
            spinFor(debounce + 30);
            continue;
        }
        auto *home = item(QStringLiteral("homeScreen"))->property("homeController").value<HomeController *>();
        if (!home) {
            out.failure = QStringLiteral("Home has no controller");
            break;
        }
        auto applied = [&] { return home->query() == query && movieTitle() == key.title; };
        // A search that leaves every row as it was changes no item: a frame is asked for all the same.
        QObject context;
        QObject::connect(home, &HomeController::changed, &context, [window] { window->requestUpdate(); });
        TypingClock::time_point appliedAt;
        const std::optional<TypingClock::time_point> shown = frames.frameShowing(applied, 5000, &appliedAt);
        if (!shown) {
            out.failure = QStringLiteral("\"%1\" never showed %2 (shows \"%3\")").arg(query, key.title, movieTitle());
            break;
        }
        key.appliedMs = msBetween(pressed, appliedAt) - debounce;
        key.ms = msBetween(pressed, *shown) - debounce;
        out.worstMs = std::max(out.worstMs, key.ms);
        out.keys.append(key);
        shownQuery = query;
        spinFor(40);
    }
    out.lateMs = probe.lateMs();
    return out;
}

} // namespace zelvo::test
