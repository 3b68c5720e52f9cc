/*
 * Presents the side list's rows to the view, computing each role on request from the list's own
 * members. It stores no row data, so the owning list must bracket row changes with a rebuild and
 * call marksChanged when just the fetch marks move. Progress and watched state are looked up in
 * the user store at each read.
 */
#include "ui/player/sidelist/playersiderows.h"

#include "data/userstore/userstore.h"
#include "state/appstate.h"
#include "ui/kit/l10n.h"
#include "ui/player/sidelist/playersidelist.h"

namespace zelvo {

namespace {

QString episodeLabel(const Episode &episode)
{
    const L10nPtr l = L10n::active();
    const QString title = episode.title.isEmpty()
        ? l->pick(QStringLiteral("Episode %1"), QStringLiteral("Bölüm %1")).arg(episode.number)
        : episode.title;
    // The title is inserted last, so a percent sign in it can't be taken for a placeholder. An
    // untitled episode 5 of season 2 reads "S2 E5 · Episode 5".
    return l->pick(QStringLiteral("S%1 E%2 · %3"), QStringLiteral("S%1 B%2 · %3"))
        .arg(episode.season)
        .arg(episode.number)
        .arg(title);
}

QString yearText(const std::optional<int> &year)
{
    return year ? QString::number(*year) : QString();
}

} // namespace

// Only a reference is kept, so the list must outlive this model; it does, as the model is its
// member.
PlayerSideRows::PlayerSideRows(const PlayerSideList &list, QObject *parent) : QAbstractListModel(parent), _list(list)
{
}

int PlayerSideRows::rowCount(const QModelIndex &parent) const
{
    // The model is flat: a valid parent is a row, and rows have no children.
    return parent.isValid() ? 0 : int(_list._items.size());
}

QHash<int, QByteArray> PlayerSideRows::roleNames() const
{
    return {{keyRole, "key"},           {kindRole, "kind"},         {titleRole, "title"},
            {subtitleRole, "subtitle"}, {failedRole, "failed"},     {pictureRole, "picture"},
            {progressRole, "progress"}, {watchedRole, "watched"},   {spinnerRole, "spinner"},
            {currentRole, "current"}};
}

QVariant PlayerSideRows::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= _list._items.size())
        return {};
    const int i = index.row();
    const PlayerSideList::Row &row = _list._items.at(i);
    // Both tests are needed: the index picks one row among duplicates, and the match rejects row 0
    // when nothing was found.
    if (role == currentRole)
        return i == _list._currentIndex && _list._isCurrent(row);

    const Episode *episode = std::get_if<Episode>(&row);
    // For an episode the item is null and so are all three casts below, which is why item is used
    // only once an episode is ruled out.
    const ItemPtr item = episode ? nullptr : std::get<ItemPtr>(row);
    const auto channel = std::dynamic_pointer_cast<const Channel>(item);
    const auto movie = std::dynamic_pointer_cast<const Movie>(item);
    const auto series = std::dynamic_pointer_cast<const Series>(item);
    // An empty optional equals no key, so with no fetch running or failed these stay false.
    const bool resolving = series && _list._resolvingKey == item->key;
    const bool failed = series && _list._failedKey == item->key;
    const auto subtitle = [&] {
        if (movie)
            return yearText(movie->year);
        if (series)
            return failed ? _list._failedText : yearText(series->year);
        return QString();
    };
    // Progress and the watched mark belong to what can be watched to an end.
    const auto progress = [&]() -> std::optional<Progress> {
        const UserStore *store = AppState::instance().userStore();
        if (!store)
            return std::nullopt;
        // Episodes are stored under an "ep:" prefix, the same form keyRole returns, while movies
        // use their own key.
        if (episode)
            return store->progress(QStringLiteral("ep:") + episode->id);
        if (movie)
            return store->progress(movie->key);
        return std::nullopt;
    };

    switch (Role(role)) {
    case keyRole:
        return episode ? QStringLiteral("ep:") + episode->id : item->key;
    case kindRole:
        return episode ? QStringLiteral("episode")
            : channel  ? QStringLiteral("channel")
            : movie    ? QStringLiteral("movie")
            : series   ? QStringLiteral("series")
                       : QString();
    case titleRole:
        return episode ? episodeLabel(*episode) : item->name;
    case subtitleRole:
        return subtitle();
    case failedRole:
        return failed;
    case pictureRole:
        return channel ? channel->icon.value_or(QString())
            : movie    ? movie->icon.value_or(QString())
            : series   ? series->cover.value_or(QString())
                       : QString();
    case progressRole: {
        // The bar shows only where no other line is below the title.
        if (!subtitle().isEmpty())
            return 0.0;
        // A finished or unstarted title gives 0.0; one left at 0.4 gives 0.4.
        const std::optional<Progress> p = progress();
        return p && !p->finished() && p->fraction() > 0 ? p->fraction() : 0.0;
    }
    case watchedRole:
        return !resolving && isWatchedProgress(progress());
    case spinnerRole:
        return resolving;
    case currentRole:
        break;
    }
    return {};
}

QVariantMap PlayerSideRows::map(int row) const
{
    QVariantMap values;
    const QModelIndex at = index(row);
    const QHash<int, QByteArray> names = roleNames();
    // Walking roleNames keeps these maps in step with what delegates see, including any role added
    // later.
    for (auto it = names.cbegin(); it != names.cend(); ++it)
        values.insert(QString::fromLatin1(it.value()), data(at, it.key()));
    return values;
}

void PlayerSideRows::marksChanged()
{
    // An empty list has no valid first or last index to report. Progress is included because it
    // depends on whether a subtitle is shown.
    if (rowCount() > 0)
        emit dataChanged(index(0), index(rowCount() - 1), {subtitleRole, failedRole, progressRole, watchedRole, spinnerRole});
}

} // namespace zelvo
