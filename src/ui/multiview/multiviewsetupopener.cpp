/*
 * Opens the chooser from C++ and returns its result through a callback. open fills an opener with
 * the starting count, window size and orientation and hands it to a QML launcher as an initial
 * property. The answer comes back through finish, which schedules the opener's deletion and runs
 * the callback; a failed opening reports none.
 */
#include "ui/multiview/multiviewsetupopener.h"

#include "core/log.h"
#include "data/settings/settingsstore.h"
#include "player/screens/multiviewlayouts.h"
#include "state/appstate.h"
#include "ui/multiview/multiviewsetup.h"

#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickWindow>

namespace zelvo {

void MultiviewSetupOpener::open(QQuickItem *anchor, std::optional<int> count, Done done)
{
    QQmlEngine *engine = anchor ? qmlEngine(anchor) : nullptr;
    if (!engine) {
        if (done)
            done(std::nullopt);
        return;
    }
    QQmlComponent component(engine, QUrl(QStringLiteral("qrc:/qt/qml/Zelvo/Multiview/MultiviewSetupLauncher.qml")));
    auto *opener = new MultiviewSetupOpener(anchor);
    // Keeps the QML engine's garbage collector from deleting an object that finish() deletes
    // itself.
    QQmlEngine::setObjectOwnership(opener, QQmlEngine::CppOwnership);
    opener->_anchor = anchor;
    opener->_count = count ? multiviewCountOf(*count) : MultiviewSetup::storedCount();
    opener->_screen = anchor->window() ? QSizeF(anchor->window()->size()) : anchor->size();
    opener->_portrait = multiviewPortrait(opener->_screen);
    opener->_done = std::move(done);
    QObject *launcher = component.createWithInitialProperties(
        {{QStringLiteral("opener"), QVariant::fromValue<QObject *>(opener)}}, qmlContext(anchor));
    if (!launcher) {
        zlog("multiview", QStringLiteral("setup chooser not opened: %1").arg(component.errorString()),
             LogLevel::warning);
        opener->finish(QVariant());
        return;
    }
    // The launcher lives as long as its opening.
    launcher->setParent(opener);
}

QString MultiviewSetupOpener::layoutLabel(int count, bool portrait)
{
    const AppState &state = AppState::instance();
    const int n = multiviewCountOf(count);
    return state.hasSettings() ? multiviewLayoutFor(state.settings(), n, portrait).label()
                               : multiviewLayouts(n).first().label();
}

void MultiviewSetupOpener::finish(const QVariant &value)
{
    if (_finished)
        return;
    _finished = true;
    bool isCount = false;
    // toInt leaves isCount false for a value that is no number, so such an answer counts as
    // dismissed.
    const int chosen = value.isValid() && !value.isNull() ? value.toInt(&isCount) : 0;
    // Held in a local, so the callback no longer depends on this object while it runs.
    const Done done = std::move(_done);
    deleteLater();
    if (done)
        done(isCount ? std::optional<int>(chosen) : std::nullopt);
}

} // namespace zelvo
