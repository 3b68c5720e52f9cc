// The movie page's head and its actions: play, resume, the watched toggle,
// the favourite and the watch history.
#include "ui/titles/moviepage.h"

#include "data/formatting.h"
#include "data/userstore/userstore.h"
#include "player/playqueue.h"
#include "state/appstate.h"
#include "ui/kit/l10n.h"
#include "ui/shell/navigation.h"
#include "ui/titles/titlefields.h"

#include <QJsonArray>
#include <QRegularExpression>

namespace zelvo {

namespace {

// Upper bound on the names castNames returns; blank pieces don't count towards it.
constexpr int kMaxCastChips = 30;

// An absent or blank first field falls through to the second, so a result is empty when neither
// has text. Used for fields that come under two names, such as "plot" and "description".
QString firstOf(const QJsonObject &info, const char *key, const char *fallback)
{
    const QString text = infoText(info, key);
    return text.isEmpty() ? infoText(info, fallback) : text;
}

// Splits at commas and drops the blank pieces: "Ann, , Bob" splits into "Ann", "" and "Bob" and
// gives two names.
QStringList castNames(const QString &text)
{
    static const QRegularExpression comma(QStringLiteral(R"(\s*,\s*)"));
    QStringList names;
    for (const QString &name : text.split(comma)) {
        // The pattern swallows the spaces around commas, but not those before the first name or
        // after the last, so the trim is still needed.
        if (!name.trimmed().isEmpty())
            names.append(name.trimmed());
        if (names.size() == kMaxCastChips)
            break;
    }
    return names;
}

} // namespace

// Keeps the list as it was handed in; its entries are resolved against the catalogue later, in
// playArgs.
void MoviePage::setList(const QVariant &list)
{
    _list = list;
    Q_EMIT movieChanged();
}

// The count is widened to 64 bits before the multiplication, so a long runtime can't overflow:
// 5400 seconds give 5400000. No result means that neither field could be read as a runtime.
std::optional<qint64> MoviePage::runtimeMs(const QJsonObject &info)
{
    const std::optional<std::chrono::seconds> runtime =
        parseRuntime(info.value(QLatin1String("duration_secs")).toVariant(), infoText(info, "duration"));
    if (!runtime)
        return std::nullopt;
    return qint64(runtime->count()) * 1000;
}

// Merges three sources: the catalogue entry, the loaded info block and the open account's store.
// The info block wins for the poster and the rating, with the catalogue as the fallback. Without a
// store the marks read false and the fraction 0.
QVariantMap MoviePage::head() const
{
    if (!_movie)
        return {};
    const L10nPtr l = L10n::active();
    const UserStore *store = AppState::instance().userStore();
    const QString key = _movie->key;
    QString backdrop;
    const QJsonArray paths = _info.value(QLatin1String("backdrop_path")).toArray();
    if (!paths.isEmpty())
        backdrop = paths.first().toString().trimmed();
    const QString image = infoText(_info, "movie_image");
    // Stays false for empty or non-numeric text, which makes the rating below fall back to the
    // catalogue's.
    bool numeric = false;
    const double infoRating = infoText(_info, "rating").toDouble(&numeric);
    const std::optional<qint64> runtime = runtimeMs(_info);
    const QString runtimeText = runtime ? formatRuntime(*l, std::chrono::milliseconds(*runtime)) : infoText(_info, "duration");
    const std::optional<Progress> progress = store ? store->progress(key) : std::nullopt;
    // The resume label reads progress through the pointer, which is sound because this flag
    // implies that progress is set.
    const bool resumable = progress && progress->resumable();
    // The "meta" list has four fixed places and keeps empty strings, so its reader has to skip
    // them. The release date fills its place when the year is missing.
    return {
        {QStringLiteral("title"), _movie->title},
        {QStringLiteral("poster"), !image.isEmpty() ? image : _movie->icon.value_or(QString())},
        {QStringLiteral("backdrop"), backdrop},
        {QStringLiteral("meta"), QStringList{_movie->year ? QString::number(*_movie->year) : QString(),
                                             _movie->year ? QString() : firstOf(_info, "releasedate", "release_date"),
                                             runtimeText, infoText(_info, "genre")}},
        {QStringLiteral("rating"), numeric ? infoRating : _movie->rating},
        {QStringLiteral("originalTitle"), infoText(_info, "o_name")},
        {QStringLiteral("hasStore"), store != nullptr},
        {QStringLiteral("favorite"), store && store->isFavorite(key)},
        {QStringLiteral("watched"), store && store->isWatched(key)},
        {QStringLiteral("hasProgress"), progress.has_value()},
        {QStringLiteral("resumable"), resumable},
        {QStringLiteral("resumeLabel"),
         resumable ? l->pick(QStringLiteral("Resume (%1)"), QStringLiteral("Devam et (%1)"))
                         .arg(formatDuration(progress->positionMs / 1000.0))
                   : QString()},
        {QStringLiteral("fraction"), progress ? progress->fraction() : 0.0},
        {QStringLiteral("plot"), firstOf(_info, "plot", "description")},
        {QStringLiteral("director"), infoText(_info, "director")},
        {QStringLiteral("cast"), castNames(firstOf(_info, "cast", "actors"))},
    };
}

// Builds the arguments for the player: the movie's key, the start position and, where one applies,
// the queue.
QVariantMap MoviePage::playArgs(bool resume) const
{
    if (!_movie)
        return {};
    const UserStore *store = AppState::instance().userStore();
    const std::optional<Progress> progress = store ? store->progress(_movie->key) : std::nullopt;
    QVariantMap args{{QStringLiteral("item"), _movie->key},
                     {QStringLiteral("startMs"), resume && progress ? double(progress->positionMs) : 0.0}};
    // An unset or null list means the movie plays without a queue.
    if (_list.isValid() && !_list.isNull()) {
        ItemList items;
        QVariantList keys;
        const CatalogPtr catalog = AppState::instance().catalog();
        for (const QVariant &each : _list.toList()) {
            // Entries the catalogue can't resolve are skipped. Items and keys grow together, so
            // both describe the same movies in the same order.
            if (ItemPtr item = catalog->item(Navigation::keyOf(each))) {
                items.append(item);
                keys.append(item->key);
            }
        }
        if (movieQueue(items, *_movie))
            args.insert(QStringLiteral("queue"), keys);
    }
    return args;
}

// Returns the toast text, or an empty string when no store or movie is there and nothing was
// written.
QString MoviePage::toggleWatched()
{
    UserStore *store = AppState::instance().userStore();
    if (!store || !_movie)
        return {};
    const L10nPtr l = L10n::active();
    if (store->isWatched(_movie->key)) {
        store->markUnwatched({_movie->key});
        return l->pick(QStringLiteral("Marked as unwatched"), QStringLiteral("İzlenmedi olarak işaretlendi"));
    }
    // An unknown runtime is passed on as 0.
    store->markWatched(_movie->key, runtimeMs(_info).value_or(0));
    return l->pick(QStringLiteral("Marked as watched"), QStringLiteral("İzlendi olarak işaretlendi"));
}

void MoviePage::toggleFavorite()
{
    if (UserStore *store = AppState::instance().userStore(); store && _movie)
        store->toggleFavorite(_movie->key);
}

void MoviePage::forgetHistory()
{
    if (UserStore *store = AppState::instance().userStore(); store && _movie)
        store->forgetItem(_movie->key);
}

} // namespace zelvo
