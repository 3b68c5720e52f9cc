import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Zelvo.Kit

// A button with an icon of the interface's icon font before its label, or
// a small progress ring in its place while busy.
Button {
    id: button
    property string glyph
    property bool busy: false
    contentItem: RowLayout {
        spacing: 8
        KitIcon {
            visible: !button.busy && button.glyph !== ""
            name: button.glyph
            size: 20
            color: button.enabled ? AppPalette.text : AppPalette.textMuted
        }
        BusyIndicator {
            visible: button.busy
            running: visible
            implicitWidth: 20
            implicitHeight: 20
        }
        Label {
            visible: button.text !== ""
            text: button.text
            color: button.enabled ? AppPalette.text : AppPalette.textMuted
            elide: Text.ElideRight
            Layout.fillWidth: true
        }
    }
}
