#pragma once

#include <QCoroTask>
#include <functional>
#include <memory>

class QQmlApplicationEngine;
class QQuickWindow;

namespace zelvo {

class AppState;
class TvDownloadsAdapter;

// The television entry: the multicast lock hooks of the media adapter, the
// Linux sides of the storage and start-on-boot channels, the downloads
// adapter, then the television start-up. Completes with the television
// root window (null when it could not be loaded).
QCoro::Task<QQuickWindow *> mainAndroidTv(QQmlApplicationEngine *engine);

// The television start-up: the process-wide services in a fixed order of
// guarded steps, each logged as "runTvApp <step> failed: <error>" when it
// throws, then the root view. Nothing before the first frame waits for
// secure storage: the saved accounts, the PIN record and the device
// identity are read behind it, and the start account ("lastProfile", else
// the first saved one) opens once the accounts were read. The downloads
// adapter becomes tvDownloads when its "downloads.init" succeeded. Never
// fails.
QCoro::Task<QQuickWindow *> runTvApp(std::shared_ptr<TvDownloadsAdapter> downloads,
                                     QQmlApplicationEngine *engine);

// Awaited after the services started; completes at once and changes
// nothing unless a development build sets it.
std::function<QCoro::Task<void>(AppState &state)> &tvSeedDevProfile();

// Before a LAN discovery "acquire", after it "release" on the native
// channel "zelvoiptv/multicast"; errors of either call are ignored.
void _wireAndroidTvMulticastLock();

// What the television start-up set, back to its first-use state (with
// StartUp::resetForTest for the shared services).
void resetTvStartForTest();

} // namespace zelvo
