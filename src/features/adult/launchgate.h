#pragma once

#include <QList>
#include <QObject>
#include <QPointer>
#include <functional>

namespace zelvo {

class AdultLock;

// The adult lock's launch gate as the gate layer follows it. When the gate
// rises, players that show adult content are paused first (pausePlayers,
// which the interface installs), so that nothing of them is heard or seen
// under the gate; they stay paused after it.
// Dialogs open on the gate page are held here, so that a back request
// closes them before it reaches the gate.
class LaunchGate : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool raised READ raised NOTIFY raisedChanged)
public:
    explicit LaunchGate(QObject *parent = nullptr); // the process-wide lock
    LaunchGate(AdultLock *lock, QObject *parent);

    bool raised() const { return _raised; }

    // Called as the gate rises, before raisedChanged; none by default.
    std::function<void()> pausePlayers;

    // A popup shown on the gate page; forgotten when it is destroyed.
    Q_INVOKABLE void holdDialog(QObject *popup);
    // Closes the newest open held dialog; false when none is open.
    bool closeTopDialog();

Q_SIGNALS:
    void raisedChanged();

private:
    void _follow();

    QPointer<AdultLock> _lock;
    bool _raised = false;
    QList<QPointer<QObject>> _dialogs;
};

} // namespace zelvo
