#pragma once

#include <QJSValue>
#include <QObject>
#include <QString>
#include <QVariantList>
#include <optional>
#include <QtQml/qqmlregistration.h>

namespace zelvo {

// What the devices page and the home banner show of the device list
// service: read anew from the service, the device identity and the app
// state on every change of any of them; nothing is kept here. A build
// without a server lists this device alone, with the reason.
class DevicesList : public QObject {
    Q_OBJECT
    QML_ELEMENT
    // "noAccount", "public" or "list".
    Q_PROPERTY(QString mode READ mode NOTIFY changed)
    Q_PROPERTY(bool busy READ busy NOTIFY changed)
    // The thin bar: a request runs, or the account code is still derived.
    Q_PROPERTY(bool progress READ progress NOTIFY changed)
    // The error row's sentence; empty: no row.
    Q_PROPERTY(QString errorText READ errorText NOTIFY changed)
    // The error row's "Try again": not when no server can be asked.
    Q_PROPERTY(bool canRetry READ canRetry NOTIFY changed)
    // {icon, label, time} per alert, newest first.
    Q_PROPERTY(QVariantList alerts READ alerts NOTIFY alertsChanged)
    // {key, icon, label, subtitle, isThis} per device in server order.
    Q_PROPERTY(QVariantList devices READ devices NOTIFY devicesChanged)
    // The banner's line about the newest alert; empty without alerts.
    Q_PROPERTY(QString bannerText READ bannerText NOTIFY changed)
public:
    explicit DevicesList(QObject *parent = nullptr);

    QString mode() const;
    bool busy() const;
    bool progress() const;
    QString errorText() const;
    bool canRetry() const;
    const QVariantList &alerts() const { return _alerts; }
    const QVariantList &devices() const { return _devices; }
    QString bannerText() const;

    Q_INVOKABLE void refresh();
    // Once per run, the notification permission question.
    Q_INVOKABLE void askPermission(bool afterFrame);
    // done(ok) when the alerts were acknowledged.
    Q_INVOKABLE void dismissAll(const QJSValue &done);
    // done(ok, sentence): the device of that key forgotten, else why not.
    Q_INVOKABLE void forget(const QString &key, const QJSValue &done);

Q_SIGNALS:
    void changed();
    // Only when the rows differ: rebuilt rows would close an open menu.
    void alertsChanged();
    void devicesChanged();

private:
    void _update();
    QVariantList _alertRows() const;
    QVariantList _deviceRows() const;

    QVariantList _alerts;
    QVariantList _devices;
};

} // namespace zelvo
