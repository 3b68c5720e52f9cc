/*
 * Builds the rows for followed series and for coming program reminders from the account's store,
 * leaving out what the adult lock hides. recompute() rebuilds both lists from nothing and then
 * emits changed(). With the default constructor, filling and connecting wait for
 * componentComplete(); the other constructor fills at once from the inputs and clock it is given.
 * Removals go to FollowService and show here after the next recompute().
 */
#include "ui/browse/followscontroller.h"

#include "data/formatting.h"
#include "features/follow/followservice.h"
#include "data/userstore/userstore.h"
#include "features/adult/adultlock.h"
#include "state/appstate.h"
#include "ui/kit/l10n.h"

#include <QDateTime>
#include <QLocale>
#include <algorithm>

namespace zelvo {

namespace {

const AdultLock *lockOf(const BrowseInputs &in)
{
    return in.adult ? in.adult() : nullptr;
}

// QCborValue::toString() gives an empty string for anything but a string, so other types are
// written out here. A missing map entry reads as undefined and becomes "null".
QString textOf(const QCborValue &value)
{
    if (value.isString())
        return value.toString();
    if (value.isInteger())
        return QString::number(value.toInteger());
    if (value.isDouble())
        return QString::number(value.toDouble());
    if (value.isBool())
        return value.toBool() ? QStringLiteral("true") : QStringLiteral("false");
    if (value.isNull() || value.isUndefined())
        return QStringLiteral("null");
    return value.toDiagnosticNotation();
}

// Fractions are cut, so 12.9 gives 12, and other types give 0. A reminder without a start time
// therefore counts as long past and is dropped.
qint64 integerOf(const QCborValue &value)
{
    if (value.isInteger())
        return value.toInteger();
    if (value.isDouble())
        return qint64(value.toDouble());
    return 0;
}

} // namespace

FollowsController::FollowsController(QObject *parent)
    : QObject(parent), _in(BrowseInputs::app()), _clock([] { return QDateTime::currentMSecsSinceEpoch(); })
{
}

FollowsController::FollowsController(BrowseInputs inputs, Clock clock, QObject *parent)
    : QObject(parent), _in(std::move(inputs)), _clock(std::move(clock))
{
    recompute();
}

void FollowsController::componentComplete()
{
    AppState &app = AppState::instance();
    connect(&app, &AppState::catalogChanged, this, &FollowsController::recompute);
    connect(&app, &AppState::catalogStatusChanged, this, &FollowsController::recompute);
    connect(&AdultLock::instance(), &AdultLock::changed, this, &FollowsController::recompute);
    recompute();
}

bool FollowsController::hasStore() const
{
    return _in.userStore() != nullptr;
}

QString FollowsController::seriesHeaderFor(const AppLocalizations &l)
{
    return UpperL10n::upper(l, l.pick(QStringLiteral("Series"), QStringLiteral("Diziler")));
}

QString FollowsController::remindersHeaderFor(const AppLocalizations &l)
{
    return UpperL10n::upper(l, l.pick(QStringLiteral("Program Reminders"), QStringLiteral("Program Hatırlatmaları")));
}

QString FollowsController::seriesHeader() const
{
    return seriesHeaderFor(*L10n::active());
}

QString FollowsController::remindersHeader() const
{
    return remindersHeaderFor(*L10n::active());
}

// Adult keys pass only if the lock exists, shows adult content and is not guarding; without a lock
// they are hidden.
bool FollowsController::shown(const Catalog &catalog, const AdultLock *lock, const QString &key)
{
    if (lock && lock->showAdult() && !lock->guarding())
        return true;
    return !catalog.isAdultKey(key);
}

QVariantList FollowsController::seriesRows(const QCborMap &followed, const Catalog &catalog,
                                           const AdultLock *lock, const AppLocalizations &l)
{
    QVariantList rows;
    for (auto it = followed.constBegin(); it != followed.constEnd(); ++it) {
        // The map's key may be a string or a number; both lead to the same catalogue key, such as
        // "series:42".
        const QString id = it.key().isString() ? it.key().toString() : textOf(it.key());
        const QString key = QStringLiteral("series:") + id;
        if (!shown(catalog, lock, key))
            continue;
        const QCborMap entry = it.value().toMap();
        const ItemPtr item = catalog.byKey.value(key);
        QString title = entry.value(QStringLiteral("n")).toString();
        // The stored name comes first, then the catalogue's, then the id, as in "#42", so a series
        // that has left the catalogue still has a title.
        if (title.isEmpty())
            title = item ? item->name : QStringLiteral("#") + id;
        const qint64 count = integerOf(entry.value(QStringLiteral("c")));
        const QString known = l.isTurkish() ? QStringLiteral("%1 bölüm biliniyor").arg(count)
                              : count == 1  ? QStringLiteral("1 episode known")
                                            : QStringLiteral("%1 episodes known").arg(count);
        // The row opens only if the catalogue still has the series. An id that is not a number
        // becomes 0 here, while the key keeps its text.
        rows.append(QVariantMap{{QStringLiteral("id"), id.toLongLong()},
                                {QStringLiteral("key"), key},
                                {QStringLiteral("title"), title},
                                {QStringLiteral("subtitle"), known},
                                {QStringLiteral("opens"), item && item->section == Section::series}});
    }
    return rows;
}

// Shows local time. 5 March, 18:30 reads "05.03 18:30" in Turkish and "3/5 6:30 PM" otherwise.
QString FollowsController::startText(const AppLocalizations &l, qint64 startMs)
{
    const QDateTime start = QDateTime::fromMSecsSinceEpoch(startMs);
    const QLocale locale(l.isTurkish() ? QStringLiteral("tr_TR") : QStringLiteral("en_US"));
    return locale.toString(start, l.isTurkish() ? QStringLiteral("dd.MM HH:mm") : QStringLiteral("M/d h:mm AP"));
}

QVariantList FollowsController::reminderRows(const QCborArray &reminders, qint64 now, const Catalog &catalog,
                                             const AdultLock *lock, const AppLocalizations &l)
{
    QList<QCborMap> kept;
    for (const QCborValue &value : reminders) {
        const QCborMap entry = value.toMap();
        const qint64 start = integerOf(entry.value(QStringLiteral("s")));
        // The comparison is strict, so a program starting at this very moment is already left out.
        if (start > now && shown(catalog, lock, entry.value(QStringLiteral("ch")).toString()))
            kept.append(entry);
    }
    // The stable sort keeps reminders with the same start in their stored order.
    std::stable_sort(kept.begin(), kept.end(), [](const QCborMap &a, const QCborMap &b) {
        return integerOf(a.value(QStringLiteral("s"))) < integerOf(b.value(QStringLiteral("s")));
    });
    QVariantList rows;
    for (const QCborMap &entry : kept) {
        rows.append(QVariantMap{
            {QStringLiteral("id"), integerOf(entry.value(QStringLiteral("id")))},
            {QStringLiteral("title"), textOf(entry.value(QStringLiteral("t")))},
            {QStringLiteral("subtitle"), entry.value(QStringLiteral("cn")).toString() + QStringLiteral(" · ")
                                             + startText(l, integerOf(entry.value(QStringLiteral("s"))))}});
    }
    return rows;
}

void FollowsController::recompute()
{
    // Cleared first, so that without a store or catalogue the lists end up empty instead of
    // keeping the former account's rows; changed() is emitted either way.
    _series.clear();
    _reminders.clear();
    UserStore *store = _in.userStore();
    const CatalogPtr catalog = _in.catalog();
    if (store && catalog) {
        // Holds the language object while both lists are built, so their texts are in the same
        // language.
        const L10nPtr l = L10n::active();
        _series = seriesRows(store->followedSeries(), *catalog, lockOf(_in), *l);
        _reminders = reminderRows(store->reminders(), _clock(), *catalog, lockOf(_in), *l);
    }
    Q_EMIT changed();
}

void FollowsController::unfollow(qint64 seriesId)
{
    FollowService::instance().unfollowSeries(seriesId);
}

void FollowsController::removeReminder(qint64 notificationId)
{
    // The task is not awaited. A QCoro coroutine goes on after its task object is destroyed, so
    // the cancelling may finish after this method has returned.
    QCoro::Task<void> cancelling = FollowService::instance().cancelReminder(notificationId);
    Q_UNUSED(cancelling);
}

} // namespace zelvo
