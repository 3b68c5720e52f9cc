pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import Zelvo.Kit

// What a screen shows until its own work lands: its title on the page
// background. Screens put their interface (arguments, back handler) on it.
FocusScope {
    id: page

    property string title

    Rectangle {
        anchors.fill: parent
        color: AppTheme.pageBackground
    }

    Label {
        objectName: "placeholderTitle"
        anchors.centerIn: parent
        text: page.title
        color: AppPalette.textMuted
        font.pixelSize: 20
    }
}
