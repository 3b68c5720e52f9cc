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

    contentItem: Row {
        spacing: 8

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
            anchors.verticalCenter: parent.verticalCenter
            width: Math.min(implicitWidth, Math.max(0, button.availableWidth - (glyph.visible ? glyph.width + 8 : 0)))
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
