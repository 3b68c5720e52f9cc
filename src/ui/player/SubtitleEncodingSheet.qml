pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import Zelvo.Kit
import Zelvo.Player

// The encoding picker: closes with the tapped encoding's id.
PlayerSheetBody {
    id: sheet
    objectName: "subtitleEncodingSheet"
    maxShare: 0.8

    property string current: "auto"
    signal closeSheet(var value)

    SubtitleSheetModel { id: texts }

    SheetTitle { text: texts.encodingTitle() }
    SheetNote { text: texts.encodingHint() }
    Repeater {
        model: texts.encodings()
        delegate: SheetRadioRow {
            required property var modelData
            objectName: "encoding:" + modelData.id
            text: modelData.label
            marked: modelData.id === sheet.current
            onClicked: sheet.closeSheet(modelData.id)
        }
    }
}
