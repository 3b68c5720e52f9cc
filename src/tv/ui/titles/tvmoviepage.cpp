#include "tv/ui/titles/tvmoviepage.h"

#include "data/formatting.h"
#include "data/settings/settingsstore.h"
#include "data/sources/iptvsource.h"
#include "data/userstore/ratingservice.h"
#include "features/ratings/imdbrating.h"
#include "features/ratings/titlehelpers.h"
#include "l10n/applocalizationsdelegate.h"
#include "player/playqueue.h"
#include "state/appstate.h"
#include "tv/downloads/tvdownloadsadapter.h"
#include "tv/ui/kit/options/tvoptions.h"

namespace zelvo {

namespace {

std::optional<QString> firstText(const QJsonObject &info, const char *key, const char *fallback)
{
    if (std::optional<QString> text = tvInfoText(info, QLatin1String(key)))
        return text;
    return tvInfoText(info, QLatin1String(fallback));
}

std::optional<qint64> runtimeSecsOf(const QJsonObject &info)
{
    const std::optional<std::chrono::seconds> runtime =
        parseRuntime(info.value(QLatin1String("duration_secs")).toVariant(),
                     tvInfoText(info, QStringLiteral("duration")).value_or(QString()));
    return runtime ? std::optional<qint64>(runtime->count()) : std::nullopt;
}

} // namespace

TvMoviePage::TvMoviePage(QObject *parent) : TvTitlePageBase(parent) {}

void TvMoviePage::setMovie(const QVariant &movie)
{
    _movieArg = movie;
    _movie = std::dynamic_pointer_cast<const Movie>(tvTitleItemOf(movie));
    Q_EMIT movieChanged();
    rebuild();
}

void TvMoviePage::setItems(const QVariant &items)
{
    _items = items;
    Q_EMIT movieChanged();
}

QVariantMap TvMoviePage::head() const
{
    if (!_movie)
        return {};
    return headOf(*AppLocalizationsDelegate::active(), *_movie, _info, _store, _imdbRating);
}

bool TvMoviePage::downloads() const
{
    return TvDownloadsAdapter::active() && _store;
}

QVariantMap TvMoviePage::headOf(const AppLocalizations &l, const Movie &movie, const QJsonObject &info,
                                const UserStore *store, const std::optional<QString> &imdbRating)
{
    const std::optional<Progress> progress = store ? store->progress(movie.key) : std::nullopt;
    const bool canResume = tvResumable(progress);
    const bool watched = store && store->isWatched(movie.key);

    const std::optional<QString> runtimeText = tvInfoText(info, QStringLiteral("duration"));
    const std::optional<qint64> runtimeSecs = runtimeSecsOf(info);
    bool numeric = false;
    const double infoRating = tvInfoText(info, QStringLiteral("rating")).value_or(QString()).toDouble(&numeric);
    const QString meta = tvDetailMeta(l, tvInfoText(info, QStringLiteral("genre")).value_or(QString()), movie.year,
                                      numeric ? infoRating : movie.rating,
                                      firstText(info, "releasedate", "release_date"), runtimeSecs, runtimeText,
                                      imdbRating);

    QVariantList rows;
    const auto addRow = [&rows](const QString &label, const std::optional<QString> &value) {
        if (value)
            rows.append(QVariantMap{{QStringLiteral("label"), label}, {QStringLiteral("value"), *value}});
    };
    addRow(l.pick(QStringLiteral("Director"), QStringLiteral("Yönetmen")), tvInfoText(info, QStringLiteral("director")));
    addRow(l.pick(QStringLiteral("Cast"), QStringLiteral("Oyuncular")), firstText(info, "cast", "actors"));

    return {
        {QStringLiteral("title"), movie.title.isEmpty() ? movie.name : movie.title},
        {QStringLiteral("poster"), tvInfoText(info, QStringLiteral("movie_image")).value_or(movie.icon.value_or(QString()))},
        {QStringLiteral("plot"), firstText(info, "plot", "description").value_or(QString())},
        {QStringLiteral("meta"), meta},
        {QStringLiteral("infoRows"), rows},
        {QStringLiteral("canResume"), canResume},
        {QStringLiteral("resumeLabel"),
         canResume ? l.pick(QStringLiteral("Resume (%1)"), QStringLiteral("Devam et (%1)")).arg(tvClock(progress->positionMs))
                   : QString()},
        {QStringLiteral("playLabel"), canResume ? l.pick(QStringLiteral("Play from start"), QStringLiteral("Baştan oynat"))
                                                : l.pick(QStringLiteral("Play"), QStringLiteral("Oynat"))},
        {QStringLiteral("watched"), watched},
        {QStringLiteral("watchedLabel"), watched ? l.pick(QStringLiteral("Mark as unwatched"),
                                                          QStringLiteral("İzlenmedi olarak işaretle"))
                                                 : l.pick(QStringLiteral("Mark as watched"),
                                                          QStringLiteral("İzlendi olarak işaretle"))},
        {QStringLiteral("watchedIcon"), watched ? QStringLiteral("remove_done") : QStringLiteral("check")},
        {QStringLiteral("runtimeMs"), double(runtimeSecs.value_or(0) * 1000)},
    };
}

void TvMoviePage::play(bool resume)
{
    if (!_movie)
        return;
    const std::optional<Progress> progress = resume && _store ? _store->progress(_movie->key) : std::nullopt;
    playFrom(progress ? progress->positionMs : 0);
}

QCoro::Task<void> TvMoviePage::playFrom(qint64 startMs)
{
    if (!_movie)
        co_return;
    TvPlayerRequest screen;
    screen.item = _movie;
    screen.startMs = startMs;
    screen.queue = movieQueue(tvTitleItemsOf(_items), *_movie);
    QCoro::Task<void> playing = openPage(view(), std::move(screen));
    co_await playing;
}

void TvMoviePage::toggleWatched()
{
    if (!_store || !_movie)
        return;
    if (_store->isWatched(_movie->key))
        _store->markUnwatched({_movie->key});
    else
        _store->markWatched(_movie->key, runtimeSecsOf(_info).value_or(0) * 1000);
}

void TvMoviePage::setUp()
{
    if (_setUp)
        return;
    _setUp = true;
    if (AppState::instance().source() && _movie)
        _loadInfo(QPointer<TvMoviePage>(this), _movie);
    // Own ratings given on other devices come in while the page is shown.
    if (RatingService *ratings = RatingService::instance())
        ratings->pull();
}

QCoro::Task<void> TvMoviePage::_loadInfo(QPointer<TvMoviePage> self, MoviePtr movie)
{
    IptvSource *source = AppState::instance().source();
    if (!source)
        co_return;
    QJsonObject answer;
    try {
        QCoro::Task<QJsonObject> asking = source->vodInfo(movie->streamId);
        answer = co_await asking;
    } catch (...) {
        // The page stays with the catalogue's own facts.
        co_return;
    }
    const QJsonValue info = answer.value(QLatin1String("info"));
    if (!info.isObject() || !self || !self->_shown())
        co_return;
    self->_info = info.toObject();
    self->rebuild();
    if (!self->_imdbAsked) {
        self->_imdbAsked = true;
        _loadImdb(self, movie, self->_info);
    }
}

QCoro::Task<void> TvMoviePage::_loadImdb(QPointer<TvMoviePage> self, MoviePtr movie, QJsonObject info)
{
    AppState &state = AppState::instance();
    const QString key = state.hasSettings() ? state.settings().omdbKey() : QString();
    if (key.isEmpty())
        co_return;
    const QString title = tvInfoText(info, QStringLiteral("o_name"))
                              .value_or(tvInfoText(info, QStringLiteral("name")).value_or(movie->title));
    QCoro::Task<std::optional<ImdbRating>> asking =
        fetchImdbRating(key, imdbIdFromInfo(info), cleanTitle(title), movie->year);
    const std::optional<ImdbRating> rating = co_await asking;
    if (!rating || !self || !self->_shown())
        co_return;
    self->_imdbRating = rating->rating;
    self->rebuild();
}

} // namespace zelvo
