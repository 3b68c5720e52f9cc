#pragma once

#include <QDateTime>
#include <QHash>
#include <QList>
#include <QObject>
#include <QString>
#include <QTimer>
#include <functional>
#include <memory>

namespace zelvo {

// Local notifications as the follow service uses them: show now, schedule
// for a time, cancel by id, list what is scheduled, and a tap that hands
// back the notification's payload. Scheduling lives here, in a timer per
// id (the desktop's notification servers have no scheduling of their
// own); a subclass only shows and closes.
class Notifier : public QObject {
    Q_OBJECT
public:
    using Clock = std::function<QDateTime()>;
    struct Note {
        qint64 id = 0;
        QString title;
        QString body;
        QString payload;
    };
    struct Scheduled {
        Note note;
        QDateTime at;
    };

    explicit Notifier(Clock clock = {}, QObject *parent = nullptr);
    ~Notifier() override;

    // A later call for the same id replaces the earlier one.
    virtual void show(const Note &note) = 0;
    void schedule(const Note &note, const QDateTime &at);
    // Drops the scheduled notification of the id and closes a shown one.
    void cancel(qint64 id);
    // (id, payload) of every notification still to come.
    QList<std::pair<qint64, QString>> pending() const;
    const QHash<qint64, Scheduled> &scheduled() const { return _scheduled; }

Q_SIGNALS:
    void tapped(const QString &payload);

protected:
    virtual void close(qint64 id) = 0;

private:
    void _arm(qint64 id);
    QDateTime _now() const { return _clock ? _clock() : QDateTime::currentDateTime(); }

    Clock _clock;
    QHash<qint64, Scheduled> _scheduled;
    QHash<qint64, QTimer *> _timers;
};

// Notifications through the session's notification server
// (org.freedesktop.Notifications): each with a "default" action, whose
// invocation is the tap.
class DbusNotifier : public Notifier {
    Q_OBJECT
public:
    explicit DbusNotifier(Clock clock = {}, QObject *parent = nullptr);

    void show(const Note &note) override;

protected:
    void close(qint64 id) override;

private Q_SLOTS:
    void _actionInvoked(uint serverId, const QString &action);
    void _closed(uint serverId, uint reason);

private:
    struct Shown {
        qint64 id = 0;
        QString payload;
    };
    QHash<uint, Shown> _shown;      // the server's id to ours
    QHash<qint64, uint> _serverIds; // ours to the server's
};

} // namespace zelvo
