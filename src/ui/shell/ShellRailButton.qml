pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import Zelvo.Kit
import Zelvo.Shell

// One place in the side rail: a 56 × 32 box with the section's icon
// (a stadium in the accent colours while selected) and, when shown, its
// label 4 below. A hidden label shows as a tooltip.
AbstractButton {
    id: button

    required property int tab
    property bool selected: false
    property bool showLabel: true
    property real labelHeight: 16

    readonly property string label: NavRail.label(tab)

    implicitHeight: 4 + 32 + (showLabel ? 4 + labelHeight : 0) + 4
    hoverEnabled: true
    focusPolicy: Qt.TabFocus

    Accessible.role: Accessible.Button
    Accessible.name: label
    Accessible.checkable: true
    Accessible.checked: selected

    ToolTip.visible: !showLabel && hovered
    ToolTip.text: label
    ToolTip.delay: 500

    background: Rectangle {
        radius: 14
        color: button.pressed ? AppPalette.accentSoft : button.hovered ? AppPalette.surfaceHigh : "transparent"
        border.width: button.visualFocus ? 2 : 0
        border.color: AppPalette.focusRing
    }

    contentItem: Item {
        Rectangle {
            id: box
            objectName: "railIndicator"
            y: 4
            anchors.horizontalCenter: parent.horizontalCenter
            width: 56
            height: 32
            radius: 16
            color: button.selected ? AppPalette.accentContainer : "transparent"
            border.width: button.selected ? 1.5 : 0
            border.color: AppPalette.accent

            ShellIcon {
                anchors.centerIn: parent
                name: NavRail.icon(button.tab)
                color: button.selected ? AppPalette.text : AppPalette.textMuted
            }
        }

        Label {
            objectName: "railLabel"
            visible: button.showLabel
            anchors { top: box.bottom; topMargin: 4; left: parent.left; right: parent.right }
            leftPadding: 4
            rightPadding: 4
            horizontalAlignment: Text.AlignHCenter
            text: button.label
            elide: Text.ElideRight
            maximumLineCount: 1
            color: button.selected ? AppPalette.text : AppPalette.textMuted
            font.pixelSize: 12
            font.weight: button.selected ? 600 : 500
        }
    }
}
