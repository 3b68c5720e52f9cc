/*
 * Keeps one process-wide table of callbacks and forwards each navigation step to its entry; a step
 * whose entry is empty logs a warning and does nothing.
 */
#include "ui/kit/kitnav.h"

#include <QDebug>

namespace zelvo {

KitNav::Routes &KitNav::_routes()
{
    // Created on the first call, so the table exists whether install or a step comes first.
    static Routes routes;
    return routes;
}

void KitNav::install(Routes routes)
{
    // Replaces the whole table: an entry left empty in routes drops the one installed before.
    _routes() = std::move(routes);
}

void KitNav::_go(const Route &route, QQuickItem *context, const char *what)
{
    if (!route) {
        qWarning().noquote() << "[ZELVO][kit] no route installed for" << what;
        return;
    }
    route(context);
}

void KitNav::openAddAccount(QQuickItem *context)
{
    _go(_routes().addAccount, context, "openAddAccount");
}

void KitNav::openEditAccount(QQuickItem *context)
{
    _go(_routes().editAccount, context, "openEditAccount");
}

void KitNav::openHomeMedia(QQuickItem *context)
{
    _go(_routes().homeMedia, context, "openHomeMedia");
}

void KitNav::pickFolderAndAdd(QQuickItem *context, const QStringList &keys)
{
    const auto &route = _routes().addToFolder;
    if (!route) {
        qWarning().noquote() << "[ZELVO][kit] no route installed for pickFolderAndAdd";
        return;
    }
    route(context, keys);
}

} // namespace zelvo
