/*
 * Gives QML the watch mark rules: marks and labels are read at once, while a marking runs on as a
 * coroutine and reports through a script callback.
 */
#include "ui/kit/cards/watchmarks.h"

#include "state/appstate.h"
#include "ui/kit/l10n.h"
#include "ui/kit/cards/watchmarkrules.h"

#include <QCoroTask>
#include <QPointer>
#include <algorithm>

namespace zelvo {

namespace {

// The parameters are taken by value because they must outlive the caller's references while
// episodes load. The weak context turns null if the view is destroyed meanwhile, and the callback
// is then skipped.
QCoro::Task<void> markAndAnswer(QPointer<QQuickItem> context, ItemPtr item, bool watched, QJSValue done)
{
    QCoro::Task<bool> marking = setItemWatched(std::move(item), watched);
    const bool answer = co_await marking;
    if (context && context->window() && done.isCallable())
        done.call({QJSValue(answer)});
}

} // namespace

QVariantMap watchMarkMap(const WatchMark &mark, const AppLocalizations &l)
{
    return {
        {QStringLiteral("watched"), mark.watched},
        {QStringLiteral("finished"), mark.finished},
        {QStringLiteral("watchedCount"), mark.episodes ? mark.episodes->first : -1},
        {QStringLiteral("totalCount"), mark.episodes ? mark.episodes->second : -1},
        {QStringLiteral("label"), watchMarkLabel(mark, l)},
    };
}

QVariantMap WatchMarks::markOf(const QString &key)
{
    const AppState &state = AppState::instance();
    const ItemPtr item = state.catalog()->item(key);
    const WatchMark mark = item ? WatchMark::of(state.userStore(), *item) : WatchMark();
    return watchMarkMap(mark, *L10n::active());
}

QString WatchMarks::filterLabel(int filter)
{
    // Clamping keeps the cast inside the enum: -1 becomes 0 and 7 becomes 2.
    return watchFilterLabel(*L10n::active(), WatchFilter(std::clamp(filter, 0, 2)));
}

void WatchMarks::setItemWatched(QQuickItem *context, const QString &key, bool watched, const QJSValue &done)
{
    // The returned task may be dropped, since a QCoro task starts at once and runs on without its
    // handle.
    markAndAnswer(context, AppState::instance().catalog()->item(key), watched, done);
}

} // namespace zelvo
