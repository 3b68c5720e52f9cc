/*
 * Keeps notifications waiting until their time and passes them to the desktop's notification
 * server over the session bus. A scheduled note sits in a table with one timer per id; when the
 * timer fires and the time has come, the note leaves the table and goes to show(). The D-Bus side
 * learns the server's id from the asynchronous reply and records it in two maps, one for each
 * direction. Signals from the server are looked up there, so a tap finds its payload and a closed
 * notification is forgotten.
 */
#include "features/follow/notifier.h"

#include "core/log.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QVariantMap>
#include <limits>

namespace zelvo {

namespace {

const QString kService = QStringLiteral("org.freedesktop.Notifications");
const QString kPath = QStringLiteral("/org/freedesktop/Notifications");
const QString kInterface = QStringLiteral("org.freedesktop.Notifications");

// QTimer counts in int milliseconds: a farther time is reached in steps.
constexpr qint64 kLongestWaitMs = 24LL * 3600 * 1000;

} // namespace

Notifier::Notifier(Clock clock, QObject *parent)
    : QObject(parent)
    , _clock(std::move(clock))
{
}

Notifier::~Notifier() = default;

void Notifier::schedule(const Note &note, const QDateTime &at)
{
    _scheduled.insert(note.id, {note, at});
    _arm(note.id);
}

void Notifier::_arm(qint64 id)
{
    // A reference into the hash, so a new id gets its slot here and a rescheduled one restarts its
    // existing timer. The callback captures just the id and reads the entry afresh, so it sees the
    // replaced note and time.
    QTimer *&timer = _timers[id];
    if (!timer) {
        timer = new QTimer(this);
        timer->setSingleShot(true);
        timer->setTimerType(Qt::PreciseTimer);
        connect(timer, &QTimer::timeout, this, [this, id] {
            const auto found = _scheduled.constFind(id);
            if (found == _scheduled.cend())
                return;
            if (_now() < found->at) {
                _arm(id);
                return;
            }
            // Copied first, because the removal invalidates the iterator. The timer is deleted
            // later since this code runs inside its own signal.
            const Note note = found->note;
            _scheduled.remove(id);
            if (QTimer *done = _timers.take(id))
                done->deleteLater();
            show(note);
        });
    }
    // A time 30 hours off waits 24 hours, finds itself early and arms again for 6; a past time
    // gives 0 and fires on the next event loop pass.
    const qint64 wait = std::clamp<qint64>(_now().msecsTo(_scheduled.value(id).at), 0, kLongestWaitMs);
    timer->start(int(wait));
}

void Notifier::cancel(qint64 id)
{
    _scheduled.remove(id);
    if (QTimer *timer = _timers.take(id))
        timer->deleteLater();
    close(id);
}

QList<std::pair<qint64, QString>> Notifier::pending() const
{
    QList<std::pair<qint64, QString>> list;
    for (auto it = _scheduled.cbegin(); it != _scheduled.cend(); ++it)
        list.append({it.key(), it->note.payload});
    std::sort(list.begin(), list.end());
    return list;
}

DbusNotifier::DbusNotifier(Clock clock, QObject *parent)
    : Notifier(std::move(clock), parent)
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    bus.connect(kService, kPath, kInterface, QStringLiteral("ActionInvoked"), this,
                SLOT(_actionInvoked(uint, QString)));
    bus.connect(kService, kPath, kInterface, QStringLiteral("NotificationClosed"), this, SLOT(_closed(uint, uint)));
}

void DbusNotifier::show(const Note &note)
{
    QDBusMessage call = QDBusMessage::createMethodCall(kService, kPath, kInterface, QStringLiteral("Notify"));
    // A known server id replaces that notification in place, while 0 asks for a new one; -1 leaves
    // the expiry to the server.
    call << QStringLiteral("Zelvo IPTV") << _serverIds.value(note.id, 0u) << QString() << note.title << note.body
         << QStringList {QStringLiteral("default"), QStringLiteral("Open")} << QVariantMap() << qint32(-1);
    auto *watcher = new QDBusPendingCallWatcher(QDBusConnection::sessionBus().asyncCall(call), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this, note](QDBusPendingCallWatcher *done) {
        done->deleteLater();
        const QDBusPendingReply<uint> reply = *done;
        if (reply.isError()) {
            zlog("follow", QStringLiteral("notify %1: %2").arg(note.id).arg(reply.error().message()));
            return;
        }
        const uint serverId = reply.value();
        _shown.insert(serverId, {note.id, note.payload});
        _serverIds.insert(note.id, serverId);
    });
}

void DbusNotifier::close(qint64 id)
{
    // The maps stay untouched here: the entries go when the server reports the closing.
    const auto found = _serverIds.constFind(id);
    if (found == _serverIds.cend())
        return;
    QDBusMessage call = QDBusMessage::createMethodCall(kService, kPath, kInterface, QStringLiteral("CloseNotification"));
    call << *found;
    QDBusConnection::sessionBus().asyncCall(call);
}

void DbusNotifier::_actionInvoked(uint serverId, const QString &action)
{
    const auto found = _shown.constFind(serverId);
    if (found == _shown.cend() || action != QLatin1String("default"))
        return;
    Q_EMIT tapped(found->payload);
}

void DbusNotifier::_closed(uint serverId, uint reason)
{
    Q_UNUSED(reason);
    const auto found = _shown.constFind(serverId);
    if (found == _shown.cend())
        return;
    // If note 5 was shown as 12 and then as 15, the closing of 12 must leave the link from 5 to
    // 15.
    if (_serverIds.value(found->id) == serverId)
        _serverIds.remove(found->id);
    // Servers close a notification after its action, and send the action
    // first: forgetting it here loses no tap.
    _shown.remove(serverId);
}

} // namespace zelvo
