#include "tv/ui/shell/tvshell.h"

#include <QCoreApplication>
#include <QQmlEngine>

namespace zelvo {

TvShell &TvShell::instance()
{
    static TvShell *shell = new TvShell;
    return *shell;
}

TvShell *TvShell::create(QQmlEngine *, QJSEngine *)
{
    TvShell *shell = &instance();
    QQmlEngine::setObjectOwnership(shell, QQmlEngine::CppOwnership);
    return shell;
}

void TvShell::closeMini()
{
    if (closeMiniHook)
        closeMiniHook();
}

void TvShell::leaveApp()
{
    if (leaveHook) {
        leaveHook();
        return;
    }
    QCoreApplication::quit();
}

} // namespace zelvo
