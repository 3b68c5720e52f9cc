/*
 * Lets a QML playback take part in the shared list of open playbacks. The handle joins the list
 * when its component is complete and leaves it through closed() or its destructor. Requests to
 * close or pause arrive as method calls and go on to QML as signals. ScriptNavigator wraps a
 * script navigator as a RouteStack, so that C++ can list and remove its routes.
 */
#include "ui/playback/openplaybackhandle.h"

#include "ui/playback/playbacks.h"
#include "player/slots/openplaybacks.h"
#include "player/routestack.h"

#include <QHash>

namespace zelvo {

namespace {

// A navigator reached through its script face: either routes(), pop() and
// removeRoute(route), or a StackView's depth, get(i) and pop().
class ScriptNavigator : public RouteStack {
public:
    explicit ScriptNavigator(QJSValue navigator) : _navigator(std::move(navigator)) {}

    QList<QObject *> routes() const override
    {
        _values.clear();
        QList<QJSValue> values;
        const QJSValue routes = _navigator.property(QStringLiteral("routes"));
        if (routes.isCallable()) {
            const QJSValue list = routes.callWithInstance(_navigator);
            const int length = list.property(QStringLiteral("length")).toInt();
            for (int i = 0; i < length; ++i)
                values.append(list.property(quint32(i)));
        } else {
            const QJSValue get = _navigator.property(QStringLiteral("get"));
            const int depth = _navigator.property(QStringLiteral("depth")).toInt();
            // StackView counts from the bottom, so the last entry is the top route, which
            // removeRoute relies on.
            for (int i = 0; get.isCallable() && i < depth; ++i)
                values.append(get.callWithInstance(_navigator, {QJSValue(i)}));
        }
        QList<QObject *> objects;
        for (const QJSValue &value : values) {
            QObject *object = value.toQObject();
            // Entries that are not QObjects are left out, so the list can be shorter than the
            // navigator's own.
            if (!object)
                continue;
            objects.append(object);
            _values.insert(object, value);
        }
        return objects;
    }

    void pop() override { call(QStringLiteral("pop"), {}); }

    void removeRoute(QObject *route) override
    {
        if (_navigator.property(QStringLiteral("removeRoute")).isCallable()) {
            // Only routes from the latest routes() call have a stored value, so that call must
            // come first; for others undefined is passed.
            call(QStringLiteral("removeRoute"), {_values.value(route)});
            return;
        }
        // Without a removeRoute of its own, the navigator can only give up its top route; one
        // further down stays.
        const QList<QObject *> now = routes();
        if (!now.isEmpty() && now.last() == route)
            pop();
    }

private:
    void call(const QString &name, const QJSValueList &arguments)
    {
        const QJSValue method = _navigator.property(name);
        if (method.isCallable())
            method.callWithInstance(_navigator, arguments);
    }

    QJSValue _navigator;
    // The script values of the routes last listed, handed back as they came.
    mutable QHash<QObject *, QJSValue> _values;
};

} // namespace

OpenPlaybackHandle::OpenPlaybackHandle(QQuickItem *parent)
    : QQuickItem(parent)
{
}

OpenPlaybackHandle::~OpenPlaybackHandle()
{
    OpenPlaybacks::remove(this);
}

void OpenPlaybackHandle::setPlaysAdult(bool adult)
{
    if (adult == _playsAdult)
        return;
    _playsAdult = adult;
    Q_EMIT playsAdultChanged();
}

void OpenPlaybackHandle::setHoldsDownloads(bool holds)
{
    if (holds == _holdsDownloads)
        return;
    _holdsDownloads = holds;
    Q_EMIT holdsDownloadsChanged();
}

void OpenPlaybackHandle::setRoute(QObject *route)
{
    if (route == _route)
        return;
    _route = route;
    Q_EMIT routeChanged();
}

bool OpenPlaybackHandle::registered() const
{
    return OpenPlaybacks::contains(this);
}

bool OpenPlaybackHandle::closeNow(bool handOverDownloads)
{
    // Worked out before the flag is cleared, so only the call that takes the downloads over
    // answers true. Later calls emit no second closeRequested but can still take them.
    const bool handedOver = handOverDownloads && _holdsDownloads;
    if (handedOver)
        setHoldsDownloads(false);
    if (!_closing) {
        _closing = true;
        Q_EMIT closeRequested(handOverDownloads);
    }
    return handedOver;
}

void OpenPlaybackHandle::pauseForGate()
{
    Q_EMIT pauseRequested();
}

void OpenPlaybackHandle::componentComplete()
{
    QQuickItem::componentComplete();
    // closed() may run before the component is complete; joining now would list a playback that
    // has already left.
    if (_left)
        return;
    OpenPlaybacks::add(this);
    Q_EMIT registeredChanged();
}

void OpenPlaybackHandle::closed()
{
    _left = true;
    if (!OpenPlaybacks::contains(this))
        return;
    OpenPlaybacks::remove(this);
    Q_EMIT registeredChanged();
}

bool OpenPlaybackHandle::othersOpen() const
{
    return OpenPlaybacks::othersThan(this);
}

void OpenPlaybackHandle::closeOthers(const QJSValue &done)
{
    Playbacks::answer(OpenPlaybacks::closeOthers(this), this, done);
}

void OpenPlaybackHandle::removeWithRoutesAbove(const QJSValue &navigator)
{
    ScriptNavigator stack(navigator);
    const QList<QObject *> routes = stack.routes();
    // The bottom route is never removed this way, and an unset route or an empty listing also ends
    // here.
    if (!_route || routes.isEmpty() || routes.first() == _route)
        return;
    OpenPlaybacks::removeWithRoutesAbove(stack, _route, this);
}

} // namespace zelvo
