pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import Zelvo.Kit
import Zelvo.Player

// The side panel of channels, movies and series over the player: 88 % of
// the width, at most 340, sliding in from the left. Each opening shows a
// fresh list (the screen makes a new one); keys the list does not take go
// to the screen's key map.
FocusScope {
    id: panel

    required property PlayerScreenItem screen
    readonly property bool open: panel.screen.listOpen
    readonly property var list: panel.screen.sideListView

    objectName: "playerSidePanel"
    width: Math.min(parent.width * 0.88, 340)
    height: parent.height
    x: panel.open ? 0 : -(panel.width + 20)
    enabled: panel.open
    Behavior on x { NumberAnimation { duration: 200; easing.type: Easing.OutCubic } }

    onOpenChanged: if (panel.open) search.forceActiveFocus()

    Keys.onPressed: event => { event.accepted = panel.screen.key(event.key, event.modifiers, event.isAutoRepeat); }

    Rectangle {
        anchors.fill: parent
        color: PlayerChromePalette.scrimStrong
    }
    // The panel takes its own clicks and wheel turns.
    MouseArea {
        anchors.fill: parent
        onWheel: wheel => { wheel.accepted = true; }
    }

    Column {
        anchors.fill: parent
        anchors.margins: 8
        spacing: 8
        visible: panel.list !== null

        Row {
            spacing: 4
            Repeater {
                model: panel.list && panel.list.hasEpisodes ? 4 : 3
                delegate: Button {
                    id: tabButton
                    required property int index
                    objectName: "sideTab" + index
                    focusPolicy: Qt.NoFocus
                    flat: true
                    checked: panel.list ? panel.list.tab === tabButton.index : false
                    text: [L10n.pick("Live", "Canlı"), L10n.pick("Movies", "Filmler"),
                           L10n.pick("Series", "Diziler"), L10n.pick("Episodes", "Bölümler")][tabButton.index]
                    onClicked: panel.list.setTab(tabButton.index)
                }
            }
        }
        TextField {
            id: search
            objectName: "sideSearch"
            width: parent.width
            placeholderText: L10n.pick("Search", "Ara")
            text: panel.list ? panel.list.query : ""
            onTextEdited: panel.list.onQuery(text)
        }
        Label {
            visible: panel.list !== null && panel.list.emptyText !== ""
            width: parent.width
            wrapMode: Text.Wrap
            text: panel.list ? panel.list.emptyText : ""
            color: PlayerChromePalette.onScrimMuted
        }
        ListView {
            id: rows
            objectName: "sideRows"
            width: parent.width
            height: parent.height - y
            clip: true
            model: panel.list ? panel.list.rows : []
            currentIndex: panel.list ? panel.list.currentIndex : -1
            delegate: ItemDelegate {
                id: row
                required property var modelData
                required property int index
                width: ListView.view.width
                focusPolicy: Qt.NoFocus
                highlighted: row.modelData.current === true
                text: row.modelData.title !== undefined ? row.modelData.title : ""
                onClicked: panel.list.tap(row.index)
            }
        }
    }
}
