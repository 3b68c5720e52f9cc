/*
 * A process-wide registry of open player screens, held as pairs of a raw pointer, which it does
 * not own, and a shared waiter. Registering creates the waiter and removal completes it, so
 * closing means asking each screen and then awaiting its waiter. Screens can unregister while they
 * are being asked, so such loops run over a copy of the pointers and check that each is still
 * registered before calling it.
 */
#include "player/slots/openplaybacks.h"

#include "player/routestack.h"

#include <QCoroSignal>
#include <QDeadlineTimer>

#include <algorithm>

namespace zelvo {

// The derived screen is already destroyed here, so remove may use the pointer only as a key and
// call nothing on it. When the screen has unregistered earlier, this does nothing.
OpenPlayback::~OpenPlayback()
{
    OpenPlaybacks::remove(this);
}

OpenPlaybacks &OpenPlaybacks::instance()
{
    static OpenPlaybacks registry;
    return registry;
}

std::vector<OpenPlaybacks::Entry> &OpenPlaybacks::_entries()
{
    static std::vector<Entry> entries;
    return entries;
}

// Registering twice is harmless: the second call returns the existing waiter and emits nothing.
// _close relies on this to fetch the waiters of registered screens.
std::shared_ptr<CloseWaiter> OpenPlaybacks::add(OpenPlayback *playback)
{
    auto &entries = _entries();
    for (const Entry &entry : entries) {
        if (entry.first == playback)
            return entry.second;
    }
    auto waiter = std::make_shared<CloseWaiter>();
    entries.emplace_back(playback, waiter);
    Q_EMIT instance().changed();
    return waiter;
}

void OpenPlaybacks::remove(OpenPlayback *playback)
{
    auto &entries = _entries();
    const auto found = std::find_if(entries.begin(), entries.end(),
                                    [playback](const Entry &entry) { return entry.first == playback; });
    if (found == entries.end())
        return;
    // This copy keeps the waiter alive once erase drops the entry's reference. The entry goes
    // before complete(), so code resumed by the waiter no longer finds the screen registered.
    const std::shared_ptr<CloseWaiter> waiter = found->second;
    entries.erase(found);
    waiter->complete();
    Q_EMIT instance().changed();
}

bool OpenPlaybacks::contains(const OpenPlayback *playback)
{
    const auto &entries = _entries();
    return std::any_of(entries.begin(), entries.end(), [playback](const Entry &entry) { return entry.first == playback; });
}

bool OpenPlaybacks::isEmpty()
{
    return _entries().empty();
}

bool OpenPlaybacks::othersThan(const OpenPlayback *playback)
{
    const auto &entries = _entries();
    return std::any_of(entries.begin(), entries.end(), [playback](const Entry &entry) { return entry.first != playback; });
}

QCoro::Task<bool> OpenPlaybacks::closeOthers(OpenPlayback *playback)
{
    return _close(true, playback, closeOthersLimit);
}

QCoro::Task<bool> OpenPlaybacks::closeAll()
{
    return _close(false, nullptr, closeAllLimit);
}

std::vector<OpenPlayback *> OpenPlaybacks::_others(const OpenPlayback *spare)
{
    std::vector<OpenPlayback *> others;
    for (const Entry &entry : _entries()) {
        if (entry.first != spare)
            others.push_back(entry.first);
    }
    return others;
}

// The result tells only whether a screen handed over its download pause, not whether the screens
// closed in time.
QCoro::Task<bool> OpenPlaybacks::_close(bool handOverDownloads, const OpenPlayback *spare,
                                        std::chrono::milliseconds limit)
{
    const std::vector<OpenPlayback *> targets = _others(spare);
    if (targets.empty())
        co_return false;
    std::vector<std::shared_ptr<CloseWaiter>> waiters;
    // Fetched before the first closeNow: for a screen that unregisters while closing, add would
    // create a new entry with a dead pointer.
    for (OpenPlayback *target : targets)
        waiters.push_back(add(target));

    bool handedOver = false;
    for (OpenPlayback *target : targets) {
        // A screen closed before may have taken another one with it: only
        // screens still registered are alive to be asked.
        if (!contains(target))
            continue;
        try {
            // closeNow stands left of the || so that it still runs after an earlier screen has
            // answered true.
            handedOver = target->closeNow(handOverDownloads) || handedOver;
        } catch (...) {
            // One screen failing to close does not keep the others open.
        }
    }

    // One deadline covers all the waits together. With a limit of 3000 ms, a first screen that
    // takes 2000 leaves 1000 for the rest.
    const QDeadlineTimer deadline(limit);
    for (const std::shared_ptr<CloseWaiter> &waiter : waiters) {
        if (waiter->isCompleted())
            continue;
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline.remainingTimeAsDuration());
        if (left <= std::chrono::milliseconds::zero())
            break;
        // Running out of time is no error: a screen that stays open is left.
        co_await qCoro(waiter.get(), &CloseWaiter::completed, left);
    }
    co_return handedOver;
}

void OpenPlaybacks::pauseAdult()
{
    for (OpenPlayback *playback : _others(nullptr)) {
        // contains must come first, because pausing one screen may have destroyed a later one in
        // the copied list.
        if (contains(playback) && playback->playsAdult())
            playback->pauseForGate();
    }
}

// Removes route and what lies above it, but spares the topmost other player found on the way down.
// With routes home, A, x, B, y, where A is to go and B is another player, y is popped, then x and
// A are taken out from beneath B, leaving home, B.
void OpenPlaybacks::removeWithRoutesAbove(RouteStack &navigator, QObject *route, const OpenPlayback *playback)
{
    if (!route || !navigator.routes().contains(route))
        return;
    QList<QObject *> players;
    for (OpenPlayback *other : _others(playback)) {
        QObject *otherRoute = other->playbackRoute();
        if (otherRoute && otherRoute != route)
            players.append(otherRoute);
    }

    // Pop down to route or to another player's route; a navigator that does
    // not pop cannot keep this going.
    QObject *stoppedAt = nullptr;
    for (qsizetype bound = navigator.routes().size(); bound >= 0; --bound) {
        const QList<QObject *> routes = navigator.routes();
        stoppedAt = routes.isEmpty() ? nullptr : routes.last();
        if (!stoppedAt || stoppedAt == route || players.contains(stoppedAt))
            break;
        navigator.pop();
    }
    if (!navigator.routes().contains(route))
        return;
    if (!stoppedAt || stoppedAt == route || !players.contains(stoppedAt)) {
        navigator.removeRoute(route);
        return;
    }
    // Another player lies above: take out what lies directly below it until
    // route itself is gone, so that player stays on top.
    for (int round = 0; round < 1000; ++round) {
        const QList<QObject *> routes = navigator.routes();
        if (!routes.contains(route))
            break;
        // Looked up again each round, since every removal shifts the positions. It is -1 when the
        // other player's route has gone and 0 when nothing lies below it; both end the loop.
        const qsizetype at = routes.indexOf(stoppedAt);
        if (at <= 0)
            break;
        navigator.removeRoute(routes.at(at - 1));
    }
}

void OpenPlaybacks::resetForTest()
{
    // Going through remove completes the waiters, so that nobody is left waiting on a cleared
    // entry.
    while (!_entries().empty())
        remove(_entries().front().first);
}

} // namespace zelvo
