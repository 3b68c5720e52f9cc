import QtQuick
import Zelvo.Kit

// A title page's watched state: a pill with a check circle ("Watched") or
// a time-lapse mark ("3/10 watched"); nothing (no size) for the empty mark.
Rectangle {
    id: chip
    objectName: "watchedChip"

    property var mark: ({})
    readonly property string label: mark.label ?? ""

    visible: label !== ""
    implicitWidth: visible ? row.implicitWidth + 20 : 0
    implicitHeight: visible ? row.implicitHeight + 8 : 0
    radius: height / 2
    color: "transparent"
    border.width: 1
    border.color: AppPalette.border

    Accessible.role: Accessible.StaticText
    Accessible.name: label

    Row {
        id: row
        anchors.centerIn: parent
        width: Math.min(implicitWidth, chip.width - 20)
        spacing: 6

        KitIcon {
            anchors.verticalCenter: parent.verticalCenter
            name: chip.mark.watched === true ? "check_circle" : "timelapse"
            size: 16
            color: AppPalette.success
            cutColor: AppPalette.bg
        }
        Text {
            textFormat: Text.PlainText
            objectName: "watchedChipLabel"
            anchors.verticalCenter: parent.verticalCenter
            width: Math.min(implicitWidth, row.width - 22)
            text: chip.label
            font.pixelSize: 13
            font.weight: 600
            color: AppPalette.text
            elide: Text.ElideRight
            maximumLineCount: 1
            Accessible.ignored: true
        }
    }
}
