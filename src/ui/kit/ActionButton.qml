pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import Zelvo.Kit

// A button with an icon before its label (at most two lines), in the
// style's looks: filled when highlighted, a text button when flat,
// outlined otherwise.
Button {
    id: button

    property string iconName

    // The natural width comes from the label's own (unwrapped) width, the
    // label's width from the room the button has: a label capped by the
    // width it sets itself shrank the button line by line.
    contentItem: Item {
        implicitWidth: (glyph.visible ? glyph.width + 8 : 0) + label.implicitWidth
        implicitHeight: Math.max(glyph.visible ? glyph.height : 0, label.implicitHeight)

        KitIcon {
            id: glyph
            anchors.verticalCenter: parent.verticalCenter
            visible: button.iconName !== ""
            name: button.iconName
            size: 18
            color: label.color
        }
        Text {
            id: label
            textFormat: Text.PlainText
            objectName: "actionButtonLabel"
            x: glyph.visible ? glyph.width + 8 : 0
            anchors.verticalCenter: parent.verticalCenter
            width: Math.min(implicitWidth, Math.max(0, parent.width - x))
            text: button.text
            font: button.font
            color: button.foreground
            wrapMode: Text.Wrap
            maximumLineCount: 2
            elide: Text.ElideRight
            Accessible.ignored: true
        }
    }
}
