#pragma once

#include "data/catalog/catalog.h"

#include <QCoroTask>
#include <QJsonObject>
#include <QObject>
#include <QPointer>
#include <QVariant>
#include <QtQml/qqmlregistration.h>

namespace zelvo {

class UserStore;

// The movie page's loading: the source's movie information, the audio
// languages it names (kept in the user data for the language badges) and
// the IMDb rating. `loading` ends as soon as the information arrived or
// failed; the rating may come later.
class MoviePage : public QObject {
    Q_OBJECT
    QML_ELEMENT
    // A movie of the catalogue: its key, or a card map with "key".
    Q_PROPERTY(QVariant movie READ movie WRITE setMovie NOTIFY movieChanged)
    // The catalogue's own facts: title, picture (empty for none), rating, year (0 for none).
    Q_PROPERTY(QVariantMap summary READ summary NOTIFY movieChanged)
    Q_PROPERTY(bool loading READ loading NOTIFY stateChanged)
    Q_PROPERTY(QVariantMap info READ info NOTIFY stateChanged)
    Q_PROPERTY(QString imdbId READ imdbId NOTIFY stateChanged)
    Q_PROPERTY(QString imdbRating READ imdbRating NOTIFY ratingChanged)
    Q_PROPERTY(QString imdbVotes READ imdbVotes NOTIFY ratingChanged)
    // The catalogue items the page was opened from (keys or card maps).
    Q_PROPERTY(QVariant list READ list WRITE setList NOTIFY movieChanged)
public:
    explicit MoviePage(QObject *parent = nullptr);

    QVariant movie() const { return _movieArg; }
    void setMovie(const QVariant &movie);
    QVariantMap summary() const;
    bool loading() const { return _loading; }
    QVariantMap info() const { return _info.toVariantMap(); }
    QString imdbId() const { return _imdbId; }
    QString imdbRating() const { return _imdbRating; }
    QString imdbVotes() const { return _imdbVotes; }
    QVariant list() const { return _list; }
    void setList(const QVariant &list);

    // The head's values from the information and the user data: {"title",
    // "poster", "backdrop", "meta", "rating", "originalTitle", "hasStore",
    // "favorite", "watched", "hasProgress", "resumable", "resumeLabel",
    // "fraction", "plot", "director", "cast"}.
    Q_INVOKABLE QVariantMap head() const;
    // The run time from the information block, none when it gives none.
    static std::optional<qint64> runtimeMs(const QJsonObject &info);
    // The player page's arguments: from the stored position (resume) or
    // the start, with the movies of the list as queue when it holds this one.
    Q_INVOKABLE QVariantMap playArgs(bool resume) const;
    // The watched toggle; the toast.
    Q_INVOKABLE QString toggleWatched();
    Q_INVOKABLE void toggleFavorite();
    Q_INVOKABLE void forgetHistory();

    // Runs once when the page is set up.
    Q_INVOKABLE void load();
    // Awaitable form for tests: ends when the information is in (the rating
    // lookup runs on).
    QCoro::Task<void> loadNow();

    // Stores the audio languages the information block names as the movie's
    // language information, unless languages read from played tracks are
    // stored already. Nothing without a store or without usable tags.
    static void learnLang(UserStore *store, const Movie &movie, const QJsonObject &info);

Q_SIGNALS:
    void movieChanged();
    void stateChanged();
    void ratingChanged();

private:
    static QCoro::Task<void> _load(QPointer<MoviePage> self, MoviePtr movie);
    static QCoro::Task<void> _loadImdb(QPointer<MoviePage> self, MoviePtr movie, QJsonObject info);

    QVariant _movieArg;
    QVariant _list;
    MoviePtr _movie;
    bool _loading = true;
    QJsonObject _info;
    QString _imdbId;
    QString _imdbRating;
    QString _imdbVotes;
};

} // namespace zelvo
