/*
 * Holds the state of a series page: the series, its episodes by season, the season shown, the
 * scroll offset and the loading and error flags. setSeries resolves the series, and a load then
 * fetches the answer, has it parsed on a worker thread and picks the season and scroll position
 * from the stored pointer. Starting a load raises _generation, and one that finds a newer number
 * on its return leaves the page alone. Signals go out after the fields they announce are set.
 */
#include "ui/titles/seriespage.h"

#include "data/sources/iptvsource.h"
#include "data/userstore/ratingservice.h"
#include "data/userstore/userstore.h"
#include "state/appstate.h"
#include "ui/kit/l10n.h"
#include "ui/shell/navigation.h"

#include <QCoroFuture>
#include <QtConcurrent/QtConcurrentRun>
#include <utility>

namespace zelvo {

SeriesPage::SeriesPage(QObject *parent) : QObject(parent) {}

// A key that is missing from the catalogue or belongs to something other than a series leaves
// _series null; summary() is then empty and a load ends in the error state. It doesn't start a
// load itself.
void SeriesPage::setSeries(const QVariant &series)
{
    _seriesArg = series;
    _series = std::dynamic_pointer_cast<const Series>(AppState::instance().catalog()->item(Navigation::keyOf(series)));
    const UserStore *store = AppState::instance().userStore();
    _collapsed = store && _series && store->seriesInfoCollapsed(_series->seriesId);
    Q_EMIT seriesChanged();
    Q_EMIT collapsedChanged();
}

bool SeriesPage::canRetry() const
{
    return AppState::instance().source() != nullptr;
}

QVariantList SeriesPage::seasons() const
{
    QVariantList list;
    for (const auto &entry : _episodes.seasons)
        list.append(entry.first);
    return list;
}

// Covers the season shown, whereas SeriesEpisodes::ids covers the whole series.
QStringList SeriesPage::episodeIds() const
{
    QStringList ids;
    if (const QList<Episode> *shown = _season ? _episodes.season(*_season) : nullptr) {
        for (const Episode &episode : *shown)
            ids.append(episode.id);
    }
    return ids;
}

// Asked of the store on every call, so a pointer that moved during playback is seen without a
// reload.
std::optional<SeriesPointer> SeriesPage::_pointer() const
{
    const UserStore *store = AppState::instance().userStore();
    return store && _series ? store->seriesPointer(_series->seriesId) : std::nullopt;
}

QString SeriesPage::pointerEpisode() const
{
    const std::optional<SeriesPointer> pointer = _pointer();
    return pointer ? pointer->episodeId : QString();
}

QVariantMap SeriesPage::summary() const
{
    if (!_series)
        return {};
    return {{QStringLiteral("title"), _series->title},
            {QStringLiteral("picture"), _series->cover.value_or(QString())},
            {QStringLiteral("rating"), _series->rating},
            {QStringLiteral("year"), _series->year.value_or(0)}};
}

void SeriesPage::load()
{
    // Own ratings set on other devices come in while the page is shown.
    if (RatingService *ratings = RatingService::instance())
        ratings->pull();
    // The returned task is dropped on purpose: a QCoro task starts at once and runs on without its
    // handle.
    _load(QPointer<SeriesPage>(this), _series, ++_generation);
}

// The same load for callers that want to await its end, without pulling the ratings.
QCoro::Task<void> SeriesPage::loadNow()
{
    return _load(QPointer<SeriesPage>(this), _series, ++_generation);
}

void SeriesPage::retry()
{
    // The flags are reset before load(), because without a source the load finishes at once and
    // its own flags would be overwritten.
    _loading = true;
    _error = false;
    Q_EMIT stateChanged();
    load();
}

// An id that is empty or not in the shown season scrolls to the top.
void SeriesPage::makeController(const QString &episodeId)
{
    const QList<Episode> *shown = _season ? _episodes.season(*_season) : nullptr;
    _scrollOffset = episodeScrollOffset(episodeIndex(shown, episodeId));
    Q_EMIT scrollReset(_scrollOffset);
}

void SeriesPage::pickSeason(int season)
{
    // Must be set before makeController, which looks up the row in this season.
    _season = season;
    Q_EMIT stateChanged();
    const std::optional<SeriesPointer> pointer = _pointer();
    // The pointer counts only in its own season; other seasons open at the top.
    makeController(pointer && pointer->season == season ? pointer->episodeId : QString());
}

QVariantMap SeriesPage::tile(const QString &episodeId) const
{
    const QList<Episode> *shown = _season ? _episodes.season(*_season) : nullptr;
    const int index = episodeIndex(shown, episodeId);
    if (index < 0)
        return {};
    const L10nPtr texts = L10n::active();
    return episodeTile(*texts, AppState::instance().userStore(), shown->at(index),
                       pointerEpisode() == episodeId);
}

// Works through a QPointer and parameters taken by value, since the page may be destroyed or given
// another series while the coroutine is suspended.
QCoro::Task<void> SeriesPage::_load(QPointer<SeriesPage> self, SeriesPtr series, quint64 generation)
{
    AppState &state = AppState::instance();
    IptvSource *source = state.source();
    const QPointer<UserStore> store = state.userStore();
    bool failed = !source || !series;
    if (!failed) {
        try {
            QCoro::Task<QJsonObject> asking = source->seriesInfo(series->seriesId);
            QJsonObject answer = co_await asking;
            // A long series is read on a worker, which also lets the answer
            // go: both take long enough to hold the page still.
            QFuture<SeriesEpisodes> reading = QtConcurrent::run(
                [](QJsonObject whole) { return SeriesEpisodes::read(whole); }, std::exchange(answer, {}));
            SeriesEpisodes read = co_await reading;
            // The account may have changed meanwhile: only the store the
            // request was made for learns the episodes.
            if (store && store == state.userStore())
                store->rememberSeriesEpisodes(series->seriesId, read.ids());
            // Comes after the store has learnt the episodes, so a superseded load still records
            // them. If the page is gone, the check after the try block ends the coroutine.
            if (self && self->_generation != generation)
                co_return;
            if (self) {
                self->_episodes = std::move(read);
                const std::optional<SeriesPointer> pointer = self->_pointer();
                // The season goes in before makeController, which searches it for the pointer's
                // episode.
                self->_season = initialSeason(self->_episodes.seasons, pointer);
                self->makeController(pointer ? pointer->episodeId : QString());
            }
        } catch (...) {
            // Takes in a failed request as well as an exception from the worker, which the awaited
            // future rethrows.
            failed = true;
        }
    }
    // Checked again because a load that threw skips the check above, and an outdated failure must
    // not show as an error.
    if (!self || self->_generation != generation)
        co_return;
    if (failed)
        self->_error = true;
    self->_loading = false;
    Q_EMIT self->stateChanged();
}

} // namespace zelvo
