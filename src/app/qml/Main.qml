import QtQuick

Window {
    id: root
    objectName: "zelvoRootWindow"
    width: 1280
    height: 800
    visible: true
    title: "Zelvo Player"
    color: "#101014"

    Text {
        anchors.centerIn: parent
        color: "#e8e8ee"
        font.pixelSize: 24
        text: "Zelvo Player"
    }
}
