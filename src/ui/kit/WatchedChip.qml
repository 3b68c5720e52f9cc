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
    // From the label's natural width, never from the chip's own width (a
    // size capped by itself stayed at zero once it started there) nor from
    // its visibility (which is false while the page is hidden).
    implicitWidth: label !== "" ? 16 + row.spacing + labelText.implicitWidth + 20 : 0
    implicitHeight: label !== "" ? row.implicitHeight + 8 : 0
    radius: height / 2
    color: "transparent"
    border.width: 1
    border.color: AppPalette.border

    Accessible.role: Accessible.StaticText
    Accessible.name: label

    Row {
        id: row
        anchors.centerIn: parent
        spacing: 6

        KitIcon {
            anchors.verticalCenter: parent.verticalCenter
            name: chip.mark.watched === true ? "check_circle" : "timelapse"
            size: 16
            color: AppPalette.success
        }
        Text {
            id: labelText
            textFormat: Text.PlainText
            objectName: "watchedChipLabel"
            anchors.verticalCenter: parent.verticalCenter
            // Elides only when the chip is given less than it asks for.
            width: Math.max(0, Math.min(implicitWidth, chip.width - 20 - 16 - row.spacing))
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
