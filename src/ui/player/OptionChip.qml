import QtQuick
import QtQuick.Controls
import Zelvo.Kit

// A choice chip of the options sheet; the current one is marked.
AbstractButton {
    id: chip

    property bool marked: false

    implicitWidth: label.implicitWidth + 28
    implicitHeight: 36
    Accessible.role: Accessible.RadioButton
    Accessible.checkable: true
    Accessible.checked: marked
    Accessible.name: text

    background: Rectangle {
        radius: AppTheme.chipRadius
        color: chip.marked ? AppPalette.accentContainer : chip.hovered ? AppPalette.surfaceHigh : "transparent"
        border.width: 1
        border.color: chip.marked ? AppPalette.accent : AppPalette.border
    }
    contentItem: Label {
        id: label
        text: chip.text
        horizontalAlignment: Text.AlignHCenter
        verticalAlignment: Text.AlignVCenter
        color: AppPalette.text
        font.weight: chip.marked ? 600 : 400
    }
}
