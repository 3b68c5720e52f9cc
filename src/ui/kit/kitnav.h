#pragma once

#include <QObject>
#include <QQuickItem>
#include <QStringList>
#include <QtQml/qqmlregistration.h>
#include <functional>

namespace zelvo {

// The shell's navigation steps that the shared views start (QML singleton
// KitNav). The kit lies below the shell and cannot import it, so the
// entry's engine set-up installs the routes; until then a step only logs.
class KitNav : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
public:
    using Route = std::function<void(QQuickItem *context)>;
    struct Routes {
        Route addAccount;  // the empty account form
        Route editAccount; // the open account's form
        Route homeMedia;   // the Home Media section or page
        // My List's folder picker (it lives with browse), adding the keys to the folder chosen.
        std::function<void(QQuickItem *context, const QStringList &keys)> addToFolder = {};
    };

    using QObject::QObject;

    static void install(Routes routes);

    Q_INVOKABLE static void openAddAccount(QQuickItem *context);
    Q_INVOKABLE static void openEditAccount(QQuickItem *context);
    Q_INVOKABLE static void openHomeMedia(QQuickItem *context);
    Q_INVOKABLE static void pickFolderAndAdd(QQuickItem *context, const QStringList &keys);

private:
    static void _go(const Route &route, QQuickItem *context, const char *what);
    static Routes &_routes();
};

} // namespace zelvo
