import QtQuick
import Zelvo.Kit
import Zelvo.Tv.Kit

// A small pill that shows a selection (filters, tabs, layouts); it never
// takes the focus by itself. objectName is its view key.
TvFocusable {
    id: chip

    property string text

    readonly property real _f: TvScale.factor

    radius: 20 * _f
    focusScale: 1.04
    selectable: true
    semanticLabel: chip.text

    TvPillColors {
        id: colours
        focused: chip.focused
        selected: chip.selected
    }

    Rectangle {
        objectName: "tvChipPill"
        anchors.fill: parent
        implicitWidth: label.implicitWidth + 2 * 18 * chip._f
        implicitHeight: label.implicitHeight + 2 * 8 * chip._f
        radius: 20 * chip._f
        color: colours.fill
        border.width: 2
        border.color: colours.border

        TvText {
            id: label
            anchors.centerIn: parent
            text: chip.text
            tvStyle: "caption"
            weight: chip.selected ? Font.ExtraBold : Font.DemiBold
            color: colours.foreground
            maximumLineCount: 1
        }
    }
}
