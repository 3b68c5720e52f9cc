import QtQuick
import Zelvo.Kit

Item {
    width: parent ? parent.width : 400
    height: 17
    Rectangle {
        anchors.verticalCenter: parent.verticalCenter
        width: parent.width
        height: 1
        color: AppPalette.border
    }
}
