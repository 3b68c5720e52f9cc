/*
 * Decides when the user is asked about usage statistics, and stores the answer. On completion the
 * gate reads which question is due: a first run becomes a flag that done() clears, a dialog begins
 * a waiting state and a delay. The timer, route changes and the busy watch all lead to _retry,
 * which books a single _tryShow; that ends the waiting or leaves it to the next retry.
 */
#include "analytics/analyticsconsent.h"

#include "data/settings/settingsstore.h"
#include "state/appstate.h"

#include <QQuickWindow>

namespace zelvo {

namespace {

std::optional<UsageAnalyticsAsk> &askOverride()
{
    static std::optional<UsageAnalyticsAsk> ask;
    return ask;
}

AnalyticsConsentGateState::BusyTest &consentBusyTest()
{
    static AnalyticsConsentGateState::BusyTest test;
    return test;
}

bool consentBusy()
{
    return consentBusyTest().busy && consentBusyTest().busy();
}

SettingsStore *consentSettings()
{
    AppState &state = AppState::instance();
    return state.hasSettings() ? &state.settings() : nullptr;
}

} // namespace

void saveAnalyticsConsent(bool allowed, const QString &via)
{
    if (SettingsStore *settings = consentSettings())
        settings->setUsageAnalytics(allowed, via);
}

AnalyticsConsentGateState::AnalyticsConsentGateState(QObject *parent)
    : QObject(parent)
{
    _delay.setSingleShot(true);
    connect(&_delay, &QTimer::timeout, this, [this] {
        // Stays set, so after the delay a route or busy change alone is enough for a retry.
        _ready = true;
        _retry();
    });
}

void AnalyticsConsentGateState::setAskForTest(std::optional<UsageAnalyticsAsk> ask)
{
    askOverride() = ask;
}

void AnalyticsConsentGateState::setBusyTest(BusyTest test)
{
    consentBusyTest() = std::move(test);
}

void AnalyticsConsentGateState::setDelayMs(int ms)
{
    if (ms == _delayMs)
        return;
    // A delay already running keeps its old length; the value is read when the timer starts.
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
    SettingsStore *settings = consentSettings();
    // A test override wins over the settings. With neither, nothing is asked.
    const UsageAnalyticsAsk ask = askOverride().value_or(settings ? settings->usageAnalyticsAsk() : UsageAnalyticsAsk::none);
    _firstRun = ask == UsageAnalyticsAsk::firstRun;
    if (_firstRun)
        Q_EMIT firstRunChanged();
    if (ask != UsageAnalyticsAsk::dialog)
        return;
    _waiting = true;
    Q_EMIT waitingChanged();
    // What ends a busy time (a player screen that leaves) changes no route
    // of the gate's: without the watch the dialog would wait for the next
    // push or pop.
    if (consentBusyTest().watch)
        _busyWatch = consentBusyTest().watch(this, [this] { _retry(); });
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
    // Merges retries: three changes before the next frame lead to one _tryShow.
    _scheduled = true;
    QQuickWindow *window = _view ? _view->window() : nullptr;
    if (window && window->isExposed()) {
        _frame = connect(window, &QQuickWindow::frameSwapped, this, &AnalyticsConsentGateState::_tryShow,
                         Qt::SingleShotConnection);
        // An idle window may draw nothing, and frameSwapped would not come. A window that is not
        // exposed takes the zero timer instead.
        window->requestUpdate();
    } else {
        QTimer::singleShot(0, this, &AnalyticsConsentGateState::_tryShow);
    }
}

void AnalyticsConsentGateState::_tryShow()
{
    _scheduled = false;
    // The waiting may have ended since this call was booked; _stopWaiting cuts the frame
    // connection but not a pending zero timer.
    if (!_waiting)
        return;
    SettingsStore *settings = consentSettings();
    // The choice may have been stored elsewhere during the delay, which settles the question.
    if (!settings || settings->usageAnalyticsChosen()) {
        _stopWaiting();
        return;
    }
    // Covered by a page, or busy: the next retry tries.
    if (!_onTop || consentBusy())
        return;
    // Ends the waiting before the signal, so a retry set off by its receivers cannot ask twice.
    _stopWaiting();
    Q_EMIT askConsent();
}

void AnalyticsConsentGateState::_stopWaiting()
{
    _waiting = false;
    _delay.stop();
    disconnect(_busyWatch);
    disconnect(_frame);
    Q_EMIT waitingChanged();
}

} // namespace zelvo
