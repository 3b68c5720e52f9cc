/*
 * Finds the movie in the catalogue, asks the source for its information and fills the page's
 * properties from the answer. _load() publishes the information block and the IMDb id, passes the
 * block to learnLang() for the user data and starts _loadImdb(), which reports later through
 * ratingChanged(). Both coroutines are static and hold the movie themselves and the page through a
 * QPointer, so a page closed during a request is skipped while the languages can still be stored.
 * setMovie() has to come before load(), which takes the movie as it is at that moment.
 */
#include "ui/titles/moviepage.h"

#include "data/settings/settingsstore.h"
#include "data/sources/iptvsource.h"
#include "data/userstore/ratingservice.h"
#include "data/userstore/userstore.h"
#include "features/ratings/imdbrating.h"
#include "features/ratings/titlehelpers.h"
#include "state/appstate.h"
#include "ui/shell/navigation.h"

#include <QJsonArray>

namespace zelvo {

namespace {

// Lets a field arrive as a string, number or boolean. With 17 digits the number 1234567 stays
// "1234567", where the default six would give "1.23457e+06". Objects, arrays and null give an
// empty string.
QString textOf(const QJsonValue &value)
{
    if (value.isString())
        return value.toString();
    if (value.isDouble())
        return QString::number(value.toDouble(), 'g', 17);
    if (value.isBool())
        return value.toBool() ? QStringLiteral("true") : QStringLiteral("false");
    return {};
}

// The first of the keys the block holds, in text form.
std::optional<QString> firstText(const QJsonObject &block, std::initializer_list<const char *> keys)
{
    // A missing or null key passes on to the next one, but an empty string counts as found.
    for (const char *key : keys) {
        const QJsonValue value = block.value(QLatin1String(key));
        if (!value.isUndefined() && !value.isNull())
            return textOf(value);
    }
    return std::nullopt;
}

void addLanguage(const QJsonValue &track, LangSet &codes)
{
    // A track that is no object turns into an empty one here, so it has no tags and adds nothing.
    const QJsonValue tags = track.toObject().value(QLatin1String("tags"));
    if (!tags.isObject())
        return;
    const QJsonValue language = tags.toObject().value(QLatin1String("language"));
    if (language.isUndefined() || language.isNull())
        return;
    const std::optional<QString> code = normalizeLangCode(textOf(language));
    if (code && !codes.contains(*code))
        codes.append(*code);
}

} // namespace

MoviePage::MoviePage(QObject *parent) : QObject(parent) {}

void MoviePage::setMovie(const QVariant &movie)
{
    _movieArg = movie;
    // Null when the key is not in the catalogue or belongs to an item that is no movie. summary()
    // is then empty, and _load() ends the loading without a request.
    _movie = std::dynamic_pointer_cast<const Movie>(AppState::instance().catalog()->item(Navigation::keyOf(movie)));
    Q_EMIT movieChanged();
}

QVariantMap MoviePage::summary() const
{
    if (!_movie)
        return {};
    return {{QStringLiteral("title"), _movie->title},
            {QStringLiteral("picture"), _movie->icon.value_or(QString())},
            {QStringLiteral("rating"), _movie->rating},
            {QStringLiteral("year"), _movie->year.value_or(0)}};
}

void MoviePage::load()
{
    // Own ratings set on other devices come in while the page is shown.
    if (RatingService *ratings = RatingService::instance())
        ratings->pull();
    _load(QPointer<MoviePage>(this), _movie);
}

QCoro::Task<void> MoviePage::loadNow()
{
    return _load(QPointer<MoviePage>(this), _movie);
}

void MoviePage::learnLang(UserStore *store, const Movie &movie, const QJsonObject &info)
{
    if (!store)
        return;
    // The prefix keeps movie ids apart from other kinds of entry: stream 42 is stored as
    // "movie:42".
    const QString key = QStringLiteral("movie:") + QString::number(movie.streamId);
    const std::optional<LangInfo> stored = store->langInfo(key);
    // Languages read from the real tracks are never replaced by the provider's.
    if (stored && stored->fromTracks)
        return;
    LangSet codes;
    const QJsonValue audio = info.value(QLatin1String("audio"));
    // The block may describe one audio track as an object or several as an array; both forms are
    // accepted.
    if (audio.isObject()) {
        addLanguage(audio, codes);
    } else if (audio.isArray()) {
        for (const QJsonValue &track : audio.toArray()) {
            if (track.isObject())
                addLanguage(track, codes);
        }
    }
    // The movie's own language hint is not stored alone: it only adds to languages the block has
    // named.
    if (codes.isEmpty())
        return;
    LangInfo learnt;
    learnt.audio = codes;
    // The block's languages stay in front and the hint adds those missing: "tr" with a hint of
    // "orig" and "en" gives "tr", "en". "orig" is left out because it names no particular
    // language.
    if (movie.langHint) {
        for (const QString &code : movie.langHint->audio) {
            if (code != QLatin1String("orig") && !learnt.audio.contains(code))
                learnt.audio.append(code);
        }
        learnt.subtitles = movie.langHint->subtitles;
        learnt.native = movie.langHint->native;
    }
    store->setLangInfo(key, learnt);
}

QCoro::Task<void> MoviePage::_load(QPointer<MoviePage> self, MoviePtr movie)
{
    IptvSource *source = AppState::instance().source();
    if (source && movie) {
        try {
            // Taken before the request and compared after it: if the account was switched
            // meanwhile, the answer must not be written to the new one's data.
            const QPointer<UserStore> store = AppState::instance().userStore();
            QCoro::Task<QJsonObject> asking = source->vodInfo(movie->streamId);
            const QJsonObject answer = co_await asking;
            // An answer without an "info" object gives an empty block, which is still published.
            const QJsonObject block = answer.value(QLatin1String("info")).toObject();
            // Only the account the request was made for learns its languages.
            if (store && store == AppState::instance().userStore())
                learnLang(store, *movie, block);
            if (self) {
                self->_info = block;
                self->_imdbId = imdbIdFromInfo(block).value_or(QString());
                Q_EMIT self->stateChanged();
                // Not awaited, so a slow rating lookup does not hold back the end of the loading
                // state.
                _loadImdb(self, movie, block);
            }
        } catch (...) {
            // A failed or slow answer leaves the catalogue's own data shown.
        }
    }
    if (!self)
        co_return;
    // Reached after success and failure alike, and also without a source or movie, so the page
    // does not stay in its loading state.
    self->_loading = false;
    Q_EMIT self->stateChanged();
}

QCoro::Task<void> MoviePage::_loadImdb(QPointer<MoviePage> self, MoviePtr movie, QJsonObject info)
{
    AppState &state = AppState::instance();
    const QString key = state.hasSettings() ? state.settings().omdbKey() : QString();
    const QString id = firstText(info, {"imdb_id", "imdbid"}).value_or(QString());
    // The original name is preferred for the lookup, then the provider's name, then the catalogue
    // title. The movie is never null here, since _load() checks it first.
    const QString title = firstText(info, {"o_name", "name"}).value_or(movie->title);
    QCoro::Task<std::optional<ImdbRating>> asking =
        fetchImdbRating(key, id, cleanTitle(title), movie->year);
    const std::optional<ImdbRating> rating = co_await asking;
    // Without a rating the properties keep their values and no signal is sent.
    if (!rating || !self)
        co_return;
    self->_imdbRating = rating->rating;
    self->_imdbVotes = rating->votes.value_or(QString());
    Q_EMIT self->ratingChanged();
}

} // namespace zelvo
