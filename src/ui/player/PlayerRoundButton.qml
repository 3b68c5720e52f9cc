import QtQuick
import QtQuick.Controls
import Zelvo.Kit
import Zelvo.Player

// A round button of the centre row: a soft scrim circle, 44-pixel icon for
// the big one and 30 otherwise; announced by its label alone.
AbstractButton {
    id: button

    property string iconName: ""
    property string label: ""
    property string tip: ""
    property bool big: false
    // A skip button draws the skip symbol of this many seconds instead.
    property int skipSeconds: 0
    property bool skipForward: true
    // The icon's size; the network player's row sets its own.
    property real iconSize: button.big ? 44 : 30

    focusPolicy: Qt.NoFocus
    padding: button.big ? 14 : 10
    implicitWidth: button.iconSize + 2 * padding
    implicitHeight: implicitWidth
    Accessible.role: Accessible.Button
    Accessible.name: button.label
    ToolTip.text: button.tip
    ToolTip.visible: button.hovered && button.tip !== ""
    ToolTip.delay: 500

    background: Rectangle {
        radius: width / 2
        color: button.down ? PlayerChromePalette.scrimStrong : PlayerChromePalette.scrimSoft
        border.width: button.visualFocus ? AppTheme.focusWidth : 0
        border.color: AppPalette.focusRing
    }
    contentItem: Item {
        implicitWidth: button.iconSize
        implicitHeight: implicitWidth
        PlayerIcon {
            anchors.centerIn: parent
            visible: button.skipSeconds <= 0
            name: button.iconName
            size: button.iconSize
        }
        SkipIcon {
            anchors.centerIn: parent
            visible: button.skipSeconds > 0
            seconds: button.skipSeconds
            forward: button.skipForward
            size: button.iconSize
        }
    }
}
