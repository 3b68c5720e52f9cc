#include "tv/ui/shell/tvwindowlifecycle.h"

#include "core/lifecyclelistener.h"
#include "features/adult/adultlock.h"

namespace zelvo {

void TvWindowLifecycle::install(QWindow *window)
{
    if (!window || window->findChild<TvWindowLifecycle *>(QString(), Qt::FindDirectChildrenOnly))
        return;
    new TvWindowLifecycle(window);
}

TvWindowLifecycle::TvWindowLifecycle(QWindow *window)
    : QObject(window)
{
    connect(window, &QWindow::visibilityChanged, this, &TvWindowLifecycle::_onVisibility);
}

void TvWindowLifecycle::_onVisibility(QWindow::Visibility visibility)
{
    const bool hidden = visibility == QWindow::Minimized || visibility == QWindow::Hidden;
    if (hidden == _hidden)
        return;
    _hidden = hidden;
    if (hidden) {
        AdultLock::instance().appHidden();
        LifecycleListener::hideAll();
    } else {
        AdultLock::instance().appShown();
        LifecycleListener::showAll();
    }
}

} // namespace zelvo
