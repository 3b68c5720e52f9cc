#pragma once

#include <QCoroTask>
#include <QObject>
#include <QPointer>
#include <QQuickItem>
#include <QString>
#include <QTimer>
#include <QtQml/qqmlregistration.h>
#include <functional>
#include <optional>

namespace zelvo {

class AdultLock;

// What the television's PIN pad holds and does: the typed digits (never
// shown, only counted), the message line, the busy flag while a PIN is
// judged, and the adult lock's wrong-try wait, followed by a 1 s ticker so
// that its countdown moves. TvPinPad.qml draws it and sends the keys here.
//
// checksStoredPin: the pad asks for the stored PIN; it honours the lock's
// wait and offers "Forgot PIN". isGate: the launch lock page, which never
// closes itself.
class TvPinPadState : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(bool checksStoredPin READ checksStoredPin WRITE setChecksStoredPin NOTIFY checksStoredPinChanged)
    Q_PROPERTY(bool isGate READ isGate WRITE setIsGate NOTIFY isGateChanged)
    // How many digits are typed, and how many dots show (4, or 5 once five are typed).
    Q_PROPERTY(int count READ count NOTIFY changed)
    Q_PROPERTY(int dots READ dots NOTIFY changed)
    // The line under the dots: the wait text while the lock waits, else the error.
    Q_PROPERTY(QString message READ message NOTIFY changed)
    Q_PROPERTY(bool busy READ busy NOTIFY changed)
    Q_PROPERTY(bool waiting READ waiting NOTIFY changed)
public:
    static constexpr int kMaxDigits = 5;

    // Judges a complete PIN: an error text to show, or none when it is
    // accepted. Set by whoever opens the pad.
    using PinHook = std::function<QCoro::Task<std::optional<QString>>(QString pin)>;

    explicit TvPinPadState(QObject *parent = nullptr); // the process-wide lock
    ~TvPinPadState() override;

    PinHook onPin;

    bool checksStoredPin() const { return _checksStoredPin; }
    void setChecksStoredPin(bool on);
    bool isGate() const { return _isGate; }
    void setIsGate(bool on);
    int count() const { return int(_digits.size()); }
    int dots() const { return count() == kMaxDigits ? kMaxDigits : 4; }
    QString message() const;
    bool busy() const { return _busy; }
    bool waiting() const;

    // fromKey: typed with the remote's digit keys (not the pad's own keys).
    Q_INVOKABLE void type(int digit, bool fromKey = false);
    Q_INVOKABLE void erase();
    Q_INVOKABLE void send();
    Q_INVOKABLE void followWait();
    // onPin becomes the check of the stored PIN (unlock: a right PIN also
    // opens adult content and lowers the launch gate).
    Q_INVOKABLE void checkStoredPin(bool unlock);
    // "Forgot PIN": runs the forgot flow from context and then closes the
    // pad as its outcome asks (never on the launch page).
    Q_INVOKABLE void forgot(QQuickItem *context);
    // The pad is gone: the ticker stops and answers still under way are dropped.
    Q_INVOKABLE void dispose();

Q_SIGNALS:
    void checksStoredPinChanged();
    void isGateChanged();
    void changed();
    // Four digits came from the remote: OK sends them, a fifth digit sends five.
    void okFocusWanted();
    // The pad closes with this text: the accepted PIN, or an empty text when
    // the PIN was removed through an account.
    void accepted(const QString &pin);
    // The pad closes without a result.
    void dismissed();

private:
    QCoro::Task<void> _judge(QString pin);
    QCoro::Task<void> _forgot(QPointer<QQuickItem> context);
    void _tick();

    QPointer<AdultLock> _lock;
    bool _checksStoredPin = false;
    bool _isGate = false;
    bool _busy = false;
    bool _gone = false;
    QString _digits;
    QString _error;
    QTimer _ticker;
};

} // namespace zelvo
