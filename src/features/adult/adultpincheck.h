#pragma once

#include <QCoroTask>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>

namespace zelvo {

class AdultLock;

// The state of one PIN dialog: checks a typed PIN with the adult lock,
// says what went wrong, and follows the lock's wait after too many wrong
// tries, ticking once a second so that the countdown advances and the
// controls come back when it ends.
class AdultPinCheck : public QObject {
    Q_OBJECT
    // A correct PIN also unlocks adult content (and lowers the launch gate).
    Q_PROPERTY(bool unlock READ unlock WRITE setUnlock NOTIFY unlockChanged)
    // The dialog is the launch gate's page: it never closes itself.
    Q_PROPERTY(bool asGate READ asGate WRITE setAsGate NOTIFY asGateChanged)
    Q_PROPERTY(bool busy READ busy NOTIFY stateChanged)
    Q_PROPERTY(bool waiting READ waiting NOTIFY stateChanged)
    // The line under the field: the countdown while waiting, else the error.
    Q_PROPERTY(QString errorLine READ errorLine NOTIFY stateChanged)
public:
    explicit AdultPinCheck(QObject *parent = nullptr); // the process-wide lock
    AdultPinCheck(AdultLock *lock, QObject *parent);

    bool unlock() const { return _unlock; }
    void setUnlock(bool unlock);
    bool asGate() const { return _asGate; }
    void setAsGate(bool asGate);
    bool busy() const { return _busy; }
    bool waiting() const;
    QString errorLine() const;

    Q_INVOKABLE void submit(const QString &text);

Q_SIGNALS:
    void unlockChanged();
    void asGateChanged();
    void stateChanged();
    void passed();  // the PIN was right and the dialog closes with true
    void refused(); // the check did not pass: the field is cleared

private:
    QCoro::Task<void> _check(QString pin);
    void _follow();
    void _tick();

    QPointer<AdultLock> _lock;
    bool _unlock = true;
    bool _asGate = false;
    bool _busy = false;
    QString _error;
    QTimer _refresh;
};

} // namespace zelvo
