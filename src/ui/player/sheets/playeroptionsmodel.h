#pragma once

#include <QObject>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

namespace zelvo {

class SleepTimer;

// The options sheet: speed (only when the caller gives one), aspect and
// the program-wide sleep timer. It keeps the speed and aspect it shows so
// its marks follow the taps; the caller applies them from the signals.
class PlayerOptionsModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    // Below 0: no speed section.
    Q_PROPERTY(double speed READ speed WRITE setSpeed NOTIFY changed)
    // A VideoAspect as its number.
    Q_PROPERTY(int aspect READ aspect WRITE setAspect NOTIFY changed)
    Q_PROPERTY(bool endOfTitle READ endOfTitle WRITE setEndOfTitle NOTIFY changed)
    // {value, label, key, marked} per chip.
    Q_PROPERTY(QVariantList speeds READ speeds NOTIFY changed)
    Q_PROPERTY(QVariantList aspects READ aspects NOTIFY changed)
    // {minutes (0 off, -1 end of title), label, key, marked}.
    Q_PROPERTY(QVariantList sleeps READ sleeps NOTIFY changed)
    Q_PROPERTY(QString sleepNote READ sleepNote NOTIFY changed)
public:
    explicit PlayerOptionsModel(QObject *parent = nullptr);

    double speed() const { return _speed; }
    void setSpeed(double speed);
    int aspect() const { return _aspect; }
    void setAspect(int aspect);
    bool endOfTitle() const { return _endOfTitle; }
    void setEndOfTitle(bool on);

    QVariantList speeds() const;
    QVariantList aspects() const;
    QVariantList sleeps() const;
    QString sleepNote() const;

    Q_INVOKABLE void pickSpeed(double speed);
    Q_INVOKABLE void pickAspect(int aspect);
    Q_INVOKABLE void pickSleep(int minutes);

signals:
    void changed();
    void speedPicked(double speed);
    void aspectPicked(int aspect);

private:
    SleepTimer &timer() const;

    double _speed = -1;
    int _aspect = 0;
    bool _endOfTitle = true;
};

} // namespace zelvo
