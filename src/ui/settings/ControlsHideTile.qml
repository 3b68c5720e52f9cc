pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import Zelvo.Kit
import Zelvo.Settings

// How long the player controls stay up: one segment per choice, the
// stored one selected; a choice is written into "playerShortcuts" at once.
Item {
    id: tile
    objectName: "controlsHide"

    implicitHeight: column.implicitHeight + 16

    ControlsHide {
        id: hide
    }

    KitIcon {
        x: 16
        y: 12
        name: "timelapse"
        color: AppPalette.textMuted
    }

    Column {
        id: column
        x: 54
        y: 8
        width: tile.width - 70
        spacing: 2

        Label {
            width: parent.width
            text: L10n.text("controlsHideTitle")
            wrapMode: Text.Wrap
            font.pixelSize: 16
            color: AppPalette.text
        }
        Label {
            width: parent.width
            text: L10n.pick("How long the controls stay up after a tap, click or key. They stay while paused or a menu is open.",
                            "Dokunma, tıklama ya da tuştan sonra kontroller bu kadar ekranda kalır. Duraklatınca ve bir menü açıkken kapanmaz.")
            wrapMode: Text.Wrap
            font.pixelSize: 13
            color: AppPalette.textMuted
        }
        Item {
            width: 1
            height: 8
        }
        Row {
            Repeater {
                model: hide.choices
                delegate: Button {
                    required property int modelData
                    required property int index
                    objectName: "controlsHide_" + modelData
                    kind: "segment"
                    segmentPosition: index === 0 ? "first" : index === hide.choices.length - 1 ? "last" : "middle"
                    checked: hide.seconds === modelData
                    text: hide.label(modelData)
                    onClicked: hide.choose(modelData)
                }
            }
        }
    }
}
