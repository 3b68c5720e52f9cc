import QtQuick

Window {
    id: root
    objectName: "zelvoTvRootWindow"
    width: 1920
    height: 1080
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
