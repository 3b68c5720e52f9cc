pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import Zelvo.Kit
import Zelvo.Player

// The stream information, loaded at once and every second while shown.
PlayerSheetBody {
    id: sheet
    objectName: "streamInfoSheet"
    maxShare: 0.8

    property QtObject player: null
    // A StreamInfoModel of the caller's (with its own loader); one reading
    // the player otherwise.
    property StreamInfoModel source: null
    readonly property StreamInfoModel model: source ?? own
    signal closeSheet(var value)

    StreamInfoModel {
        id: own
        player: sheet.player
    }
    Component.onCompleted: model.running = true
    Component.onDestruction: model.running = false

    SheetTitle { text: L10n.pick("Stream info", "Yayın bilgisi") }
    SheetNote {
        objectName: "streamInfoEmpty"
        visible: sheet.model.loaded && sheet.model.rows.length === 0
        text: L10n.pick("No details yet.", "Henüz bilgi yok.")
    }
    Repeater {
        model: sheet.model.rows
        delegate: Row {
            required property var modelData
            required property int index
            objectName: "streamInfoRow:" + index
            width: parent ? parent.width : 400
            height: 28
            Label {
                width: 150
                anchors.verticalCenter: parent.verticalCenter
                text: modelData.label
                font.pixelSize: 12
                color: AppPalette.textMuted
            }
            Label {
                anchors.verticalCenter: parent.verticalCenter
                text: modelData.value
                    color: AppPalette.text
            }
        }
    }
}
