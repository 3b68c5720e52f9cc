/*
 * Decides when to ask for consent to usage statistics. componentComplete() picks one of three
 * courses: nothing, a first-run flag that done() clears, or a dialog that waits. A waiting gate
 * retries when the delay ends, the route's position changes or the playbacks change. _retry() puts
 * the attempt off to a coming frame, and _tryShow() checks the conditions again before it emits
 * askConsent().
 */
#include "ui/settings/analyticsconsent.h"

#include "data/settings/settingsstore.h"
#include "player/openplaybacks.h"
#include "ui/kit/settingssource.h"

#include <QQuickWindow>

namespace zelvo {

namespace {

std::optional<UsageAnalyticsAsk> &askOverride()
{
    // Empty means the store decides. componentComplete() reads this once, so a test has to set it
    // before that.
    static std::optional<UsageAnalyticsAsk> ask;
    return ask;
}

// The desktop's busy test: a player screen is open.
bool playbackOpen()
{
    return !OpenPlaybacks::isEmpty();
}

} // namespace

void saveAnalyticsConsent(bool allowed, const QString &via)
{
    if (SettingsStore *settings = appSettingsStore())
        settings->setUsageAnalytics(allowed, via);
}

AnalyticsConsentGateState::AnalyticsConsentGateState(QObject *parent)
    : QObject(parent)
{
    _delay.setSingleShot(true);
    connect(&_delay, &QTimer::timeout, this, [this] {
        // Stays true once the delay has passed, so later route and playback changes can retry
        // without a new wait.
        _ready = true;
        _retry();
    });
}

void AnalyticsConsentGateState::setAskForTest(std::optional<UsageAnalyticsAsk> ask)
{
    askOverride() = ask;
}

void AnalyticsConsentGateState::setDelayMs(int ms)
{
    if (ms == _delayMs)
        return;
    // Used when componentComplete() starts the timer; a later change does not touch a running
    // delay.
    _delayMs = ms;
    Q_EMIT delayMsChanged();
}

void AnalyticsConsentGateState::setRouteOnTop(bool onTop)
{
    if (onTop == _onTop)
        return;
    _onTop = onTop;
    Q_EMIT routeOnTopChanged();
    _retry();
}

void AnalyticsConsentGateState::setView(QQuickItem *view)
{
    if (view == _view)
        return;
    _view = view;
    Q_EMIT viewChanged();
}

void AnalyticsConsentGateState::componentComplete()
{
    SettingsStore *settings = appSettingsStore();
    const UsageAnalyticsAsk ask = askOverride().value_or(settings ? settings->usageAnalyticsAsk() : UsageAnalyticsAsk::none);
    _firstRun = ask == UsageAnalyticsAsk::firstRun;
    if (_firstRun)
        Q_EMIT firstRunChanged();
    if (ask != UsageAnalyticsAsk::dialog)
        return;
    _waiting = true;
    Q_EMIT waitingChanged();
    // A player screen that leaves changes no route of the gate's: without
    // this the dialog would wait for the next push or pop.
    _playbacks = connect(&OpenPlaybacks::instance(), &OpenPlaybacks::changed, this,
                         &AnalyticsConsentGateState::_retry);
    _delay.start(_delayMs);
}

void AnalyticsConsentGateState::done()
{
    if (!_firstRun)
        return;
    _firstRun = false;
    Q_EMIT firstRunChanged();
}

void AnalyticsConsentGateState::_retry()
{
    if (!_waiting || !_ready || _scheduled)
        return;
    // Several triggers before the next attempt collapse into one.
    _scheduled = true;
    QQuickWindow *window = _view ? _view->window() : nullptr;
    if (window && window->isExposed()) {
        _frame = connect(window, &QQuickWindow::frameSwapped, this, &AnalyticsConsentGateState::_tryShow,
                         Qt::SingleShotConnection);
        // An idle window may draw no frame by itself, and frameSwapped would then not come.
        window->requestUpdate();
    } else {
        QTimer::singleShot(0, this, &AnalyticsConsentGateState::_tryShow);
    }
}

void AnalyticsConsentGateState::_tryShow()
{
    // Cleared before the checks, so an attempt that finds the gate covered leaves the way open for
    // the next trigger.
    _scheduled = false;
    if (!_waiting)
        return;
    SettingsStore *settings = appSettingsStore();
    if (!settings || settings->usageAnalyticsChosen()) {
        _stopWaiting();
        return;
    }
    // Covered by a page, or a player screen open: the next retry tries.
    if (!_onTop || playbackOpen())
        return;
    // Waiting ends before the signal: a route change caused by the dialog then finds _waiting
    // false and schedules nothing.
    _stopWaiting();
    Q_EMIT askConsent();
}

void AnalyticsConsentGateState::_stopWaiting()
{
    _waiting = false;
    _delay.stop();
    disconnect(_playbacks);
    disconnect(_frame);
    Q_EMIT waitingChanged();
}

} // namespace zelvo
