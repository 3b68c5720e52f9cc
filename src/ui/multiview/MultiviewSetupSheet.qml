import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Zelvo.Kit
import Zelvo.Multiview

// The setup chooser: tile count chips and one card per layout of that count.
// Choosing a card stores the choice and closes with the count.
Item {
    id: sheet
    objectName: "mvSetup"

    property int count: 2
    property bool portrait: false
    property real screenWidth: 1280
    property real screenHeight: 720
    readonly property real aspect: setup.glyphAspect(screenWidth, screenHeight, portrait)

    signal closeSheet(var value)

    implicitHeight: column.implicitHeight + 24

    MultiviewSetup {
        id: setup
        count: sheet.count
        portrait: sheet.portrait
    }

    ColumnLayout {
        id: column
        x: 20
        y: 4
        width: sheet.width - 40
        spacing: 0

        Label {
            text: L10n.pick("Multiview Layout", "Çoklu Ekran Düzeni")
            font.pixelSize: 18
            font.weight: 700
        }
        Item { implicitHeight: 4 }
        Label {
            Layout.fillWidth: true
            wrapMode: Text.WordWrap
            color: AppPalette.textMuted
            text: L10n.pick("Choose how many screens and how they are arranged. You can change it any time.",
                            "Kaç ekran olacağını ve nasıl yerleşeceğini seçin. İstediğiniz zaman değiştirebilirsiniz.")
        }
        Item { implicitHeight: 14 }
        Row {
            spacing: 8
            Repeater {
                model: [2, 3, 4]
                Button {
                    required property int modelData
                    objectName: "mvSetupCount" + modelData
                    text: L10n.pick(modelData + " screens", modelData + " ekran")
                    checkable: true
                    checked: setup.count === modelData
                    onClicked: setup.count = modelData
                }
            }
        }
        Item { implicitHeight: 16 }
        Flow {
            Layout.fillWidth: true
            spacing: 14
            Repeater {
                model: setup.cards
                Rectangle {
                    id: card
                    required property var modelData
                    objectName: "mvLayoutCard" + modelData.index
                    readonly property bool selected: modelData.selected
                    width: cardColumn.implicitWidth + 20
                    height: cardColumn.implicitHeight + 20
                    radius: 10
                    border.width: 2
                    border.color: selected ? AppPalette.accent : AppPalette.textMuted
                    color: selected ? Qt.rgba(AppPalette.accent.r, AppPalette.accent.g, AppPalette.accent.b, 0.15)
                                    : "transparent"
                    Accessible.role: Accessible.Button
                    Accessible.name: modelData.label
                    Accessible.checked: selected
                    Column {
                        id: cardColumn
                        x: 10
                        y: 10
                        spacing: 8
                        LayoutGlyph {
                            objectName: "mvLayoutGlyph"
                            width: sheet.aspect > 1 ? 84 : 112
                            aspect: sheet.aspect
                            rects: card.modelData.rects
                            selected: card.selected
                            numbered: true
                        }
                        Label {
                            text: card.modelData.label
                            font.pixelSize: 13
                            font.weight: Font.DemiBold
                            color: card.selected ? AppPalette.text : AppPalette.textMuted
                            Accessible.ignored: true
                        }
                    }
                    MouseArea {
                        anchors.fill: parent
                        onClicked: sheet.closeSheet(setup.choose(card.modelData.index))
                    }
                }
            }
        }
    }
}
