// The freeze frame over the video: while a sequential switch has closed the
// old stream and the new one has not drawn yet, the still of the old
// picture keeps the screen from going black.
#include "ui/player/screen/playerscreen.h"

#include "ui/playback/freezeframeitem.h"

namespace zelvo {

namespace {

// Placed as the aspect places the video: fixed ratios show it whole.
FreezeFrameItem::Fit stillFit(VideoAspect aspect)
{
    switch (aspect) {
    case VideoAspect::fill:
        return FreezeFrameItem::Fit::cover;
    case VideoAspect::stretch:
        return FreezeFrameItem::Fit::stretch;
    default:
        return FreezeFrameItem::Fit::whole;
    }
}

} // namespace

void PlayerScreen::_setUpStill()
{
    _still = new FreezeFrameItem(this);
    _still->setObjectName(QStringLiteral("playerFreezeFrame"));
    // Over both slots' pictures (the active one sits at 1).
    _still->setZ(2);
    _still->setVisible(false);
    connect(dp.get(), &DualPlayer::changed, this, &PlayerScreen::_syncStill);
    connect(this, &PlayerScreen::changed, this, &PlayerScreen::_syncStill);
    connect(this, &QQuickItem::widthChanged, this, &PlayerScreen::_syncStill);
    connect(this, &QQuickItem::heightChanged, this, &PlayerScreen::_syncStill);
    _syncStill();
}

void PlayerScreen::_syncStill()
{
    if (!_still)
        return;
    const std::optional<QByteArray> still = dp && !_disposed ? dp->freezeFrame() : std::nullopt;
    _still->setSize(size());
    _still->setFit(stillFit(_aspect));
    _still->setJpeg(still.value_or(QByteArray()));
    _still->setVisible(_still->hasPicture());
}

} // namespace zelvo
