import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Zelvo.Kit

// A round-ended pill: leading icon, a one-line label and a drop-down arrow.
AbstractButton {
    id: pill
    property string glyph
    property bool warn: false
    implicitHeight: Math.max(40, row.implicitHeight + 16)
    implicitWidth: row.implicitWidth + 28
    Accessible.name: text
    background: Rectangle {
        radius: height / 2
        color: pill.hovered ? AppPalette.surfaceHigh : AppPalette.surfaceLow
        border.width: 1
        border.color: pill.warn ? AppPalette.warning : AppPalette.outline
    }
    contentItem: RowLayout {
        id: row
        spacing: 6
        KitIcon { name: pill.glyph; size: 18; color: AppPalette.textMuted }
        Label {
            Layout.fillWidth: true
            text: pill.text
            elide: Text.ElideRight
            maximumLineCount: 1
            color: AppPalette.text
        }
        KitIcon { name: "arrow_drop_down"; size: 20; color: AppPalette.textMuted }
    }
}
