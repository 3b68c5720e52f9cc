pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import Zelvo.Kit
import Zelvo.Adult
import Zelvo.Playback
import Zelvo.Player
import Zelvo.HomeMedia

// The player page of a home-network or downloaded file. The screen item
// owns the player and draws the picture; this page lays the press surface,
// the controls, the bubbles and the cards over it.
FocusScope {
    id: page
    objectName: "networkPlayerScreen"

    // What to play, from the screen that opened the page.
    property NetworkPlayerArgs args
    readonly property alias screen: screen

    focus: true

    // Another page lies over this one: the player pauses under it and
    // shows its messages only over itself.
    readonly property bool covered: page.StackView.index >= 0 && !!page.StackView.view
                                    && page.StackView.index < page.StackView.view.depth - 1
    onCoveredChanged: screen.setCovered(page.covered)

    // Back closes the queue panel first.
    readonly property bool canPop: !screen.listOpen
    function popDeclined() {
        screen.backRequested()
    }

    function leave() {
        const nav = page.StackView.view
        if (nav && nav.depth > 1 && nav.currentItem === page)
            nav.pop()
    }

    Rectangle {
        anchors.fill: parent
        color: PlayerChromePalette.videoBg
    }

    NetworkPlayerScreenItem {
        id: screen
        objectName: "networkPlayerItem"
        anchors.fill: parent
        focus: true
        args: page.args
        onLeaveRequested: page.leave()
        onToastRequested: (text, error) => {
            if (!page.covered)
                AppDialogs.toast(page, text, error)
        }
        onPinAgainRequested: AdultPin.askAdultPin(page, L10n.pick("Enter the PIN for adult content.",
                                                                  "Yetişkin içerik için PIN'i girin."),
                                                  true, ok => screen.pinAgainAnswered(!!ok))
    }

    SubtitleOverlay {
        player: screen.activePlayer
        bottomInset: screen.subtitleBottomOffset
    }

    BufferingIndicator {
        visible: !screen.failed
        feed: screen.activePlayer
        buffering: screen.buffering
        forceVisible: !screen.hasPlayer
    }

    PlayerTapLayer {
        objectName: "netPressSurface"
        anchors.fill: parent
        screen: screen
    }

    PlayerErrorCard {
        id: errorCard
        anchors.centerIn: parent
        content: screen.errorCard
        onVisibleChanged: if (!visible) screen.forceActiveFocus()
        onAction: id => id === "retry" ? screen.retry() : page.leave()
    }

    // Every mouse movement shows the controls; the scene repeats the last
    // hover on every frame, so only a new place counts.
    HoverHandler {
        property point last: Qt.point(-1, -1)
        onPointChanged: {
            const at = point.position
            if (!hovered || (at.x === last.x && at.y === last.y))
                return
            last = at
            screen.hover(at.x, at.y)
        }
        onHoveredChanged: {
            if (hovered)
                return
            last = Qt.point(-1, -1)
            screen.hoverLeft()
        }
    }

    NetworkPlayerControls {
        objectName: "netControls"
        anchors.fill: parent
        screen: screen
        visible: opacity > 0
        enabled: screen.controls
        opacity: screen.controls ? 1 : 0
        onBackClicked: if (screen.backRequested()) page.leave()
    }

    Item {
        visible: screen.previewOn
        enabled: false
        anchors.left: parent.left
        anchors.right: parent.right
        y: parent.height * 0.16
        height: bubble.height
        SeekPreview {
            id: bubble
            objectName: "netSeekPreview"
            visible: screen.previewAt >= 0
            anchors.horizontalCenter: parent.horizontalCenter
            thumbnail: screen.previewImage
            position: Math.max(0, screen.previewAt)
            total: screen.seekDuration
            previewSize: screen.previewSize
        }
    }

    PlayerGestureOverlay {
        objectName: "netFeedback"
        visible: opacity > 0
        opacity: screen.feedbackVisible ? 1 : 0
        Behavior on opacity { NumberAnimation { duration: 200 } }
        content: screen.feedback
    }

    NextUpCard {
        objectName: "netNextUp"
        visible: screen.upNextShown
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        anchors.leftMargin: 16
        anchors.rightMargin: 16
        anchors.bottomMargin: 88
        content: screen.upNextCard
        secondsLeft: screen.countdown
        autofocus: !screen.upNextEarly
        onPlay: screen.playNextNow()
        onCancel: screen.dismissNextUp()
        onVisibleChanged: if (!visible) screen.forceActiveFocus()
        // Play now holds the focus of an end card: its keys are the screen's.
        Keys.onPressed: event => {
            if (event.key === Qt.Key_Return || event.key === Qt.Key_Enter) {
                screen.playNextNow()
                event.accepted = true
            } else if (event.key === Qt.Key_Escape) {
                screen.dismissNextUp()
                event.accepted = true
            }
        }
    }

    PlayerStatusChip {
        visible: screen.preparing
        anchors.left: parent.left
        anchors.bottom: parent.bottom
        anchors.margins: 16
        text: L10n.pick("Getting the next file ready…", "Sıradaki dosya hazırlanıyor…")
    }

    // A click beside the open queue panel closes it.
    Rectangle {
        objectName: "queueScrim"
        anchors.fill: parent
        visible: screen.listOpen
        color: Qt.rgba(PlayerChromePalette.scrim.r, PlayerChromePalette.scrim.g, PlayerChromePalette.scrim.b, 0.25)
        MouseArea {
            anchors.fill: parent
            onClicked: screen.closeList()
        }
    }

    NetworkQueuePanel {
        screen: screen
    }

    // The shared player sheets, opened with this screen's state.
    Connections {
        target: screen
        function onOptionsSheetRequested(args) {
            PlayerSheets.showPlayerOptionsSheet(page, {
                aspect: args.aspect, speed: args.speed, endOfTitle: args.endOfTitle, player: args.player,
                onAspect: aspect => screen.pickAspect(aspect),
                onSpeed: rate => screen.pickSpeed(rate)
            }, () => screen.sheetClosed())
        }
        function onAudioSheetRequested(player) {
            PlayerSheets.showAudioSheet(page, screen.audioDelay, player, () => screen.sheetClosed())
        }
        function onSubtitleSheetRequested(player) {
            PlayerSheets.showSubtitleSheet(page, {
                player: player, session: screen.subtitleSession, allowFile: true,
                onChanged: () => screen.subtitlesChanged(),
                fromNetwork: (anchor, give) => screen.subtitleFromNetwork(anchor, give),
                fromOnline: (anchor, give) => screen.subtitleFromOnline(anchor, give)
            }, () => screen.sheetClosed())
        }
    }

    // The cursor hides with the controls while the queue panel is closed.
    MouseArea {
        anchors.fill: parent
        acceptedButtons: Qt.NoButton
        cursorShape: screen.controls || screen.listOpen ? Qt.ArrowCursor : Qt.BlankCursor
    }

    // The PIN cover takes every pointer event while the PIN is asked again.
    Rectangle {
        objectName: "netPinCover"
        visible: screen.askingPin
        anchors.fill: parent
        color: PlayerChromePalette.videoBg
        MouseArea {
            anchors.fill: parent
            acceptedButtons: Qt.AllButtons
            hoverEnabled: true
            onWheel: wheel => wheel.accepted = true
        }
    }
}
