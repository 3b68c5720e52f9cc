#pragma once

#include <QCoroTask>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>

namespace zelvo {

enum class PosterKind { movie, series };

// One listed entry handed to the poster store.
struct PosterEntry {
    QString id;
    QString name;
    bool isDir = false;
    bool isVideo = false;
};

struct MediaPoster {
    QString imageUrl;
    QString title;
    std::optional<int> year;
};

// How far a folder scan has come.
struct PosterScan {
    int done = 0;
    int total = 0;
};

// The folder marks (movies or series) and the posters found for the
// folders and videos under them, keyed by connection id and path. The
// screens use this interface; changed() tells them to reread.
class MediaPosters : public QObject {
    Q_OBJECT
public:
    using Lister = std::function<QCoro::Task<QList<PosterEntry>>(QString path)>;

    // The process-wide store: the inert one until another is installed.
    static MediaPosters &instance();
    // Replaces the instance (none: the next instance() makes an inert one).
    static void setInstance(std::unique_ptr<MediaPosters> posters);

    // A connection id, one NUL character and a path.
    static QString _key(const QString &connectionId, const QString &path)
    {
        return connectionId + QChar(0) + path;
    }

    virtual std::optional<PosterKind> markOf(const QString &connectionId, const QString &path) const = 0;
    virtual std::optional<MediaPoster> posterOf(const QString &connectionId, const QString &path) const = 0;
    // Stores the mark; none removes it and the folder's posters.
    virtual QCoro::Task<void> setMark(QString connectionId, QString path, std::optional<PosterKind> kind) = 0;
    // Looks posters up for the folder and what lies under it; answers how
    // many were found.
    virtual QCoro::Task<int> scanFolder(QString connectionId, QString path, QString name, PosterKind kind,
                                        Lister lister, bool retryMisses = false) = 0;
    // Posters for a listed folder that lies under a marked one.
    virtual QCoro::Task<void> fillFolder(QString connectionId, QList<PosterEntry> entries, QString folderLabel,
                                         QStringList crumbIds) = 0;
    virtual void forgetConnection(const QString &connectionId) = 0;
    // The scan that runs, if any.
    virtual std::optional<PosterScan> scan() const = 0;

signals:
    void changed();
    void scanChanged();
};

// Stands in until the poster lookups are built: no marks, no posters, and
// every scan finds nothing.
class InertMediaPosters : public MediaPosters {
public:
    std::optional<PosterKind> markOf(const QString &, const QString &) const override { return std::nullopt; }
    std::optional<MediaPoster> posterOf(const QString &, const QString &) const override { return std::nullopt; }
    QCoro::Task<void> setMark(QString, QString, std::optional<PosterKind>) override { co_return; }
    QCoro::Task<int> scanFolder(QString, QString, QString, PosterKind, Lister, bool) override { co_return 0; }
    QCoro::Task<void> fillFolder(QString, QList<PosterEntry>, QString, QStringList) override { co_return; }
    void forgetConnection(const QString &) override {}
    std::optional<PosterScan> scan() const override { return std::nullopt; }
};

} // namespace zelvo
