pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import Zelvo.Kit
import Zelvo.Shell
import Zelvo.Downloads

// The download control of a movie (full: an outlined button with icon and
// label) or of an episode row (compact: an icon button, the label as its
// tooltip). It shows the title's download in the open account and starts
// one, or offers what the running one allows.
Item {
    id: control

    // The movie's or the series' key; for an episode row also the episode.
    property string item
    property var episode
    property bool compact: false
    readonly property OfflineControl state_: offline

    implicitWidth: compact ? iconButton.implicitWidth : fullButton.implicitWidth
    implicitHeight: compact ? iconButton.implicitHeight : fullButton.implicitHeight

    OfflineControl {
        id: offline
        itemKey: control.item
        episode: control.episode
    }

    function _shown() {
        return control.visible && Nav.isMounted(control)
    }

    function press() {
        if (offline.state === "none")
            _start()
        else
            _manage()
    }

    function _start() {
        OfflineFlows.ensureOfflineTerms(control, accepted => {
            if (!accepted || !offline.canStart() || !control._shown())
                return
            if (!offline.asksDestination()) {
                control._enqueue(undefined)
                return
            }
            OfflineFlows.pickDownloadDestination(control, offline.defaultDestFolder(), offline.defaultDest(), false,
                                                 choice => {
                if (choice && control._shown())
                    control._enqueue(choice)
            })
        })
    }

    function _enqueue(choice) {
        const answer = offline.enqueue(choice)
        if (answer.message && control._shown())
            AppDialogs.toast(control, answer.message, !answer.ok)
    }

    function _manage() {
        const st = offline.state
        if (st === "paused") {
            offline.resume()
        } else if (st === "uploading" || st === "done") {
            Nav.openDownloads(control)
        } else {
            OfflineFlows.askManage(control, action => {
                if (action === "pause")
                    offline.pause()
                else if (action === "cancel")
                    offline.cancel()
                else if (action === "list" && control._shown())
                    Nav.openDownloads(control)
            })
        }
    }

    component Face: Item {
        id: face
        property real ringSize
        property real stroke
        property real iconSize
        property real ring: -1
        property string iconName
        property bool accent: false
        implicitWidth: ringSize
        implicitHeight: ringSize
        OfflineRing {
            objectName: "offlineRing"
            anchors.centerIn: parent
            width: face.ringSize
            height: face.ringSize
            stroke: face.stroke
            visible: face.ring >= 0
            value: Math.max(0, face.ring)
        }
        KitIcon {
            anchors.centerIn: parent
            visible: face.ring < 0
            name: face.iconName
            size: face.iconSize
            color: face.accent ? AppPalette.accent : AppPalette.text
        }
    }

    Button {
        id: fullButton
        objectName: "offlineButton"
        visible: !control.compact
        flat: true
        text: offline.label
        leftPadding: 12
        rightPadding: 16
        background: Rectangle {
            radius: height / 2
            color: fullButton.hovered ? AppPalette.surfaceHigh : "transparent"
            border.color: AppPalette.outline
            border.width: 1
        }
        contentItem: Row {
            spacing: 8
            Face {
                anchors.verticalCenter: parent.verticalCenter
                ringSize: 18
                stroke: 2.2
                iconSize: 20
                ring: offline.ring
                iconName: offline.icon
                accent: offline.accent
            }
            Label {
                anchors.verticalCenter: parent.verticalCenter
                text: fullButton.text
                color: AppPalette.text
            }
        }
        onClicked: control.press()
    }

    ToolButton {
        id: iconButton
        objectName: "offlineButton" + (control.episode ? control.episode.id : "")
        visible: control.compact
        Accessible.name: offline.label
        ToolTip.visible: hovered
        ToolTip.text: offline.label
        contentItem: Face {
            ringSize: 22
            stroke: 2.5
            iconSize: 22
            ring: offline.ring
            iconName: offline.icon
            accent: offline.accent
        }
        onClicked: control.press()
    }
}
