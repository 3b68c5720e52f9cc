#pragma once

#include <QList>
#include <QMetaObject>
#include <QObject>
#include <QPointer>
#include <QQmlParserStatus>
#include <QQuickItem>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QtQml/qqmlregistration.h>
#include <optional>

namespace zelvo {

class AppState;
class UserStore;

// What keeps a screen of the open account attached to that account's user
// data (used through AccountBound.qml). From set-up to tear-down it follows
// the application state; when the state's user store or open account id
// differs from the bound ones it lets go of the old store's counters and
// follows the new store's, and, while the screen is shown, runs the
// account-changed hook and asks for a rebuild. A change of any followed
// counter runs the data hook and asks for a rebuild. It owns none of the
// notifiers: it only adds and removes its own connections.
class AccountBinding : public QObject, public QQmlParserStatus {
    Q_OBJECT
    Q_INTERFACES(QQmlParserStatus)
    QML_ELEMENT
    // What to follow of the bound store: its counters by name
    // ("listsVersion", "historyVersion", "langVersion", "ratingsVersion",
    // "followsVersion") and "adultLock" for the adult lock. Nothing is
    // followed while no store is open.
    Q_PROPERTY(QStringList listenables READ listenables WRITE setListenables NOTIFY listenablesChanged)
    // The screen; shown while it is part of a window. Defaults to the
    // nearest item among the binding's owners.
    Q_PROPERTY(QQuickItem *view READ view WRITE setView NOTIFY viewChanged)
    // Grows by one for every rebuild the screen should do.
    Q_PROPERTY(int revision READ revision NOTIFY revisionChanged)
    Q_PROPERTY(bool hasStore READ hasStore NOTIFY boundChanged)
    Q_PROPERTY(QString accountId READ accountIdText NOTIFY boundChanged)
public:
    explicit AccountBinding(QObject *parent = nullptr);
    ~AccountBinding() override;

    void classBegin() override {}
    // The screen's set-up: follows the state, then binds.
    void componentComplete() override;
    // The tear-down (also run by the destructor): stops following the
    // state, then unbinds.
    void dispose();

    QStringList listenables() const { return _names; }
    void setListenables(const QStringList &names);
    QQuickItem *view() const { return _view; }
    void setView(QQuickItem *view);
    int revision() const { return _revision; }
    bool hasStore() const;
    const std::optional<QString> &accountId() const { return _accountId; }
    QString accountIdText() const { return _accountId.value_or(QString()); }
    UserStore *boundStore() const;
    // Connections held on followed notifiers.
    int boundCount() const { return int(_bound.size()); }
    bool mounted() const;

    // The navigator page of context and its navigator, as {stack, page},
    // when that page may leave: it is on a navigator and not its first
    // page. Null otherwise.
    Q_INVOKABLE static QVariant routeOf(QQuickItem *context);

Q_SIGNALS:
    // The hooks: after a rebind while shown, and on each followed change.
    void accountChanged();
    void accountData();
    void listenablesChanged();
    void viewChanged();
    void revisionChanged();
    void boundChanged();

private Q_SLOTS:
    void _onData();

private:
    void _bind();
    void _unbind();
    void _onApp();
    void _rebuild();
    void _follow(QObject *notifier, const QString &name);

    QStringList _names;
    QPointer<QQuickItem> _view;
    bool _viewSet = false;
    QPointer<AppState> _app;
    QMetaObject::Connection _appConnection;
    // Compared by identity with the state's store; a store that went away
    // reads as none and so never equals a new one.
    QPointer<UserStore> _store;
    std::optional<QString> _accountId;
    QList<QMetaObject::Connection> _bound;
    bool _live = false;
    int _revision = 0;
};

} // namespace zelvo
