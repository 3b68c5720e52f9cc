#pragma once

#include <QCoroTask>
#include <QHash>
#include <QJSValue>
#include <QObject>
#include <QPointer>
#include <QQuickItem>
#include <QString>
#include <QUrl>
#include <QVariant>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>
#include <memory>

class QJSEngine;
class QQmlEngine;

namespace zelvo {

class TvPageOutcome;

// Counts the route changes of the root navigator (TvNav.routeObserver):
// one per push, pop and replace of its pages, and one per television
// dialog opened or closed, since a dialog stands above the pages as a
// route of its own. Taking pages off below the top page counts nothing.
// The layers that wait for the home page to be on top re-check on it.
class TvRouteObserver : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("the root navigator has one observer: TvNav.routeObserver")
    Q_PROPERTY(int changes READ changes NOTIFY changesChanged)
public:
    explicit TvRouteObserver(QObject *parent = nullptr);

    int changes() const { return _changes; }
    // Follows this navigator (a StackView) from now on; null: none.
    void observe(QQuickItem *navigator);

Q_SIGNALS:
    void changesChanged();

private Q_SLOTS:
    void _bump();

private:
    int _changes = 0;
    QPointer<QQuickItem> _navigator;
    QPointer<QQuickItem> _top;
    QMetaObject::Connection _watch;
};

// A page's say in Back (attached: TvPopGuard.canPop: false). While canPop
// is false, Back leaves the page where it is and emits refused() on it
// instead (the page then asks, or takes its own step). TvNav.pop, which a
// page calls to close itself, passes.
class TvPopGuard : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("attached: TvPopGuard.canPop")
    QML_ATTACHED(TvPopGuard)
    Q_PROPERTY(bool canPop READ canPop WRITE setCanPop NOTIFY canPopChanged)
public:
    using QObject::QObject;
    static TvPopGuard *qmlAttachedProperties(QObject *page) { return new TvPopGuard(page); }

    bool canPop() const { return _canPop; }
    void setCanPop(bool canPop);

Q_SIGNALS:
    void canPopChanged();
    void refused();

private:
    bool _canPop = true;
};

// The television's navigation (QML singleton TvNav): pages by name on a
// navigator, the StackView that holds the caller, else the root one. A
// page's result is what TvNav.pop(page, result) closed it with; a page
// that goes otherwise (Back, replaced, reset) gives none (undefined).
// Page names come from the entry's page table (tvpagetable.h): the shell
// knows no screen area.
class TvNav : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(QQuickItem *rootNavigator READ rootNavigator WRITE setRootNavigator NOTIFY rootNavigatorChanged)
    Q_PROPERTY(zelvo::TvRouteObserver *routeObserver READ routeObserver CONSTANT)
public:
    static TvNav &instance();
    static TvNav *create(QQmlEngine *, QJSEngine *);

    // The page table: name → "qrc:/qt/qml/<module as a path>/<file>",
    // the file "<name>.qml" unless given. A later entry replaces one.
    static void addPage(const QString &name, const QString &module, const QString &file = {});
    // Empty for a name no area has (yet).
    Q_INVOKABLE static QUrl pageUrl(const QString &name);

    QQuickItem *rootNavigator() const { return _root; }
    void setRootNavigator(QQuickItem *navigator);
    TvRouteObserver *routeObserver() { return &_observer; }

    // Each returns the new page, or null when the name has no page or the
    // caller has no navigator; done(result) is called once, when the page
    // goes.
    Q_INVOKABLE QQuickItem *push(QQuickItem *context, const QString &name,
                                 const QVariantMap &properties = {}, const QJSValue &done = {});
    // In place of the caller's navigator's top page.
    Q_INVOKABLE QQuickItem *replace(QQuickItem *context, const QString &name,
                                    const QVariantMap &properties = {}, const QJSValue &done = {});
    // The navigator then holds this one page.
    Q_INVOKABLE QQuickItem *reset(QQuickItem *context, const QString &name,
                                  const QVariantMap &properties = {}, const QJSValue &done = {});
    // Closes the top page of the caller's navigator with the result; false
    // on its first page.
    Q_INVOKABLE bool pop(QQuickItem *context, const QVariant &result = {});

    // C++ awaits a page's result; at once (none) for a page TvNav did not open.
    static QCoro::Task<QVariant> resultOf(QQuickItem *page);
    // push, then its result (none when it could not open).
    static QCoro::Task<QVariant> pushForResult(QQuickItem *context, QString name, QVariantMap properties = {});

    // A Back key that reached the root view: the adult gate first (nothing
    // under it pops), then the focused item's navigator: a refusing top
    // page gets refused(), another page pops, the first route leaves the
    // application. False when there is no window to take it from.
    Q_INVOKABLE bool backAtRoot(QQuickItem *root);

    // The StackView that holds the item, else the root navigator.
    Q_INVOKABLE QQuickItem *navigatorOf(QQuickItem *context) const;
    // The navigator's page that holds the item; null outside every page.
    Q_INVOKABLE static QQuickItem *pageOf(QQuickItem *context);

    void resetForTest();

Q_SIGNALS:
    void rootNavigatorChanged();

private:
    TvNav();

    enum class Op { push, replace, reset };
    QQuickItem *_open(Op op, QQuickItem *context, const QString &name, const QVariantMap &properties,
                      const QJSValue &done);
    void _track(QQuickItem *page, const QJSValue &done, QJSEngine *engine);
    void _finish(QQuickItem *page, const QVariant &result);

    QPointer<QQuickItem> _root;
    TvRouteObserver _observer;
    QHash<QQuickItem *, std::shared_ptr<TvPageOutcome>> _pending;
};

} // namespace zelvo
