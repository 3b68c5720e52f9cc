#pragma once

#include <QCoroTask>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QtQml/qqmlregistration.h>
#include <optional>

namespace zelvo {

class AdultLock;

// What the launch PIN page shows and does: whether the adult lock's launch
// gate is up, and the check of a typed PIN with the unlock flag, which
// lowers the gate when it matches.
class LaunchGate : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(bool raised READ raised NOTIFY raisedChanged)
    Q_PROPERTY(bool busy READ busy NOTIFY busyChanged)
    Q_PROPERTY(QString message READ message NOTIFY messageChanged)
    Q_PROPERTY(QString title READ title CONSTANT)
    Q_PROPERTY(QString confirmText READ confirmText CONSTANT)
public:
    explicit LaunchGate(QObject *parent = nullptr); // the process-wide lock
    LaunchGate(AdultLock *lock, QObject *parent);

    bool raised() const;
    bool busy() const { return _busy; }
    QString message() const { return _message; }
    QString title() const;
    QString confirmText() const;

    // Checks the PIN unless a check is running; the outcome arrives as
    // message (empty when it matched) and, on a match, the gate lowering.
    Q_INVOKABLE void submit(const QString &pin);

Q_SIGNALS:
    void raisedChanged();
    void busyChanged();
    void messageChanged();
    void rejected(); // a check did not pass: the page clears its field

private:
    QCoro::Task<void> _check(QString pin);
    void _setMessage(const QString &message);
    void _setBusy(bool busy);

    QPointer<AdultLock> _lock;
    bool _raised = false;
    bool _busy = false;
    QString _message;
    std::optional<QCoro::Task<void>> _running;
};

} // namespace zelvo
