import QtQuick
import QtQuick.Controls
import Zelvo.Kit

// A choice chip of the server form: an optional icon and the label, filled
// when selected; no check mark.
AbstractButton {
    id: chip

    property string glyph
    property bool selected: false

    implicitHeight: 34
    implicitWidth: content.implicitWidth + 24
    Accessible.role: Accessible.RadioButton
    Accessible.checked: selected
    Accessible.name: text

    background: Rectangle {
        radius: 8
        color: chip.selected ? AppPalette.accentContainer : chip.hovered ? AppPalette.surfaceHigh : "transparent"
        border.width: 1
        border.color: chip.selected ? AppPalette.accent : AppPalette.border
    }
    contentItem: Item {
        Row {
            id: content
            anchors.centerIn: parent
            spacing: 6
            KitIcon {
                visible: chip.glyph !== ""
                anchors.verticalCenter: parent.verticalCenter
                name: chip.glyph
                size: 18
                color: chip.selected ? AppPalette.accent : AppPalette.text
            }
            Label {
                anchors.verticalCenter: parent.verticalCenter
                text: chip.text
                color: AppPalette.text
            }
        }
    }
}
