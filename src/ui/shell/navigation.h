#pragma once

#include <QCoroTask>
#include <QJSValue>
#include <QObject>
#include <QQuickItem>
#include <QString>
#include <QUrl>
#include <QVariant>
#include <QtQml/qqmlregistration.h>
#include <functional>

namespace zelvo {

// Every move between desktop pages (QML singleton Nav). Each function takes
// the caller's view first, removes the keyboard focus, passes the adult
// gate where an item is involved, and either switches the shell's section
// (wide window, caller on the shell's route) or pushes a page on the
// caller's navigator; pushed pages stay alive while covered. Items are
// catalogue keys ("movie:12") or objects with a "key" field; the
// asynchronous functions take an optional done callback.
class Navigation : public QObject {
    Q_OBJECT
    QML_NAMED_ELEMENT(Nav)
    QML_SINGLETON
public:
    using QObject::QObject;

    // A live channel opens the player with that channel alone; a movie its
    // page with the list around it (without what the lock guards); a
    // series its page.
    Q_INVOKABLE void openItem(QQuickItem *context, const QVariant &item, const QVariant &list = {},
                              const QJSValue &done = {});
    Q_INVOKABLE void openChannel(QQuickItem *context, const QVariant &channel, const QVariant &list = {},
                                 const QJSValue &done = {});
    Q_INVOKABLE void openSettings(QQuickItem *context);
    Q_INVOKABLE void openHomeMedia(QQuickItem *context);
    Q_INVOKABLE void openAccounts(QQuickItem *context);
    // The empty account form; the account it saved is opened.
    Q_INVOKABLE void openAddAccount(QQuickItem *context, const QJSValue &done = {});
    // The form for the open account (the empty one without); the saved
    // account is opened again and refreshed.
    Q_INVOKABLE void openEditAccount(QQuickItem *context, const QJSValue &done = {});
    Q_INVOKABLE void openDownloads(QQuickItem *context);
    Q_INVOKABLE void openWatched(QQuickItem *context);
    Q_INVOKABLE void openFollows(QQuickItem *context);
    // "Get from another device": accounts and settings from a phone.
    Q_INVOKABLE void openReceiveFromPhone(QQuickItem *context);
    // Pushes a page (a Component, or a page file name such as
    // "DevicesScreen") on the caller's navigator; the page or null.
    Q_INVOKABLE QQuickItem *push(QQuickItem *context, const QVariant &page, const QVariantMap &properties = {});

    // The file of a page by its name ("HomeScreen"); empty when no area
    // has such a page.
    Q_INVOKABLE static QUrl pageUrl(const QString &name);

    // The navigator (StackView) that holds the view, else the root one.
    Q_INVOKABLE static QQuickItem *navigatorOf(QQuickItem *context);
    // The navigator's page that holds the view; null outside every page.
    Q_INVOKABLE static QQuickItem *pageOf(QQuickItem *context);
    // On the first route of its navigator; a view outside every page is.
    Q_INVOKABLE static bool onFirstRoute(QQuickItem *context);
    // Its route is the top one of its navigator.
    Q_INVOKABLE static bool onTopRoute(QQuickItem *context);
    // The window is wide and the view lies on the shell's (first) route.
    Q_INVOKABLE static bool inWideShell(QQuickItem *context);
    // Still part of a window (not torn down or taken off its navigator).
    Q_INVOKABLE static bool isMounted(QQuickItem *context) { return context && context->window(); }
    // Closes every open popup (dialog, sheet, menu) of the view's window;
    // pages stay.
    Q_INVOKABLE static void closePopups(QQuickItem *context);
    // Takes the keyboard focus from whatever holds it, so that a text
    // field ends editing and the on-screen keyboard goes.
    Q_INVOKABLE static void unfocus(QQuickItem *context);

    // "live", "movie", "series" by the key's prefix; empty otherwise.
    Q_INVOKABLE static QString kindOf(const QVariant &item);
    Q_INVOKABLE static QString keyOf(const QVariant &item);
    // The adult lock guards the item of the open catalogue.
    Q_INVOKABLE static bool guards(const QVariant &item);
    // The list without the items that the adult lock guards now.
    Q_INVOKABLE static QVariantList unguarded(const QVariantList &items);

    // The open account's id; empty when none.
    Q_INVOKABLE static QString openAccountId();
    // The saved account's name; undefined when there is no such account.
    Q_INVOKABLE static QVariant accountName(const QString &id);
    // Opens the saved account and calls done(true) once it is open;
    // done(false) at once when there is no such account.
    Q_INVOKABLE void openAccount(const QString &id, const QJSValue &done);
    // Starts a refresh of the open account without waiting for it.
    Q_INVOKABLE static void refresh();

private:
    QCoro::Task<void> _open(QString id, std::function<void(bool)> done);
    // Runs next once the adult lock lets the item through and the caller
    // is still shown.
    void _gate(QQuickItem *context, const QVariant &item, std::function<void()> next);
    void _editAccount(QQuickItem *context, const QVariant &profile, std::function<void(QVariant)> returned);
};

} // namespace zelvo
