pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import Zelvo.Kit
import Zelvo.Adult
import Zelvo.Playback
import Zelvo.Player

// The player page of a live channel and the channels it can switch
// through. The screen item owns the player and draws its pictures; this
// page lays the overlays over them and leaves when the screen asks.
FocusScope {
    id: page
    objectName: "playerScreen"

    // A channel key (or item) and the keys around it, as the browse
    // screens open the page.
    property var channel
    property var channels: []
    readonly property alias screen: screen
    readonly property alias feeds: feeds

    focus: true

    function leave() {
        const nav = page.StackView.view;
        if (nav && nav.depth > 1 && nav.currentItem === page)
            nav.pop();
        else
            feeds.release();
    }

    Rectangle {
        anchors.fill: parent
        color: "black"
    }

    PlayerScreenItem {
        id: screen
        objectName: "playerScreenItem"
        anchors.fill: parent
        onLeaveRequested: page.leave()
        onToastRequested: text => AppDialogs.toast(page, text, false)
        onErrorToastRequested: text => AppDialogs.toast(page, text, true)
        onPinRequested: key => AdultPin.adultGate(page, key, ok => screen.pinAnswered(!!ok))
        Component.onCompleted: {
            if (!feeds.start(page.channel, page.channels, page))
                console.info("[ZELVO][player] channel not in the catalogue");
        }
    }

    PlayerPage {
        id: feeds
        screen: screen
    }

    SubtitleOverlay {
        player: feeds.player
        bottomInset: screen.subtitleBottomOffset
    }

    BufferingIndicator {
        feed: feeds.player
        buffering: feeds.buffering
        forceVisible: !feeds.player && feeds.error === "" && !screen.noAccount
    }

    PlayerTapLayer {
        objectName: "playerTapLayer"
        anchors.fill: parent
        screen: screen
    }

    Label {
        objectName: "playerError"
        // A player error alone may be passing (no sound device, a broken
        // packet): the text shows once the screen gave the stream up.
        visible: screen.noAccount || screen.gaveUp || (!feeds.player && feeds.error !== "")
        anchors.centerIn: parent
        width: Math.min(parent.width - 48, 520)
        horizontalAlignment: Text.AlignHCenter
        wrapMode: Text.Wrap
        color: "white"
        font.pixelSize: 16
        text: screen.noAccount ? L10n.pick("No IPTV account yet", "Henüz IPTV hesabı yok")
                               : feeds.error !== "" ? feeds.error
                               : L10n.pick("Couldn't open the stream", "Yayın açılamadı")
    }

    Label {
        objectName: "playerStatus"
        visible: text !== ""
        anchors.left: parent.left
        anchors.bottom: parent.bottom
        anchors.leftMargin: 16
        anchors.bottomMargin: screen.controls ? 88 : 16
        text: screen.statusLine
        color: "white"
        font.pixelSize: 14
    }

    Rectangle {
        objectName: "playerControls"
        visible: screen.controls && !screen.locked
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        height: 72
        color: Qt.rgba(0, 0, 0, 0.6)

        Row {
            anchors.left: parent.left
            anchors.leftMargin: 12
            anchors.verticalCenter: parent.verticalCenter
            spacing: 8

            ToolButton {
                objectName: "playerBack"
                text: "\u2190"
                palette.buttonText: "white"
                ToolTip.text: L10n.pick("Back", "Geri")
                ToolTip.visible: hovered
                onClicked: if (screen.backRequested()) page.leave()
            }
            ToolButton {
                objectName: "playerPlayPause"
                text: feeds.playing ? "\u275A\u275A" : "\u25B6"
                palette.buttonText: "white"
                ToolTip.text: feeds.playing ? L10n.pick("Pause", "Duraklat") : L10n.pick("Play", "Oynat")
                ToolTip.visible: hovered
                onClicked: screen.togglePlay()
            }
            Column {
                anchors.verticalCenter: parent.verticalCenter
                Label {
                    objectName: "playerTitle"
                    text: feeds.title
                    color: "white"
                    font.pixelSize: 16
                    font.weight: Font.DemiBold
                    elide: Text.ElideRight
                }
                Label {
                    objectName: "playerGuideLine"
                    visible: text !== ""
                    text: screen.guideLine
                    color: AppPalette.textMuted
                    font.pixelSize: 12
                    elide: Text.ElideRight
                }
            }
        }
    }
}
