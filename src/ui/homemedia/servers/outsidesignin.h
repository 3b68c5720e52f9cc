#pragma once

#include "homenet/webdav/webdavclient.h"

#include <QCoroTask>
#include <QObject>
#include <QString>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>
#include <functional>

namespace zelvo {

// The state of the outside sign-in sheet: the address (shown, or edited once
// changed or refused, and never back), user name, password, busy and the
// error. Connecting checks the sign-in before the sheet closes with it.
class OutsideSignIn : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString address READ address WRITE setAddress NOTIFY changed)
    Q_PROPERTY(QString user READ user WRITE setUser NOTIFY changed)
    Q_PROPERTY(QString password READ password WRITE setPassword NOTIFY changed)
    Q_PROPERTY(QString shownAddress READ shownAddress NOTIFY changed)
    Q_PROPERTY(bool editing READ editing NOTIFY changed)
    Q_PROPERTY(bool busy READ busy NOTIFY changed)
    Q_PROPERTY(QString error READ error NOTIFY changed)
public:
    // The sign-in check; the facade's checkOutside unless a test replaces it.
    using Check = std::function<QCoro::Task<WebdavCheck>(QString address, QString user, QString password)>;
    static Check check;

    explicit OutsideSignIn(QObject *parent = nullptr);
    ~OutsideSignIn() override;

    QString address() const { return _address; }
    void setAddress(const QString &text);
    QString user() const { return _user; }
    void setUser(const QString &text);
    QString password() const { return _password; }
    void setPassword(const QString &text);
    // The address as the list shows it, or the raw text when it does not parse.
    QString shownAddress() const;
    bool editing() const { return _editing; }
    bool busy() const { return _busy; }
    QString error() const { return _error; }

    Q_INVOKABLE void startEditing();
    // Checks and, on success, emits accepted.
    Q_INVOKABLE void connectAndSave();

signals:
    void changed();
    // {"address", "username", "password"}
    void accepted(const QVariantMap &login);

private:
    QCoro::Task<void> _connect();

    QString _address;
    QString _user;
    QString _password;
    bool _editing = false;
    bool _busy = false;
    QString _error;
    std::shared_ptr<bool> _alive = std::make_shared<bool>(true);
};

} // namespace zelvo
