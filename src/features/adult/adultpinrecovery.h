#pragma once

#include <QCoroTask>
#include <QObject>
#include <QPointer>
#include <QString>

namespace zelvo {

class AdultLock;

// The state of the forgot-PIN dialog: hands the typed password or link to
// the adult lock, which removes the PIN when it opens a saved account.
// Failed tries count against the same limit as PINs.
class AdultPinRecovery : public QObject {
    Q_OBJECT
    // At least one recovery account is an M3U account.
    Q_PROPERTY(bool acceptsLink READ acceptsLink WRITE setAcceptsLink NOTIFY acceptsLinkChanged)
    Q_PROPERTY(bool busy READ busy NOTIFY stateChanged)
    Q_PROPERTY(QString error READ error NOTIFY stateChanged)
public:
    explicit AdultPinRecovery(QObject *parent = nullptr); // the process-wide lock
    AdultPinRecovery(AdultLock *lock, QObject *parent);

    bool acceptsLink() const { return _acceptsLink; }
    void setAcceptsLink(bool acceptsLink);
    bool busy() const { return _busy; }
    QString error() const { return _error; }

    Q_INVOKABLE void submit(const QString &text);

Q_SIGNALS:
    void acceptsLinkChanged();
    void stateChanged();
    void recovered(); // the PIN is removed

private:
    QCoro::Task<void> _recover(QString text);

    QPointer<AdultLock> _lock;
    bool _acceptsLink = false;
    bool _busy = false;
    QString _error;
};

} // namespace zelvo
