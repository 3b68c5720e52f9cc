pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import Zelvo.Kit
import Zelvo.Player

// The subtitle style sheet: every change is stored at once.
PlayerSheetBody {
    id: sheet
    objectName: "subtitleStyleSheet"

    readonly property SubtitleStyleModel model: model
    signal closeSheet(var value)

    SubtitleStyleModel { id: model }

    component SectionLabel: Label {
        width: parent ? parent.width : 400
        bottomPadding: 8
        font.pixelSize: 13
        font.weight: 600
        color: AppPalette.textMuted
    }

    Item {
        width: parent.width
        height: 44
        Label {
            anchors.verticalCenter: parent.verticalCenter
            text: L10n.pick("Subtitle Style", "Altyazı Stili")
            font.pixelSize: 18
            font.weight: 700
            color: AppPalette.text
        }
        Button {
            objectName: "subtitleStyleReset"
            anchors.right: parent.right
            anchors.rightMargin: 32
            anchors.verticalCenter: parent.verticalCenter
            flat: true
            text: L10n.pick("Reset", "Sıfırla")
            onClicked: model.reset()
        }
    }
    Item { width: 1; height: 12 }
    SubtitleStylePreview {
        objectName: "subtitlePreview"
        style: model
        text: L10n.pick("Sample subtitle", "Örnek altyazı")
    }
    Item { width: 1; height: 20 }
    SectionLabel { text: L10n.pick("Text Color", "Metin Rengi") }
    SubtitleSwatches {
        keyPrefix: "textSwatch"
        swatches: model.textSwatches
        onPicked: color => model.pickText(color)
    }
    Item { width: 1; height: 16 }
    SectionLabel { text: L10n.pick("Background", "Arka Plan") }
    SubtitleSwatches {
        keyPrefix: "backgroundSwatch"
        swatches: model.backgroundSwatches
        onPicked: color => model.pickBackground(color)
    }
    Item { width: 1; height: 8 }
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
                objectName: "styleSmaller"
                text: "A\u2212"
                enabled: model.canSmaller
                ToolTip.visible: hovered
                ToolTip.text: L10n.pick("Smaller subtitles", "Altyazıyı küçült")
                Accessible.name: ToolTip.text
                onClicked: model.stepScale(-1)
            }
            Label {
                objectName: "styleScaleValue"
                anchors.verticalCenter: parent.verticalCenter
                width: 52
                horizontalAlignment: Text.AlignHCenter
                text: model.scaleText
                font.weight: 600
                color: AppPalette.text
            }
            ToolButton {
                objectName: "styleLarger"
                text: "A+"
                enabled: model.canLarger
                ToolTip.visible: hovered
                ToolTip.text: L10n.pick("Larger subtitles", "Altyazıyı büyüt")
                Accessible.name: ToolTip.text
                onClicked: model.stepScale(1)
            }
        }
    }
    Switch {
        objectName: "styleOutline"
        width: parent.width
        text: L10n.pick("Outline", "Kenarlık")
        checked: model.outline
        onToggled: model.setOutline(checked)
    }
    Switch {
        objectName: "styleBold"
        width: parent.width
        text: L10n.pick("Bold", "Kalın")
        checked: model.bold
        onToggled: model.setBold(checked)
    }
}
