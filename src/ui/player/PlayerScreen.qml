import QtQuick
import QtQuick.Controls
import Zelvo.Kit
import Zelvo.Playback

// The player page for a live channel and the channels it can switch
// through. It counts as an open player screen: asked to close, it leaves.
PlaceholderPage {
    id: player
    objectName: "playerScreen"
    title: L10n.pick("Player", "Oynatıcı")

    property var channel
    property var channels: []

    OpenPlaybackHandle {
        id: playback
        route: player
        onCloseRequested: {
            playback.closed();
            playback.removeWithRoutesAbove(player.StackView.view);
        }
    }
}
