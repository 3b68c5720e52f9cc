pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import Zelvo.Kit

// One swatch of the background picker: a preview of the kind in a rounded
// box, framed in the accent colour while chosen, and its label below.
AbstractButton {
    id: swatch

    property string kind
    property string label
    property bool selected: false
    // The "image" kind without a picture shows an add-photo mark instead.
    property bool addsPicture: false

    objectName: "backdrop-" + kind
    implicitWidth: 92
    implicitHeight: box.height + 6 + caption.implicitHeight
    hoverEnabled: true
    Accessible.role: Accessible.Button
    Accessible.name: label
    Accessible.checkable: true
    Accessible.checked: selected

    // Drawn as children rather than as the control's content item, which
    // would defer them.
    Rectangle {
        id: box
        objectName: "backdropSwatchBox"
        width: swatch.width
        height: 64
        radius: 10
        color: AppPalette.bg
        clip: true

        BackdropPaint {
            anchors.fill: parent
            anchors.margins: 1
            visible: !swatch.addsPicture
            kind: swatch.kind
        }
        KitIcon {
            anchors.centerIn: parent
            visible: swatch.addsPicture
            name: "add_photo"
            color: AppPalette.textMuted
        }
        // The press and hover wash, in the same rounded shape.
        Rectangle {
            anchors.fill: parent
            radius: 10
            color: AppPalette.text
            opacity: swatch.pressed ? 0.12 : swatch.hovered || swatch.visualFocus ? 0.06 : 0
        }
        // Over the preview, so the framing is never covered.
        Rectangle {
            objectName: "backdropSwatchBorder"
            anchors.fill: parent
            radius: 10
            color: "transparent"
            border.width: swatch.selected ? 3 : 1
            border.color: swatch.selected ? AppPalette.accent : AppPalette.outline
        }
    }
    Label {
        id: caption
        objectName: "backdropSwatchLabel"
        y: box.height + 6
        width: swatch.width
        text: swatch.label
        elide: Text.ElideRight
        maximumLineCount: 1
        font.pixelSize: 13
        font.weight: swatch.selected ? Font.Bold : Font.Medium
        color: swatch.selected ? AppPalette.text : AppPalette.textMuted
    }
}
