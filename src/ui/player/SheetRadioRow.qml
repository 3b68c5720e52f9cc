import QtQuick
import QtQuick.Controls
import Zelvo.Kit

// One choice of a player sheet: a radio mark and its text; a marked row
// is highlighted.
ItemDelegate {
    id: row

    property bool marked: false
    property bool showMark: true

    width: parent ? parent.width : 400
    height: 48
    Accessible.role: Accessible.RadioButton
    Accessible.checkable: true
    Accessible.checked: marked
    Accessible.name: text

    background: Rectangle {
        radius: 10
        color: row.marked ? AppPalette.accentSoft : row.hovered ? AppPalette.surfaceHigh : "transparent"
    }
    contentItem: Row {
        spacing: 12
        KitIcon {
            anchors.verticalCenter: parent.verticalCenter
            visible: row.showMark
            name: row.marked ? "check_circle" : "radio_unchecked"
            color: row.marked ? AppPalette.accent : AppPalette.textMuted
        }
        Label {
            anchors.verticalCenter: parent.verticalCenter
            width: row.width - 60
            text: row.text
            elide: Text.ElideRight
            maximumLineCount: 1
            color: AppPalette.text
            font.weight: row.marked ? 600 : 400
        }
    }
}
