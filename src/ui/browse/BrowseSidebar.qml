pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import Zelvo.Kit

// The category list of a browse section: rows of a fixed 48 px, built as
// they scroll into view, with an interactive scrollbar.
ListView {
    id: sidebar
    objectName: "browseSidebar"
    // The arrow keys move the focus between the cells, not the current index.
    keyNavigationEnabled: false

    property var rows: []
    property string selectedId
    signal picked(string id)

    clip: true
    model: rows
    topMargin: 4
    bottomMargin: 4
    boundsBehavior: Flickable.StopAtBounds
    reuseItems: true
    ScrollBar.vertical: ScrollBar { interactive: true }

    delegate: BrowseSideTile {
        required property var modelData
        width: ListView.view.width
        height: 48
        row: modelData
        selected: modelData.id === sidebar.selectedId
        onClicked: sidebar.picked(modelData.id)
    }
}
