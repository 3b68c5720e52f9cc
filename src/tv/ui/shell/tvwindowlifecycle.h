#pragma once

#include <QObject>
#include <QPointer>
#include <QWindow>

namespace zelvo {

// Linux has no hidden application state: the television's root window
// tells it instead. Minimised or unmapped, the application counts as
// hidden; shown again, as shown. Both go to the adult lock and to every
// LifecycleListener. Focus moving to another window is neither.
class TvWindowLifecycle : public QObject {
    Q_OBJECT
public:
    // Once per window; the watch lives as the window's child.
    static void install(QWindow *window);

    bool hidden() const { return _hidden; }

private:
    explicit TvWindowLifecycle(QWindow *window);
    void _onVisibility(QWindow::Visibility visibility);

    bool _hidden = false;
};

} // namespace zelvo
