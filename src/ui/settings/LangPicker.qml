pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import Zelvo.Kit
import Zelvo.Settings

// A row of language chips for the audio and subtitle preferences. It
// keeps no state: a toggled chip reports the new set through changed(),
// and the owner stores it and shows it.
Item {
    id: picker

    property string title
    property string subtitle
    // The codes chosen now.
    property var selected: []

    signal changed(var codes)

    implicitHeight: column.implicitHeight + 16

    Column {
        id: column
        x: 16
        y: 8
        width: picker.width - 32
        spacing: 0

        Label {
            width: parent.width
            text: picker.title
            wrapMode: Text.Wrap
            font.weight: Font.DemiBold
            color: AppPalette.text
        }
        Label {
            width: parent.width
            visible: picker.subtitle !== ""
            text: picker.subtitle
            wrapMode: Text.Wrap
            font.pixelSize: 13
            color: AppPalette.textMuted
        }
        Item {
            width: 1
            height: 8
        }
        Flow {
            width: parent.width
            spacing: 6

            Repeater {
                model: SettingsText.langCodes
                delegate: Button {
                    id: chip
                    required property string modelData
                    objectName: "langChip_" + modelData
                    kind: "chip"
                    checked: picker.selected.indexOf(modelData) >= 0
                    text: SettingsText.langName(modelData)
                    onClicked: {
                        const next = picker.selected.filter(code => code !== chip.modelData);
                        if (!chip.checked)
                            next.push(chip.modelData);
                        picker.changed(next);
                    }
                }
            }
        }
    }
}
