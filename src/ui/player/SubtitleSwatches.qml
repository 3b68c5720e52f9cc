pragma ComponentBehavior: Bound
import QtQuick
import Zelvo.Player

// A wrapping row of colour swatches, 12 apart.
Flow {
    id: row

    // {color, qcolor, selected, isNone, label}, from SubtitleStyleModel.
    property var swatches: []
    property string keyPrefix: "swatch"
    signal picked(real color)

    width: parent ? parent.width : 400
    spacing: 12

    Repeater {
        model: row.swatches
        delegate: SubtitleSwatchChip {
            required property var modelData
            required property int index
            objectName: row.keyPrefix + index
            swatch: modelData.qcolor
            selected: modelData.selected
            isNone: modelData.isNone
            label: modelData.label
            onClicked: row.picked(modelData.color)
        }
    }
}
