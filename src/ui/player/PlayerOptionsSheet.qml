pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import Zelvo.Kit
import Zelvo.Player

// The options sheet's content: speed (when given), aspect, sleep timer and
// the way to the stream information, which closes it with "info".
PlayerSheetBody {
    id: sheet
    objectName: "playerOptionsSheet"

    // Below 0: no speed section.
    property real speed: -1
    property int aspect: 0
    property bool endOfTitle: true
    readonly property PlayerOptionsModel model: model
    signal closeSheet(var value)
    signal speedPicked(real speed)
    signal aspectPicked(int aspect)

    PlayerOptionsModel {
        id: model
        speed: sheet.speed
        aspect: sheet.aspect
        endOfTitle: sheet.endOfTitle
        onSpeedPicked: value => sheet.speedPicked(value)
        onAspectPicked: value => sheet.aspectPicked(value)
    }

    component Heading: Label {
        width: parent ? parent.width : 400
        topPadding: 12
        bottomPadding: 8
        font.pixelSize: 13
        font.weight: 600
        color: AppPalette.textMuted
    }
    component Chips: Flow {
        id: flow
        property var chips: []
        signal picked(var chip)
        width: parent ? parent.width : 400
        spacing: 8
        Repeater {
            model: flow.chips
            delegate: OptionChip {
                required property var modelData
                objectName: modelData.key
                text: modelData.label
                marked: modelData.marked
                onClicked: flow.picked(modelData)
            }
        }
    }

    SheetTitle { text: L10n.pick("Playback options", "Oynatma seçenekleri") }
    Heading {
        visible: model.speeds.length > 0
        text: L10n.pick("Playback speed", "Oynatma hızı")
    }
    Chips {
        visible: model.speeds.length > 0
        chips: model.speeds
        onPicked: chip => model.pickSpeed(chip.value)
    }
    Heading { text: L10n.pick("Aspect ratio", "Görüntü oranı") }
    Chips {
        chips: model.aspects
        onPicked: chip => model.pickAspect(chip.value)
    }
    SheetNote {
        text: L10n.pick("Fill cuts the edges; Stretch to screen puts the whole picture over the whole screen (it may look stretched).",
                        "Doldur kenarları keser; Ekrana uzat görüntünün tamamını ekranın tamamına oturtur (gerilebilir).")
    }
    Heading { text: L10n.pick("Sleep timer", "Uyku zamanlayıcısı") }
    Chips {
        chips: model.sleeps
        onPicked: chip => model.pickSleep(chip.minutes)
    }
    SheetNote {
        objectName: "sleepNote"
        visible: text !== ""
        text: model.sleepNote
        color: AppPalette.text
    }
    SheetDivider {}
    SheetRadioRow {
        objectName: "optInfo"
        showMark: false
        text: L10n.pick("Stream info", "Yayın bilgisi")
        onClicked: sheet.closeSheet("info")
    }
}
