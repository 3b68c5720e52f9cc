#pragma once

#include <QCoroTask>
#include <QJSValue>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

namespace zelvo {

class AppState;

// The sentence about a saved account list that could not be read and was
// set aside, the first time it is asked for; "" afterwards and when there
// is nothing to tell.
QString takeSetAsideNotice();

// The saved accounts as the account list shows them, and their removal.
// Follows the account store and the application state.
class ProfileList : public QObject {
    Q_OBJECT
    QML_ELEMENT
    // In stored order: {id, name, initial, line, active}.
    Q_PROPERTY(QVariantList accounts READ accounts NOTIFY changed)
    Q_PROPERTY(QString openId READ openId NOTIFY changed)
public:
    explicit ProfileList(QObject *parent = nullptr);

    QVariantList accounts() const;
    QString openId() const;

    Q_INVOKABLE QString nameOf(const QString &id) const;
    // What the removal question says: the account's local data goes, and
    // its unfinished downloads stop when it has any.
    Q_INVOKABLE QString removeMessage(const QString &id) const;
    // Removes the account and everything local to it; done(error) with the
    // sentence of a removal that could not be saved, "" when it went.
    Q_INVOKABLE void remove(const QString &id, const QJSValue &done);
    // The sentence about a saved list that could not be read and was set
    // aside, once; "" when there is nothing to tell.
    Q_INVOKABLE static QString takeNotice();

Q_SIGNALS:
    void changed();

private:
    static QCoro::Task<void> _remove(QPointer<ProfileList> self, QString id, QJSValue done);

    QPointer<AppState> _state;
};

} // namespace zelvo
