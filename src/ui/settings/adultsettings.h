#pragma once

#include <QJSValue>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QtQml/qqmlregistration.h>

namespace zelvo {

// What the adult content section reads and writes, through the adult lock.
// The PIN checks are the section's: it writes here only after one passed.
// Every value is read when asked, so a switch never shows a value that is
// not stored.
class AdultSettings : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(bool showAdult READ showAdult NOTIFY changed)
    Q_PROPERTY(bool hideAdultWatched READ hideAdultWatched NOTIFY changed)
    Q_PROPERTY(bool hasPin READ hasPin NOTIFY changed)
    Q_PROPERTY(bool pinAtLaunch READ pinAtLaunch NOTIFY changed)
public:
    explicit AdultSettings(QObject *parent = nullptr);

    bool showAdult() const;
    bool hideAdultWatched() const;
    bool hasPin() const;
    bool pinAtLaunch() const;

    // Starts the change (written, locked again when off, the catalogue
    // rebuilt); done() once it is complete.
    Q_INVOKABLE void setShowAdult(bool on, const QJSValue &done = {});
    Q_INVOKABLE void setHideAdultWatched(bool on);
    Q_INVOKABLE void setPinAtLaunch(bool on);
    // done(bool): whether the PIN was stored.
    Q_INVOKABLE void setPin(const QString &pin, const QJSValue &done);
    // done(bool): whether a PIN was there to remove.
    Q_INVOKABLE void removePin(const QJSValue &done);

Q_SIGNALS:
    void changed();
};

} // namespace zelvo
