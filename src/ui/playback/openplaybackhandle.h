#pragma once

#include "player/slots/openplayback.h"

#include <QJSValue>
#include <QPointer>
#include <QQuickItem>
#include <QtQml/qqmlregistration.h>

namespace zelvo {

// What a player screen written in QML places in itself to be an open
// player screen: it registers once the screen is built and leaves when it
// is destroyed or the screen calls `closed`. The registry's requests arrive
// as signals; the screen keeps `holdsDownloads` true while it holds the
// download pause of a single-connection account, and the handle gives that
// hold up when a closing screen asks to take it over.
class OpenPlaybackHandle : public QQuickItem, public OpenPlayback {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(bool playsAdult READ playsAdult WRITE setPlaysAdult NOTIFY playsAdultChanged)
    Q_PROPERTY(bool holdsDownloads READ holdsDownloads WRITE setHoldsDownloads NOTIFY holdsDownloadsChanged)
    // The page the screen is shown in on its navigator.
    Q_PROPERTY(QObject *route READ route WRITE setRoute NOTIFY routeChanged)
    Q_PROPERTY(bool registered READ registered NOTIFY registeredChanged)
public:
    explicit OpenPlaybackHandle(QQuickItem *parent = nullptr);
    ~OpenPlaybackHandle() override;

    bool playsAdult() const override { return _playsAdult; }
    void setPlaysAdult(bool adult);
    bool holdsDownloads() const { return _holdsDownloads; }
    void setHoldsDownloads(bool holds);
    QObject *route() const { return _route; }
    void setRoute(QObject *route);
    bool registered() const;

    QObject *playbackRoute() const override { return _route; }
    // Gives up the download hold when asked to hand it over; the first
    // request also reaches the screen as closeRequested.
    bool closeNow(bool handOverDownloads = false) override;
    void pauseForGate() override;

    // The screen is being disposed (or replaces itself by another player
    // screen): it leaves the registry for good.
    Q_INVOKABLE void closed();
    // Another player screen is open.
    Q_INVOKABLE bool othersOpen() const;
    // Asks the other screens to close, taking over a download hold, waits
    // at most 1 s, then done(handedOver).
    Q_INVOKABLE void closeOthers(const QJSValue &done);
    // Takes the screen's route off navigator with the routes above it,
    // keeping other player screens' routes; nothing when the route is not
    // on it or is its first route. navigator offers routes() (bottom
    // first), pop() and removeRoute(route); one with only depth, get(i)
    // and pop() (a StackView) can take out only what lies on top.
    Q_INVOKABLE void removeWithRoutesAbove(const QJSValue &navigator);

Q_SIGNALS:
    void playsAdultChanged();
    void holdsDownloadsChanged();
    void routeChanged();
    void registeredChanged();
    // Stop the player and timers and take the route away; handOverDownloads
    // tells whether a download hold was asked for.
    void closeRequested(bool handOverDownloads);
    // The adult launch gate came up: pause, and stay paused.
    void pauseRequested();

protected:
    void componentComplete() override;

private:
    bool _playsAdult = false;
    bool _holdsDownloads = false;
    bool _closing = false;
    bool _left = false;
    QPointer<QObject> _route;
};

} // namespace zelvo
