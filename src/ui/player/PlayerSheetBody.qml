pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import Zelvo.Kit

// The scrolling body of the player sheets: its column of content, at most
// maxShare of the window's height.
Flickable {
    id: body

    default property alias content: column.data
    property real maxShare: 0.85
    readonly property real _windowHeight: Window.window ? Window.window.height : 800

    implicitWidth: 640
    implicitHeight: Math.min(column.implicitHeight + 20, _windowHeight * maxShare - 24)
    contentHeight: column.implicitHeight + 20
    contentWidth: width
    clip: true
    boundsBehavior: Flickable.StopAtBounds
    ScrollBar.vertical: ScrollBar {}

    Column {
        id: column
        x: 20
        width: body.width - 40
        spacing: 0
    }
}
