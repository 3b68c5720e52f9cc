/*
 * Holds an action back until a page's entrance has ended and a frame has been shown.
 * whenRouteSettled() looks up the StackView status from the context item; while it is Activating,
 * a SettleWatch listens for the change, and both paths end in afterNextFrame().
 */
#include "player/screens/routesettled.h"

#include <QPointer>
#include <QQmlContext>
#include <QQmlEngine>
#include <QQmlProperty>
#include <QQuickItem>
#include <QQuickWindow>

namespace zelvo {

namespace {

// StackView.status of a page: Activating while its entrance runs.
constexpr int kActivating = 2;

// Climbs from the item through its parents. The name StackView resolves through an item's QML
// context, so items without one are skipped.
QQmlProperty stackStatus(QQuickItem *item)
{
    for (QQuickItem *page = item; page; page = page->parentItem()) {
        QQmlContext *context = qmlContext(page);
        if (!context)
            continue;
        QQmlProperty status(page, QStringLiteral("StackView.status"), context);
        if (status.isValid())
            return status;
    }
    return {};
}

void afterNextFrame(QPointer<QQuickItem> context, std::function<void()> action)
{
    QQuickWindow *window = context ? context->window() : nullptr;
    if (!window)
        return;
    // frameSwapped can come from the render thread; the queued connection runs the action in the
    // context's thread, once.
    QObject::connect(
        window, &QQuickWindow::frameSwapped, context,
        [context, action = std::move(action)] {
            if (context && context->window())
                action();
        },
        static_cast<Qt::ConnectionType>(Qt::QueuedConnection | Qt::SingleShotConnection));
    // An idle window draws nothing, so a frame must be requested.
    window->update();
}

// Waits for the page's status to leave Activating, then for a frame.
class SettleWatch : public QObject {
    Q_OBJECT
public:
    // As a child of the context, the watch dies with it.
    SettleWatch(QQuickItem *context, QQmlProperty status, std::function<void()> action)
        : QObject(context), _context(context), _status(status), _action(std::move(action))
    {
        _status.connectNotifySignal(this, SLOT(check()));
    }

public Q_SLOTS:
    void check()
    {
        if (_status.read().toInt() == kActivating)
            return;
        afterNextFrame(_context, std::move(_action));
        // Deferred, because this slot runs inside the status change signal.
        deleteLater();
    }

private:
    QPointer<QQuickItem> _context;
    QQmlProperty _status;
    std::function<void()> _action;
};

} // namespace

void whenRouteSettled(QQuickItem *context, std::function<void()> action)
{
    if (!context)
        return;
    const QQmlProperty status = stackStatus(context);
    if (status.isValid() && status.read().toInt() == kActivating) {
        new SettleWatch(context, status, std::move(action));
        return;
    }
    afterNextFrame(context, std::move(action));
}

} // namespace zelvo

#include "routesettled.moc"
