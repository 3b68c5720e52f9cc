#pragma once

#include <QObject>
#include <QPointer>
#include <QtQml/qqmlregistration.h>

namespace zelvo {

class SleepTimer;

// The process-wide sleep timer as the player menus and remaining-time
// displays see it. Every change, and every second while a timed sleep
// runs, notifies.
class PlaybacksSleepTimer : public QObject {
    Q_OBJECT
    QML_NAMED_ELEMENT(SleepTimer)
    QML_SINGLETON
    Q_PROPERTY(bool isSet READ isSet NOTIFY changed)
    Q_PROPERTY(bool endOfTitle READ endOfTitle NOTIFY changed)
    // The started duration in whole minutes; -1 without a timed sleep.
    Q_PROPERTY(int minutes READ minutes NOTIFY changed)
    // Whole seconds left, rounded up; -1 without a timed sleep.
    Q_PROPERTY(int remainingSeconds READ remainingSeconds NOTIFY changed)
public:
    explicit PlaybacksSleepTimer(QObject *parent = nullptr); // the process-wide timer
    PlaybacksSleepTimer(SleepTimer *timer, QObject *parent);

    bool isSet() const;
    bool endOfTitle() const;
    int minutes() const;
    int remainingSeconds() const;

    Q_INVOKABLE void start(int minutes);
    Q_INVOKABLE void startEndOfTitle();
    Q_INVOKABLE void cancel();
    // True when the sleep was set for the end of the title and so fired.
    Q_INVOKABLE bool titleEnded();

Q_SIGNALS:
    void changed();
    void fired();

private:
    QPointer<SleepTimer> _timer;
};

} // namespace zelvo
