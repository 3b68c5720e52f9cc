import QtQuick
import QtQuick.Controls
import Zelvo.Kit

// One colour of the style sheet: a circle 42 across; "None" shows a
// blocked sign, the current one a check mark.
AbstractButton {
    id: chip

    property color swatch: "white"
    property bool selected: false
    property bool isNone: false
    property string label

    implicitWidth: 48
    implicitHeight: 48
    Accessible.role: Accessible.Button
    Accessible.checkable: true
    Accessible.checked: selected
    Accessible.name: label

    contentItem: Item {
        Rectangle {
            anchors.centerIn: parent
            width: 42
            height: 42
            radius: 21
            color: chip.isNone ? AppPalette.surfaceHigh : chip.swatch
            border.width: chip.selected ? 3 : 1
            border.color: chip.selected ? AppPalette.accent : AppPalette.border
        }
        Text {
            textFormat: Text.PlainText
            anchors.centerIn: parent
            visible: chip.isNone
            text: "\u2298"
            font.pixelSize: 20
            color: AppPalette.textMuted
        }
        Text {
            id: check
            textFormat: Text.PlainText
            anchors.centerIn: parent
            visible: !chip.isNone && chip.selected
            text: "\u2713"
            font.pixelSize: 20
            color: "white"
            style: Text.Outline
            styleColor: "#66000000"
        }
    }
    background: null
}
