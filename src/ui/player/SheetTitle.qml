import QtQuick
import QtQuick.Controls
import Zelvo.Kit

// The title line of a player sheet.
Label {
    width: parent ? parent.width : 400
    topPadding: 4
    bottomPadding: 8
    font.pixelSize: 18
    font.weight: 700
    color: AppPalette.text
    elide: Text.ElideRight
}
