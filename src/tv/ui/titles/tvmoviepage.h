#pragma once

#include "tv/ui/titles/tvtitlecommon.h"

#include <QCoroTask>
#include <QJsonObject>
#include <QPointer>
#include <QVariant>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

#include <optional>

namespace zelvo {

class AppLocalizations;

// The state of the television's movie page: the movie and the list it was
// opened from, the provider's movie information once it arrived, the IMDb
// rating once that arrived (only with the user's OMDb key), and what the
// page shows of them and of the account's user data.
class TvMoviePage : public TvTitlePageBase {
    Q_OBJECT
    QML_ELEMENT
    // A movie of the catalogue: its key, or a card map with "key".
    Q_PROPERTY(QVariant movie READ movie WRITE setMovie NOTIFY movieChanged)
    // The catalogue items shown around it where it was opened (keys or card
    // maps, in display order); its play queue is made of them.
    Q_PROPERTY(QVariant items READ items WRITE setItems NOTIFY movieChanged)
    // What the page shows (headOf).
    Q_PROPERTY(QVariantMap head READ head NOTIFY rebuilt)
    // The download button has a place: the downloads run and an account is open.
    Q_PROPERTY(bool downloads READ downloads NOTIFY rebuilt)
public:
    explicit TvMoviePage(QObject *parent = nullptr);

    QVariant movie() const { return _movieArg; }
    void setMovie(const QVariant &movie);
    QVariant items() const { return _items; }
    void setItems(const QVariant &items);

    MoviePtr movieItem() const { return _movie; }
    const QJsonObject &info() const { return _info; }
    const std::optional<QString> &imdbRating() const { return _imdbRating; }
    QVariantMap head() const;
    bool downloads() const;

    // {"title", "poster", "plot", "meta", "infoRows" ([{"label", "value"}]),
    // "canResume", "resumeLabel", "playLabel", "watched", "watchedLabel",
    // "watchedIcon", "runtimeMs"} of the movie with this information, user
    // store (may be null) and IMDb rating, in l's language.
    static QVariantMap headOf(const AppLocalizations &l, const Movie &movie, const QJsonObject &info,
                              const UserStore *store, const std::optional<QString> &imdbRating);

    // Plays the movie: resume from the stored position, else from the start.
    Q_INVOKABLE void play(bool resume);
    // Marks the movie watched (with its running time) or unwatched.
    Q_INVOKABLE void toggleWatched();

    // Plays from startMs with the movies of the list as its queue (none when
    // the list does not hold the movie); the page rebuilds once the player
    // has closed.
    QCoro::Task<void> playFrom(qint64 startMs);

    // Asks for the movie information (with an open source) and the rating
    // service for a pull; runs once. QML runs it when the page is complete.
    void setUp() override;

Q_SIGNALS:
    void movieChanged();

protected:
    ItemPtr titleItem() const override { return _movie; }

private:
    static QCoro::Task<void> _loadInfo(QPointer<TvMoviePage> self, MoviePtr movie);
    static QCoro::Task<void> _loadImdb(QPointer<TvMoviePage> self, MoviePtr movie, QJsonObject info);
    bool _shown() const { return !gone(); }

    QVariant _movieArg;
    QVariant _items;
    MoviePtr _movie;
    QJsonObject _info;
    std::optional<QString> _imdbRating;
    bool _setUp = false;
    bool _imdbAsked = false;
};

} // namespace zelvo
