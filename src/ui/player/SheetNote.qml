import QtQuick
import QtQuick.Controls
import Zelvo.Kit

// Small muted text under a player sheet's row.
Label {
    width: parent ? parent.width : 400
    topPadding: 4
    bottomPadding: 4
    wrapMode: Text.Wrap
    font.pixelSize: 12
    color: AppPalette.textMuted
}
