pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import Zelvo.Kit
import Zelvo.Player

// The subtitle sheet's content: the stream's tracks, the session's file,
// the rows that close it ("file", "network", "online"), the encoding, the
// delay, the size and the style. Tapping a track keeps it open.
PlayerSheetBody {
    id: sheet
    objectName: "subtitleSheet"

    property QtObject player: null
    property SubtitleSession session: null
    property bool allowFile: false
    property bool hasNetwork: false
    property bool hasOnline: false
    readonly property SubtitleSheetModel model: model
    signal closeSheet(var value)
    // The calling screen redraws its subtitles.
    signal subtitlesChanged()

    SubtitleSheetModel {
        id: model
        player: sheet.player
        session: sheet.session
        onSubtitlesChanged: sheet.subtitlesChanged()
    }
    Component.onCompleted: model.open()

    SheetTitle {
        objectName: "subtitleSheetTitle"
        text: model.title
    }
    SheetRadioRow {
        objectName: "subtitleOff"
        visible: model.offRow
        text: L10n.pick("Off", "Kapalı")
        marked: model.offMarked
        onClicked: model.select("no")
    }
    Repeater {
        model: model.rows
        delegate: SheetRadioRow {
            required property var modelData
            objectName: "subtitleTrack:" + modelData.id
            text: modelData.name
            marked: modelData.marked
            onClicked: model.select(modelData.id)
        }
    }
    SheetRadioRow {
        objectName: "subtitleExternal"
        visible: model.externalRow !== ""
        text: model.externalRow
        marked: model.externalMarked
        onClicked: model.selectExternal()
    }
    SheetRadioRow {
        objectName: "subtitleLoadFile"
        visible: sheet.allowFile
        showMark: false
        text: L10n.pick("Load subtitle file…", "Dosyadan altyazı yükle…")
        onClicked: sheet.closeSheet("file")
    }
    SheetRadioRow {
        objectName: "subtitleFromNetwork"
        visible: sheet.hasNetwork
        showMark: false
        text: L10n.pick("Add from Home Network", "Ağdan Altyazı Ekle")
        onClicked: sheet.closeSheet("network")
    }
    SheetRadioRow {
        objectName: "subtitleFromOnline"
        visible: sheet.hasOnline
        showMark: false
        text: L10n.pick("Search the internet", "İnternette ara")
        onClicked: sheet.closeSheet("online")
    }
    SheetDivider {}
    ItemDelegate {
        id: encodingRow
        objectName: "subtitleEncodingRow"
        width: parent.width
        Accessible.name: L10n.pick("Character Encoding", "Karakter Kodlaması") + ", " + model.encodingLine
        contentItem: Column {
            Label {
                text: L10n.pick("Character Encoding", "Karakter Kodlaması")
                color: AppPalette.text
            }
            Label {
                objectName: "subtitleEncodingValue"
                text: model.encodingLine
                font.pixelSize: 12
                color: AppPalette.textMuted
            }
        }
        onClicked: PlayerSheets.pickSubtitleEncoding(sheet, model.encoding, id => {
            if (id !== undefined && id !== null)
                model.chooseEncoding(id)
        })
    }
    DelayStepRow {
        objectName: "subtitleDelayRow"
        label: L10n.pick("Delay", "Gecikme")
        valueText: model.delayText
        valueKey: "subtitleDelayValue"
        steps: model.delaySteps
        onStepped: step => model.stepDelay(step)
    }
    Item {
        width: parent.width
        height: 52
        Label {
            anchors.verticalCenter: parent.verticalCenter
            text: L10n.pick("Size", "Boyut")
            color: AppPalette.text
        }
        Row {
            anchors.right: parent.right
            anchors.verticalCenter: parent.verticalCenter
            ToolButton {
                objectName: "subtitleSmaller"
                text: "A\u2212"
                enabled: model.canSmaller
                ToolTip.visible: hovered
                ToolTip.text: L10n.pick("Smaller subtitles", "Altyazıyı küçült")
                Accessible.name: ToolTip.text
                onClicked: model.stepScale(-1)
            }
            Label {
                objectName: "subtitleScaleValue"
                anchors.verticalCenter: parent.verticalCenter
                width: 52
                horizontalAlignment: Text.AlignHCenter
                text: model.scaleText
                font.weight: 600
                color: AppPalette.text
            }
            ToolButton {
                objectName: "subtitleLarger"
                text: "A+"
                enabled: model.canLarger
                ToolTip.visible: hovered
                ToolTip.text: L10n.pick("Larger subtitles", "Altyazıyı büyüt")
                Accessible.name: ToolTip.text
                onClicked: model.stepScale(1)
            }
        }
    }
    SheetRadioRow {
        objectName: "subtitleStyleRow"
        showMark: false
        text: L10n.pick("Subtitle Style", "Altyazı Stili")
        onClicked: PlayerSheets.showSubtitleStyleSheet(sheet, () => {
            if (sheet.model)
                sheet.subtitlesChanged()
        })
    }
}
