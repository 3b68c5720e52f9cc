#include "player/platform/playerorientation.h"

#include <QGuiApplication>
#include <QScreen>

#include <memory>

namespace zelvo {

std::function<void(const QList<Qt::ScreenOrientation> &)> PlayerOrientation::requestOrientations =
    [](const QList<Qt::ScreenOrientation> &) {};

namespace {

std::unique_ptr<PlayerOrientation> &playerOrientationSlot()
{
    static std::unique_ptr<PlayerOrientation> instance;
    return instance;
}

} // namespace

PlayerOrientation &PlayerOrientation::instance()
{
    if (!playerOrientationSlot())
        playerOrientationSlot().reset(new PlayerOrientation);
    return *playerOrientationSlot();
}

void PlayerOrientation::resetForTest()
{
    playerOrientationSlot().reset();
}

QList<Qt::ScreenOrientation> PlayerOrientation::appOrientations()
{
    const QScreen *screen = QGuiApplication::primaryScreen();
    const QSize size = screen ? screen->size() : QSize();
    if (std::min(size.width(), size.height()) >= 600)
        return {Qt::PortraitOrientation, Qt::LandscapeOrientation, Qt::InvertedPortraitOrientation,
                Qt::InvertedLandscapeOrientation};
    return {Qt::LandscapeOrientation, Qt::InvertedLandscapeOrientation};
}

void PlayerOrientation::set(bool locked)
{
    if (locked == _locked)
        return;
    // Listeners hear of the change before anything is applied.
    _locked = locked;
    emit portraitLockedChanged(locked);
    // Applied at once: nothing here waits, so the order of the requests is
    // the order of the changes.
    _apply(locked);
}

void PlayerOrientation::_apply(bool locked)
{
    // A failing request changes nothing for the player.
    try {
        requestOrientations(locked ? QList<Qt::ScreenOrientation>{Qt::PortraitOrientation} : appOrientations());
    } catch (...) {
    }
}

} // namespace zelvo
