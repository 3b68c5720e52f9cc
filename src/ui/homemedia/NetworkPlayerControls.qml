pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import Zelvo.Kit
import Zelvo.Player
import Zelvo.HomeMedia

// The network player's controls: the top bar (back, playlist, the title
// and the buttons), the centre row and the bottom bar with the seek bar
// and the volume. No control takes the keyboard focus.
Item {
    id: layer

    required property NetworkPlayerScreenItem screen
    signal backClicked()

    readonly property int skipSeconds: layer.screen.singleSkipSeconds
    readonly property bool list: layer.screen.hasList
    readonly property int gap: layer.list ? 16 : 24

    component Bar: MouseArea {
        hoverEnabled: true
        acceptedButtons: Qt.NoButton
    }

    Bar {
        objectName: "netTopBar"
        onContainsMouseChanged: layer.screen.setOverBar(containsMouse)
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.top: parent.top
        height: tail.implicitHeight + 16

        Rectangle {
            anchors.fill: parent
            gradient: Gradient {
                GradientStop { position: 0.0; color: PlayerChromePalette.scrim }
                GradientStop { position: 1.0; color: "transparent" }
            }
        }
        PlayerBarTail {
            id: tail
            anchors.left: parent.left
            anchors.right: parent.right
            anchors.top: parent.top
            anchors.margins: 8
            leading: [
                PlayerToolButton {
                    objectName: "netBack"
                    iconName: "back"
                    tip: L10n.pick("Back", "Geri")
                    onClicked: layer.backClicked()
                },
                PlayerToolButton {
                    objectName: "playerQueue"
                    visible: layer.list
                    iconName: "list"
                    tip: L10n.pick("Playlist", "Oynatma listesi")
                    onClicked: layer.screen.openList()
                }
            ]
            middle: Label {
                objectName: "netTitle"
                width: parent ? parent.width : 0
                text: layer.screen.title
                color: PlayerChromePalette.onScrim
                font.pixelSize: 16
                font.weight: Font.DemiBold
                elide: Text.ElideRight
                maximumLineCount: 1
                style: Text.Raised
                styleColor: PlayerChromePalette.scrim
            }
            buttons: [
                PlayerStatusBadges {
                    anchors.verticalCenter: parent ? parent.verticalCenter : undefined
                    speed: layer.screen.speed
                    onTapped: layer.screen.openOptions()
                },
                PlayerToolButton {
                    objectName: "playerAudio"
                    enabled: layer.screen.hasPlayer
                    iconName: "audio"
                    tip: L10n.pick("Audio", "Ses")
                    onClicked: layer.screen.openAudio()
                },
                PlayerToolButton {
                    objectName: "playerSubtitles"
                    enabled: layer.screen.hasPlayer
                    iconName: "subtitles"
                    tip: L10n.pick("Subtitles", "Altyazılar")
                    onClicked: layer.screen.openSubtitles()
                },
                PlayerToolButton {
                    objectName: "playerAspect"
                    visible: layer.width >= 700
                    iconName: layer.screen.nextAspectIcon
                    tip: layer.screen.nextAspectName + " (A)"
                    onClicked: layer.screen.cycleAspect()
                },
                PlayerToolButton {
                    objectName: "netFullscreen"
                    iconName: layer.screen.windowFullscreen ? "fullscreen_exit" : "fullscreen"
                    tip: layer.screen.windowFullscreen ? L10n.pick("Exit full screen (F)", "Tam ekrandan çık (F)")
                                                       : L10n.pick("Full screen (F)", "Tam ekran (F)")
                    onClicked: layer.screen.toggleFullscreen()
                },
                PlayerToolButton {
                    objectName: "playerMore"
                    enabled: layer.screen.hasPlayer
                    iconName: "more"
                    tip: L10n.pick("Playback options", "Oynatma seçenekleri")
                    onClicked: layer.screen.openOptions()
                }
            ]
        }
    }

    Row {
        objectName: "netCentreRow"
        visible: layer.screen.hasPlayer && (!layer.screen.failed || layer.screen.playing)
        anchors.centerIn: parent
        scale: Math.min(1, layer.width / Math.max(1, implicitWidth))
        spacing: 0

        PlayerRoundButton {
            objectName: "netPrevVideo"
            visible: layer.list
            enabled: !layer.screen.preparing
            anchors.verticalCenter: parent.verticalCenter
            iconSize: 32
            iconName: "previous"
            label: L10n.pick("Previous video", "Önceki video")
            tip: label
            onClicked: layer.screen.playPreviousFile()
        }
        Item { visible: layer.list; width: 16; height: 1 }
        PlayerRoundButton {
            objectName: "netBack10"
            anchors.verticalCenter: parent.verticalCenter
            iconSize: 40
            skipSeconds: layer.skipSeconds
            skipForward: false
            label: L10n.pick("Back %1 s", "Geri %1 sn").arg(layer.skipSeconds)
            tip: label
            onClicked: layer.screen.skip(-layer.skipSeconds)
        }
        Item { width: layer.gap; height: 1 }
        PlayerRoundButton {
            objectName: "netPlayPause"
            anchors.verticalCenter: parent.verticalCenter
            iconSize: 64
            iconName: layer.screen.playing ? "pause" : "play"
            label: layer.screen.playing ? L10n.pick("Pause", "Duraklat") : L10n.pick("Play", "Oynat")
            tip: label
            onClicked: layer.screen.togglePlay()
        }
        Item { width: layer.gap; height: 1 }
        PlayerRoundButton {
            objectName: "netForward10"
            anchors.verticalCenter: parent.verticalCenter
            iconSize: 40
            skipSeconds: layer.skipSeconds
            label: L10n.pick("Forward %1 s", "İleri %1 sn").arg(layer.skipSeconds)
            tip: label
            onClicked: layer.screen.skip(layer.skipSeconds)
        }
        Item { visible: layer.list; width: 16; height: 1 }
        PlayerRoundButton {
            objectName: "netNextVideo"
            visible: layer.list
            enabled: layer.screen.hasNext && !layer.screen.preparing
            opacity: enabled ? 1 : 0.35
            anchors.verticalCenter: parent.verticalCenter
            iconSize: 32
            iconName: "next"
            label: L10n.pick("Next video", "Sonraki video")
            tip: label
            onClicked: layer.screen.playNextFile()
        }
    }

    Bar {
        objectName: "netBottomBar"
        onContainsMouseChanged: layer.screen.setOverBar(containsMouse)
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        height: 64

        Rectangle {
            anchors.fill: parent
            gradient: Gradient {
                GradientStop { position: 0.0; color: "transparent" }
                GradientStop { position: 1.0; color: PlayerChromePalette.scrim }
            }
        }
        SeekBarRow {
            screen: layer.screen
            anchors.left: parent.left
            anchors.right: parent.right
            anchors.bottom: parent.bottom
            anchors.leftMargin: 12
            anchors.rightMargin: 12
            anchors.bottomMargin: 8
        }
    }
}
