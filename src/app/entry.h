#pragma once

#include <QUrl>

class QGuiApplication;
class QQmlApplicationEngine;
class QQmlEngine;
class QQuickWindow;

namespace zelvo {

enum class EntryKind { Desktop, Television };

// Process set-up that must happen before the first window: the OpenGL
// graphics API (libmpv renders through it), windows without depth and
// stencil buffers, and the C numeric locale that libmpv insists on.
void prepareProcess(QGuiApplication &app);

QUrl rootViewUrl(EntryKind kind);

// The application module on the engine's import path (and linked in).
void prepareQmlEngine(QQmlEngine &engine);

// Loads the root view of the entry into the engine and returns its window,
// or null when it could not be loaded.
QQuickWindow *loadRootView(QQmlApplicationEngine &engine, EntryKind kind);

// Shows the window in front (out of a minimised state), as a second start
// asks of the running program.
void raiseWindow(QQuickWindow &window);

// What both main() functions run.
int runEntry(int argc, char **argv, EntryKind kind);

} // namespace zelvo
