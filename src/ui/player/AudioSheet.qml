pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import Zelvo.Kit
import Zelvo.Player

// The audio sheet's content: a tapped track closes it with the track's id;
// the delay steps keep it open.
PlayerSheetBody {
    id: sheet
    objectName: "audioSheet"

    property QtObject player: null
    property AudioDelay delay: null
    readonly property AudioSheetModel model: model
    signal closeSheet(var value)

    AudioSheetModel {
        id: model
        player: sheet.player
        delay: sheet.delay
    }
    Component.onCompleted: model.open()

    SheetTitle {
        objectName: "audioSheetTitle"
        text: model.title
    }
    Repeater {
        model: model.rows
        delegate: SheetRadioRow {
            required property var modelData
            objectName: "audioTrack:" + modelData.id
            text: modelData.name
            marked: modelData.marked
            onClicked: {
                model.select(modelData.id)
                sheet.closeSheet(modelData.id)
            }
        }
    }
    SheetDivider {}
    DelayStepRow {
        label: L10n.pick("Audio delay", "Ses gecikmesi")
        valueText: model.delayText
        valueKey: "audioDelayValue"
        steps: model.delaySteps
        onStepped: step => model.stepDelay(step)
    }
    SheetNote {
        text: L10n.pick("Sound early or late? Positive plays it later.",
                        "Ses önden ya da geriden mi geliyor? Artı değer sesi geciktirir.")
    }
}
