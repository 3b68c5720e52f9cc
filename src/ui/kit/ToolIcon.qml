import QtQuick
import QtQuick.Controls
import Zelvo.Kit

// An icon button of the top bars, at least 48 × 48: the icon at 22 px in
// the text colour; while active (My List's edit mode) on the accent
// container with an accent outline; the focus ring while it has the
// keyboard focus.
AbstractButton {
    id: tool

    property string iconName
    property string tooltip
    property bool active: false

    implicitWidth: 48
    implicitHeight: 48
    hoverEnabled: true
    focusPolicy: Qt.StrongFocus

    Accessible.role: Accessible.Button
    Accessible.name: tooltip
    ToolTip.visible: hovered && tooltip !== ""
    ToolTip.text: tooltip
    ToolTip.delay: 500

    contentItem: KitIcon {
        name: tool.iconName
        size: 22
        color: AppPalette.text
    }

    background: ToolFace {
        control: tool
        active: tool.active
    }
}
