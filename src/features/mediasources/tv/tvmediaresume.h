#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <chrono>
#include <functional>
#include <optional>
#include <utility>

namespace zelvo {

// Resume positions and watched marks of files that are no catalogue titles
// (home-server and disk files, downloads, recordings), one small record
// per key in "tv_media_resume.json". Read once on first use, rewritten
// whole after every change; nothing here reports a failure.
class TvMediaResume {
public:
    using Record = QList<qint64>; // position, duration, saved-at [, watched-at]

    static TvMediaResume &instance();
    static void resetForTest();

    // Set by every entry point before the first call; none: nothing is read
    // or written.
    std::optional<QString> path;
    // Milliseconds since the epoch (tests replace it).
    std::function<qint64()> clock;

    static constexpr int maxKeys = 1000;

    // The key of a server or disk file: connection id, NUL, entry id.
    static QString keyFor(const QString &connectionId, const QString &entryId);

    void save(const QString &key, std::chrono::milliseconds position, std::chrono::milliseconds duration);
    std::optional<std::chrono::milliseconds> resumeAt(const QString &key);
    std::optional<double> progressOf(const QString &key);
    bool isWatched(const QString &key);
    void setWatched(const QString &key, bool watched);
    void setWatchedMany(const QStringList &keys, bool watched);
    void forgetEntry(const QString &connectionId, const QString &path);
    void moveEntry(const QString &connectionId, const QString &from, const QString &to);
    void forgetConnection(const QString &connectionId);
    void clear();

    std::optional<Record> recordOf(const QString &key);

    static bool _finished(qint64 position, qint64 duration);
    static bool _resumable(qint64 position, qint64 duration);
    static bool _under(const QString &key, const QString &connectionId, const QString &path);

    using Map = QList<std::pair<QString, Record>>;

private:
    TvMediaResume();

    Map &_map();
    qsizetype _find(const QString &key);
    void _put(const QString &key, Record record);
    void _write();
    void _removeIf(const std::function<bool(const QString &)> &drop);
    static std::optional<qint64> _lastWatched(const std::optional<Record> &record);
    static std::optional<qint64> _watchedAt(const std::optional<Record> &record);

    std::optional<Map> _loaded;
};

// The store as the desktop uses it: its file in the application's folder.
TvMediaResume &homeMediaResume();

} // namespace zelvo
