#pragma once

#include "features/posters/postersearch.h"

#include <QCborMap>
#include <QCborValue>
#include <QCoroTask>
#include <QList>
#include <QHash>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QTimer>

#include <functional>
#include <memory>
#include <optional>
#include <utility>

namespace zelvo {

// One listed entry handed to the poster store.
struct PosterEntry {
    QString path; // the entry's identifier on its server
    QString name;
    bool isFolder = false;
    bool isVideo = false;
};

// The scan that runs: its server and the posters it stored so far.
struct PosterScan {
    QString connectionId;
    int count = 0;
    bool operator==(const PosterScan &) const = default;
};

// Why lookups of a scan found nothing: no key to ask with, the service
// out of reach, or a refusal or broken answer of it.
enum class PosterTrouble { noKey, unreachable, failed };

// What a scan did: the posters it stored, and the last lookup failure.
struct PosterScanResult {
    int stored = 0;
    std::optional<PosterTrouble> trouble;
    bool operator==(const PosterScanResult &) const = default;
};

struct PosterScanOptions {
    bool lookupSelf = true;
    // The folder whose mark the stored posters belong to (none: the
    // scanned folder).
    std::optional<QString> markRoot;
    bool recursive = true;
    // Remembered misses are asked again.
    bool retryMisses = false;
};

// The folder marks (movies or series) of the home servers and the posters
// found for the folders and videos under them, in "media_posters.json":
// "m" marks and "p" posters keyed by connection id, NUL, path; "q" the
// lookups shared by every server, keyed "<kind>|<normalised name>|<year>".
// Lookups go to the OpenSubtitles catalogue one at a time across every
// scan, 260 ms apart; misses are remembered for 7 days, failures and
// lookups without a key not.
// changed() follows marks and posters, not lookups alone.
class MediaPosters : public QObject {
    Q_OBJECT
public:
    using Lister = std::function<QCoro::Task<QList<PosterEntry>>(QString path)>;

    static constexpr int gapMs = 260;
    static constexpr int saveDelayMs = 600;
    static constexpr qint64 missKeptMs = 7LL * 24 * 3600 * 1000;
    static constexpr int maxDepth = 5;
    static constexpr int maxEntries = 3000;

    MediaPosters();
    ~MediaPosters() override;

    // The process-wide store, made on first use.
    static MediaPosters &instance();
    // Tests put a fresh one (none: a new one on the next use).
    static void setInstance(std::unique_ptr<MediaPosters> posters);
    // Writes the store's pending save, if a store was made and has one: the
    // exit runs it, since the timer would not fire again.
    static QCoro::Task<void> flushPending();

    // Set by the screens before anything else; until then nothing is read
    // or written.
    const std::optional<QString> &path() const { return _path; }
    void setPath(const QString &path);

    // Epoch milliseconds (tests move it).
    std::function<qint64()> clock;
    // How lookups are made (tests point them at a loopback service).
    PosterSearchOptions searchOptions;

    // A connection id, one NUL character and a path.
    static QString _key(const QString &connectionId, const QString &path)
    {
        return connectionId + QChar(0) + path;
    }

    std::optional<MediaPoster> posterOf(const QString &connectionId, const QString &path);
    std::optional<PosterKind> markOf(const QString &connectionId, const QString &path);
    // The nearest marked folder of a chain from the root to a folder.
    std::optional<std::pair<PosterKind, QString>> markOver(const QString &connectionId, const QStringList &paths);
    // None removes the mark and the posters its scans stored.
    void setMark(const QString &connectionId, const QString &path, std::optional<PosterKind> kind);
    // Drops a server's marks and posters; the lookups stay.
    void forgetConnection(const QString &connectionId);

    // Looks posters up for the folder and, when recursive, what lies under
    // it (five levels listed, 3,000 entries at most); answers how many
    // were stored and why lookups failed.
    QCoro::Task<PosterScanResult> scanFolder(QString connectionId, QString path, QString name, PosterKind kind, Lister list,
                                PosterScanOptions options = {});
    // Posters for the videos of a listed folder under a marked one that
    // have none yet.
    QCoro::Task<void> fillFolder(QString connectionId, QList<PosterEntry> entries, QString name, QStringList paths);

    const std::optional<PosterScan> &scan() const { return _scan; }

    // The file's whole content as the store holds it (for tests).
    QCborMap _snapshot();
    bool savePending() const { return _saveTimer.isActive(); }
    // Writes a pending save now.
    QCoro::Task<bool> flush();

Q_SIGNALS:
    void changed();
    void scanChanged();
    void _lookupEnded();

private:
    struct Walk;

    void _load();
    void _save();
    void _setScan(std::optional<PosterScan> scan);
    qint64 _now() const;
    std::optional<std::optional<MediaPoster>> _settled(const QString &lookupKey, bool retryMisses);
    QCoro::Task<std::optional<MediaPoster>> _find(std::shared_ptr<Walk> walk, QString name, std::optional<int> year,
                                                  PosterKind kind);
    QCoro::Task<std::optional<MediaPoster>> _lookUp(std::shared_ptr<Walk> walk, QString name, bool isFolder,
                                                    std::optional<MediaPoster> inherited);
    QCoro::Task<std::optional<MediaPoster>> _walk(std::shared_ptr<Walk> walk, QString path, QString name,
                                                  std::optional<MediaPoster> inherited, int depth, bool ownLookup);
    void _store(const Walk &walk, const QString &path, const MediaPoster &poster);

    std::optional<QString> _path;
    QTimer _saveTimer;
    bool _loaded = false;
    // The file's three members by key: a QCborMap finds a key by walking
    // it, and a scan asks thousands of keys.
    QHash<QString, QCborValue> _marks;
    QHash<QString, QCborValue> _posters;
    QHash<QString, QCborValue> _lookups;
    std::optional<PosterScan> _scan;
    bool _lookupRunning = false;
};

} // namespace zelvo
