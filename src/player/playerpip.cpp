/*
 * Holds the single picture-in-picture flag, created on first use, and signals its listeners only
 * when a native event really changes it.
 */
#include "player/playerpip.h"

#include <memory>

namespace zelvo {

namespace {
std::unique_ptr<PlayerPip> &slot()
{
    static std::unique_ptr<PlayerPip> pip;
    return pip;
}
} // namespace

PlayerPip &PlayerPip::instance()
{
    if (!slot())
        slot() = std::make_unique<PlayerPip>();
    return *slot();
}

void PlayerPip::resetInstanceForTest()
{
    slot().reset();
}

void PlayerPip::channelEvent(const QString &method, const QVariant &argument)
{
    if (method != QLatin1String("changed"))
        return;
    // An argument that is not a boolean counts as false.
    const bool active = argument.typeId() == QMetaType::Bool && argument.toBool();
    if (active == _active)
        return;
    _active = active;
    emit activeChanged();
}

} // namespace zelvo
