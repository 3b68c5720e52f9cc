import QtQuick
import QtQuick.Controls.Basic
import Zelvo.App

// The desktop shell; its screens come with their own work.
Item {
    objectName: "shell"
    anchors.fill: parent

    Label {
        anchors.centerIn: parent
        text: "Zelvo Player"
        color: AppTheme.text
        font.pixelSize: 24
    }
}
