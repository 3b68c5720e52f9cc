#include "tv/ui/kit/options/tvoptions.h"

#include "core/log.h"
#include "data/userstore/userstore.h"
#include "l10n/applocalizationsdelegate.h"
#include "player/playqueue.h"
#include "state/appstate.h"
#include "tv/ui/kit/dialogs/tvdialogs.h"
#include "tv/ui/kit/dialogs/tvmessenger.h"
#include "tv/ui/kit/tvhooks.h"
#include "ui/kit/cards/watchmarkrules.h"

#include <QPointer>
#include <QQuickItem>

namespace zelvo {

namespace {

const QString kOptionsFile = QStringLiteral("TvOptionsDialog");
const QString kHomeMediaPage = QStringLiteral("TvServerScreen");
constexpr int kNoteMs = 2000;

QString optionText(const char16_t *english, const char16_t *turkish)
{
    return AppLocalizationsDelegate::active()->pick(QString::fromUtf16(english), QString::fromUtf16(turkish));
}

std::optional<QString> chosenId(const QVariant &result)
{
    if (result.typeId() != QMetaType::QString)
        return std::nullopt;
    return result.toString();
}

void noteFor2s(const QString &text)
{
    TvMessenger::instance().show(text, kNoteMs);
}

QStringList keysOf(const ItemList &items)
{
    QStringList keys;
    keys.reserve(items.size());
    for (const ItemPtr &item : items) {
        if (item)
            keys.append(item->key);
    }
    return keys;
}

// The movies of the list up to and including the item, by key; empty when
// the list does not hold it.
QStringList moviesUpTo(const ItemList &list, const CatalogItem &item)
{
    if (item.section != Section::movies)
        return {};
    return videosUpTo<QString>(keysOf(list), item.key,
                               [](const QString &key) { return key.startsWith(QLatin1String("movie:")); });
}

QList<TvOption> markOptions(const UserStore &store, const CatalogItem &item, bool upTo)
{
    QList<TvOption> options;
    if (item.section == Section::series) {
        if (!store.isSeriesWatched(item.key))
            options.append({QStringLiteral("done_all"), QStringLiteral("on"),
                            optionText(u"Mark all as watched", u"Tümünü izlendi olarak işaretle")});
        if (store.watchedEpisodeCount(item.key) > 0)
            options.append({QStringLiteral("remove_done"), QStringLiteral("off"),
                            optionText(u"Mark all as unwatched", u"Tümünü izlenmedi olarak işaretle")});
    } else if (store.isWatched(item.key)) {
        options.append({QStringLiteral("remove_done"), QStringLiteral("off"),
                        optionText(u"Mark as unwatched", u"İzlenmedi olarak işaretle")});
    } else {
        options.append({QStringLiteral("check_circle"), QStringLiteral("on"),
                        optionText(u"Mark as watched", u"İzlendi olarak işaretle")});
    }
    if (upTo)
        options.append({QStringLiteral("playlist_add_check"), QStringLiteral("upTo"),
                        optionText(u"Mark watched up to here", u"Buraya kadar izlendi olarak işaretle")});
    return options;
}

QString watchedNote()
{
    return optionText(u"Marked as watched", u"İzlendi olarak işaretlendi");
}

ItemPtr itemOfKey(const QString &key)
{
    const CatalogPtr catalog = AppState::instance().catalog();
    return catalog ? catalog->item(key) : nullptr;
}

void callDone(const QJSValue &done, const QJSValueList &arguments)
{
    if (!done.isCallable())
        return;
    const QJSValue result = QJSValue(done).call(arguments);
    if (result.isError())
        zlog("tv", QStringLiteral("option answer failed: %1").arg(result.toString()), LogLevel::warning);
}

// Hands a task's end to a QML callback, unless the singleton (and with it
// the engine that made the callback) is gone.
QCoro::Task<void> answerQml(QPointer<TvOptions> self, QCoro::Task<bool> task, QJSValue done)
{
    const bool value = co_await task;
    if (self)
        callDone(done, {QJSValue(value)});
}

QCoro::Task<void> answerQml(QPointer<TvOptions> self, QCoro::Task<void> task, QJSValue done)
{
    co_await task;
    if (self)
        callDone(done, {});
}

} // namespace

QVariantMap TvOptions::properties(const QString &title, const QList<TvOption> &options,
                                  const std::optional<QString> &focus, const std::optional<QString> &note)
{
    QVariantList list;
    list.reserve(options.size());
    for (const TvOption &option : options)
        list.append(QVariantMap{{QStringLiteral("icon"), option.icon},
                                {QStringLiteral("id"), option.id},
                                {QStringLiteral("label"), option.label}});
    return {{QStringLiteral("title"), title},
            {QStringLiteral("options"), list},
            {QStringLiteral("focusId"), focus.value_or(QString())},
            {QStringLiteral("note"), note.value_or(QString())},
            {QStringLiteral("cancelText"), optionText(u"Cancel", u"Vazgeç")}};
}

QCoro::Task<std::optional<QString>> showTvOptions(QQuickItem *context, QString title, QList<TvOption> options,
                                                  std::optional<QString> focus, std::optional<QString> note)
{
    const QVariantMap properties = TvOptions::properties(title, options, focus, note);
    const QVariant result = co_await TvDialogs::show(context, kOptionsFile, properties);
    co_return chosenId(result);
}

QCoro::Task<bool> tvItemOptions(QQuickItem *context, ItemPtr item, ItemList list)
{
    const QPointer<UserStore> store = AppState::instance().userStore();
    if (!store || !item || item->section == Section::live)
        co_return false;
    const QStringList run = moviesUpTo(list, *item);
    const QPointer<QQuickItem> view(context);
    const std::optional<QString> chosen =
        co_await showTvOptions(context, item->name, markOptions(*store, *item, !run.isEmpty()));
    if (!chosen || !view)
        co_return false;
    if (*chosen == QLatin1String("upTo")) {
        if (!store)
            co_return false;
        store->markItemsWatched(run);
        noteFor2s(watchedNote());
        co_return true;
    }
    const bool on = *chosen == QLatin1String("on");
    const bool changed = co_await setItemWatched(item, on);
    if (!changed)
        noteFor2s(optionText(u"Couldn't load the episodes. Try again.", u"Bölümler yüklenemedi. Yeniden deneyin."));
    else
        noteFor2s(on ? watchedNote() : optionText(u"Marked as unwatched", u"İzlenmedi olarak işaretlendi"));
    co_return changed;
}

QString tvClock(qint64 ms)
{
    const qint64 total = qMax<qint64>(0, ms) / 1000;
    const qint64 hours = total / 3600;
    const auto two = [](qint64 n) { return QStringLiteral("%1").arg(n, 2, 10, QLatin1Char('0')); };
    const QString minSec = two(total / 60 % 60) + QLatin1Char(':') + two(total % 60);
    return hours > 0 ? QString::number(hours) + QLatin1Char(':') + minSec : minSec;
}

QCoro::Task<void> tvOpenHomeMedia(QQuickItem *context)
{
    if (!TvHooks::pushPage)
        co_return;
    co_await TvHooks::pushPage(context, kHomeMediaPage, {});
}

void TvOptions::show(QQuickItem *anchor, const QString &title, const QVariantList &options, const QString &focus,
                     const QString &note, const QJSValue &done)
{
    QList<TvOption> parsed;
    parsed.reserve(options.size());
    for (const QVariant &entry : options) {
        const QVariantMap map = entry.toMap();
        parsed.append({map.value(QStringLiteral("icon")).toString(), map.value(QStringLiteral("id")).toString(),
                       map.value(QStringLiteral("label")).toString()});
    }
    const auto given = [](const QString &text) {
        return text.isEmpty() ? std::nullopt : std::optional<QString>(text);
    };
    TvDialogs::open(anchor, kOptionsFile, properties(title, parsed, given(focus), given(note)),
                    [done](const QVariant &result) {
                        const std::optional<QString> id = chosenId(result);
                        callDone(done, {id ? QJSValue(*id) : QJSValue()});
                    });
}

void TvOptions::itemOptions(QQuickItem *anchor, const QString &key, const QStringList &listKeys,
                            const QJSValue &done)
{
    ItemList list;
    list.reserve(listKeys.size());
    for (const QString &listed : listKeys) {
        if (ItemPtr item = itemOfKey(listed))
            list.append(item);
    }
    answerQml(this, tvItemOptions(anchor, itemOfKey(key), list), done);
}

void TvOptions::openHomeMedia(QQuickItem *anchor, const QJSValue &done)
{
    answerQml(this, tvOpenHomeMedia(anchor), done);
}

} // namespace zelvo
