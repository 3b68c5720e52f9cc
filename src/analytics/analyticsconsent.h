#pragma once

#include "data/settings/appearance.h"

#include <QMetaObject>
#include <QObject>
#include <QPointer>
#include <QQmlParserStatus>
#include <QQuickItem>
#include <QString>
#include <QTimer>
#include <functional>
#include <optional>

namespace zelvo {

// Stores the usage-statistics answer with where it was given: "first_run"
// (the welcome page), "dialog" or "settings". Without a settings store
// nothing happens.
void saveAnalyticsConsent(bool allowed, const QString &via);

// When the consent gate asks. Read once at creation: the first-run welcome
// page, or the dialog at the first retry after the delay that finds the
// gate's route on top and the interface not busy (the busy test). Retries
// run when the delay ends, when the route's status changes and when the
// busy test says its answer may have changed; each waits for the next
// frame. Once the dialog was asked for, or a choice is found stored, it
// never asks again.
class AnalyticsConsentGateState : public QObject, public QQmlParserStatus {
    Q_OBJECT
    Q_INTERFACES(QQmlParserStatus)
    Q_PROPERTY(bool firstRun READ firstRun NOTIFY firstRunChanged)
    Q_PROPERTY(bool waiting READ waiting NOTIFY waitingChanged)
    Q_PROPERTY(int delayMs READ delayMs WRITE setDelayMs NOTIFY delayMsChanged)
    // The gate's route is the top one of its navigator.
    Q_PROPERTY(bool routeOnTop READ routeOnTop WRITE setRouteOnTop NOTIFY routeOnTopChanged)
    // The gate, for the frame a retry waits for.
    Q_PROPERTY(QQuickItem *view READ view WRITE setView NOTIFY viewChanged)
public:
    explicit AnalyticsConsentGateState(QObject *parent = nullptr);

    bool firstRun() const { return _firstRun; }
    bool waiting() const { return _waiting; }
    int delayMs() const { return _delayMs; }
    void setDelayMs(int ms);
    bool routeOnTop() const { return _onTop; }
    void setRouteOnTop(bool onTop);
    QQuickItem *view() const { return _view; }
    void setView(QQuickItem *view);

    // The welcome page was answered: the gate shows its child.
    Q_INVOKABLE void done();

    // Tests of other screens start as if the user had answered: a gate
    // then asks as given here instead of as the settings say; none goes
    // back to the settings.
    static void setAskForTest(std::optional<UsageAnalyticsAsk> ask);

    // What holds the dialog back besides a covering page, as the interface
    // installs it (the desktop: a player screen is open). busy answers now;
    // watch calls retry whenever that answer may have changed, through a
    // connection that goes with receiver. Either may be empty; with none
    // installed the gate is never busy.
    struct BusyTest {
        std::function<bool()> busy;
        std::function<QMetaObject::Connection(QObject *receiver, std::function<void()> retry)> watch;
    };
    static void setBusyTest(BusyTest test);

    void classBegin() override {}
    void componentComplete() override;

Q_SIGNALS:
    void firstRunChanged();
    void waitingChanged();
    void delayMsChanged();
    void routeOnTopChanged();
    void viewChanged();
    // Show the consent dialog now.
    void askConsent();

private:
    void _retry();
    void _tryShow();
    void _stopWaiting();

    bool _firstRun = false;
    bool _waiting = false;
    bool _ready = false;
    bool _scheduled = false;
    bool _onTop = true;
    int _delayMs = 2000;
    QPointer<QQuickItem> _view;
    QTimer _delay;
    QMetaObject::Connection _busyWatch;
    QMetaObject::Connection _frame;
};

} // namespace zelvo
