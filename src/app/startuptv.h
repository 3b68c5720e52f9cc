#pragma once

#include <QCoroTask>
#include <memory>

class QQmlApplicationEngine;
class QQuickWindow;

namespace zelvo {

class TvDownloadsAdapter;

// The television entry: the multicast lock hooks of the media adapter, the
// downloads adapter, then the television start-up. Completes with the
// television root window (null when it could not be loaded).
QCoro::Task<QQuickWindow *> mainAndroidTv(QQmlApplicationEngine *engine);

// The television start-up: sets the platform kind to "android-tv", loads
// the settings, starts reading the accounts and the device identity (not
// awaited: they need secure storage), starts the sync and rating services,
// installs the exit handler and shows the television root. Each step is guarded as
// the desktop's are, logged as "runTvApp <step> failed: <error>". Its
// other start steps come with the television shell.
QCoro::Task<QQuickWindow *> runTvApp(std::shared_ptr<TvDownloadsAdapter> downloads,
                                     QQmlApplicationEngine *engine);

// Before a LAN discovery "acquire", after it "release" on the native
// channel "zelvoiptv/multicast"; errors of either call are ignored.
void _wireAndroidTvMulticastLock();

} // namespace zelvo
