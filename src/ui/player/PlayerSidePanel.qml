pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import Zelvo.Kit
import Zelvo.Browse
import Zelvo.Player

// The side panel of channels, movies and series over the player: 88 % of
// the width, at most 340, sliding in from the left. Each opening shows a
// fresh list (the screen makes a new one): tabs, a search field, the
// category menu and the rows, the playing row fourth from the top with the
// keyboard on it. Keys the list does not take go to the screen's key map.
FocusScope {
    id: panel

    required property PlayerScreenItem screen
    readonly property bool open: panel.screen.listOpen
    readonly property PlayerSideList list: panel.screen.sideListView
    readonly property bool episodesTab: panel.list !== null && panel.list.tab === 3
    // Typing with an on-screen keyboard up leaves room for the rows only.
    readonly property bool typing: search.activeFocus && Qt.inputMethod.visible
                                   && Qt.inputMethod.keyboardRectangle.height > 0
    readonly property real keyboardInset: Qt.inputMethod.visible ? Qt.inputMethod.keyboardRectangle.height : 0

    objectName: "playerSidePanel"
    width: Math.min(parent.width * 0.88, 340)
    height: parent.height
    x: panel.open ? 0 : -(panel.width + 20)
    enabled: panel.open
    Behavior on x { NumberAnimation { duration: 200; easing.type: Easing.OutCubic } }

    Keys.onPressed: event => { event.accepted = panel.screen.key(event.key, event.modifiers, event.isAutoRepeat); }

    // A new list starts with an empty field, its current row scrolled to
    // and the keyboard on that row once its rows are laid out.
    onListChanged: {
        search.clear();
        if (panel.list !== null)
            Qt.callLater(panel._opened);
    }

    function _opened() {
        if (panel.list === null || !panel.open)
            return;
        rows.keyIndex = panel.list.currentIndex;
        panel._jumpTo(panel.list.initialOffset);
        if (rows.count > 0)
            rows.forceActiveFocus();
        else
            panel.forceActiveFocus();
    }

    // Straight to offset, within the list's extent.
    function _jumpTo(offset: int) {
        rows.forceLayout();
        const most = Math.max(0, rows.contentHeight - rows.height);
        rows.contentY = rows.originY + Math.max(0, Math.min(offset, most));
    }

    Connections {
        target: panel.list
        // After a change by the user or a load: the playing row fourth
        // again once the new rows are laid out.
        function onScrollTo(offset: int) {
            rows.keyIndex = panel.list.currentIndex;
            Qt.callLater(panel._jumpTo, offset);
        }
    }
    // A new catalogue or a change of the adult lock rebuilds the rows where
    // the user left them.
    Connections {
        target: rows.model
        function onModelAboutToBeReset() { rows.keptY = rows.contentY - rows.originY; }
        function onModelReset() { panel._jumpTo(rows.keptY); }
    }

    Rectangle {
        anchors.fill: parent
        color: Qt.rgba(AppPalette.surfaceLow.r, AppPalette.surfaceLow.g, AppPalette.surfaceLow.b, 0.97)
        Behavior on color { ColorAnimation { duration: 200 } }
    }
    // The panel takes its own clicks and wheel turns.
    MouseArea {
        anchors.fill: parent
        onWheel: wheel => { wheel.accepted = true; }
    }

    Column {
        id: head
        width: parent.width
        visible: panel.list !== null

        Item {
            objectName: "sideTabs"
            visible: !panel.typing
            width: parent.width
            height: visible ? tabs.height + 16 : 0

            Flow {
                id: tabs
                x: 10
                y: 8
                width: parent.width - 10 - close.width - 4
                spacing: 6
                Repeater {
                    model: panel.list && panel.list.hasEpisodes ? 4 : 3
                    delegate: Button {
                        id: tab
                        required property int index
                        objectName: "sideTab" + tab.index
                        kind: "chip"
                        checkable: true
                        checked: panel.list !== null && panel.list.tab === tab.index
                        focusPolicy: Qt.NoFocus
                        text: panel.list ? panel.list.tabLabel(tab.index) : ""
                        // The selected chip is told by its fill, without a check mark.
                        contentItem: Label {
                            text: tab.text
                            font: tab.font
                            color: tab.foreground
                            verticalAlignment: Text.AlignVCenter
                        }
                        onClicked: {
                            // The chip shows the list's tab, not its own toggle.
                            tab.checked = Qt.binding(() => panel.list !== null && panel.list.tab === tab.index);
                            panel.list.setTab(tab.index);
                        }
                    }
                }
            }
            ToolButton {
                id: close
                objectName: "sideClose"
                anchors.right: parent.right
                anchors.rightMargin: 4
                y: 8
                width: 40
                height: 40
                focusPolicy: Qt.NoFocus
                ToolTip.visible: hovered
                ToolTip.text: L10n.pick("Close", "Kapat")
                Accessible.name: ToolTip.text
                contentItem: KitIcon { name: "close"; size: 20; color: AppPalette.text }
                onClicked: panel.screen.closeList()
            }
        }

        Item {
            objectName: "sideSearchRow"
            visible: !panel.episodesTab
            width: parent.width
            height: visible ? 48 + search.y + 4 : 0

            TextField {
                id: search
                objectName: "sideSearch"
                x: 10
                y: panel.typing ? 8 : 0
                width: parent.width - 20
                height: 48
                topPadding: 0
                bottomPadding: 0
                leftPadding: 40
                rightPadding: search.text.length > 0 ? 40 : 12
                font.pixelSize: 14
                placeholderText: panel.list ? panel.list.searchHint : ""
                EnterKey.type: Qt.EnterKeySearch
                Accessible.searchEdit: true
                onTextEdited: panel.list.onQuery(search.text)
                Keys.onDownPressed: rows.forceActiveFocus()

                KitIcon {
                    x: 12
                    anchors.verticalCenter: parent.verticalCenter
                    name: "search"
                    size: 20
                    color: AppPalette.textMuted
                }
                ToolButton {
                    objectName: "sideSearchClear"
                    visible: search.text.length > 0
                    anchors.right: parent.right
                    anchors.rightMargin: 2
                    anchors.verticalCenter: parent.verticalCenter
                    width: 36
                    height: 36
                    focusPolicy: Qt.NoFocus
                    ToolTip.visible: hovered
                    ToolTip.text: L10n.pick("Clear", "Temizle")
                    Accessible.name: ToolTip.text
                    contentItem: KitIcon { name: "close"; size: 18; color: AppPalette.textMuted }
                    onClicked: {
                        search.clear();
                        panel.list.clearQuery();
                    }
                }
            }
        }

        Item {
            objectName: "sideCategoryRow"
            visible: !panel.typing && panel.list !== null && panel.list.categoryRowShown
            width: parent.width
            height: visible ? 48 : 0

            Button {
                id: category
                objectName: "sideCategory"
                x: 14
                width: parent.width - 14 - 6
                height: 44
                anchors.verticalCenter: parent.verticalCenter
                flat: true
                focusPolicy: Qt.NoFocus
                Accessible.name: L10n.pick("Category", "Kategori")
                Accessible.role: Accessible.ComboBox
                contentItem: Item {
                    Label {
                        objectName: "sideCategoryLabel"
                        anchors.left: parent.left
                        anchors.right: expand.left
                        anchors.rightMargin: 8
                        anchors.verticalCenter: parent.verticalCenter
                        text: panel.list ? panel.list.categoryLabel : ""
                        elide: Text.ElideRight
                        maximumLineCount: 1
                        font.pixelSize: 14
                        color: AppPalette.text
                    }
                    KitIcon {
                        id: expand
                        anchors.right: parent.right
                        anchors.verticalCenter: parent.verticalCenter
                        name: "expand_more"
                        size: 20
                        color: AppPalette.textMuted
                    }
                }
                onClicked: menu.open()
            }

            Popup {
                id: menu
                objectName: "sideCategoryMenu"
                x: category.x
                y: category.y + category.height
                width: category.width
                height: Math.min(440, entries.contentHeight + 16)
                padding: 0
                topPadding: 8
                bottomPadding: 8
                background: Rectangle { color: AppPalette.surface; radius: 4 }

                ListView {
                    id: entries
                    anchors.fill: parent
                    clip: true
                    model: panel.list ? panel.list.categories : []
                    delegate: ItemDelegate {
                        id: entry
                        required property var modelData
                        objectName: "sideCategory:" + entry.modelData.id
                        width: ListView.view.width
                        height: 44
                        focusPolicy: Qt.NoFocus
                        highlighted: panel.list !== null && entry.modelData.id === panel.list.category
                        contentItem: Label {
                            text: entry.modelData.label
                            elide: Text.ElideRight
                            maximumLineCount: 1
                            verticalAlignment: Text.AlignVCenter
                            font.pixelSize: 14
                            color: AppPalette.text
                        }
                        onClicked: {
                            menu.close();
                            if (entry.modelData.id !== panel.list.category)
                                panel.list.setCat(entry.modelData.id);
                        }
                    }
                }
            }
        }

        Rectangle {
            width: parent.width
            height: 1
            color: AppPalette.border
        }
    }

    ScrollMoreHint {
        anchors.top: head.bottom
        anchors.bottom: parent.bottom
        width: parent.width
        z: 1
        list: rows
        peek: false
        cutLastRow: false
        fadeColor: AppPalette.surfaceLow
        bottomInset: panel.keyboardInset
        visible: rows.visible
    }

    ListView {
        id: rows
        objectName: "sideRows"

        // The row the keyboard is on; the playing row when the list opens.
        // It is the view's current row, whose row holds the focus: Enter
        // and Space, which the focused row takes, work the row shown.
        property alias keyIndex: rows.currentIndex
        property real keptY: 0

        anchors.top: head.bottom
        anchors.bottom: parent.bottom
        width: parent.width
        visible: panel.list !== null && !(panel.episodesTab && panel.list.loadingEpisodes)
        clip: true
        boundsBehavior: Flickable.StopAtBounds
        bottomMargin: panel.keyboardInset
        keyNavigationEnabled: false
        highlightFollowsCurrentItem: false
        model: panel.list ? panel.list.model : null
        delegate: PlayerSideRow {
            width: ListView.view.width
            focused: rows.activeFocus && index === rows.keyIndex
            onClicked: panel.list.tap(index)
        }

        function _step(by: int) {
            const next = rows.keyIndex + by;
            if (next < 0) {
                if (search.visible)
                    search.forceActiveFocus();
                return;
            }
            if (next >= rows.count)
                return;
            rows.keyIndex = next;
            rows.positionViewAtIndex(next, ListView.Contain);
        }
        Keys.onUpPressed: rows._step(-1)
        Keys.onDownPressed: rows._step(1)
        Keys.onReturnPressed: panel.list.tap(rows.keyIndex)
        Keys.onEnterPressed: panel.list.tap(rows.keyIndex)
        Keys.onSpacePressed: panel.list.tap(rows.keyIndex)
    }

    BusyIndicator {
        objectName: "sideLoading"
        anchors.centerIn: rows
        visible: panel.episodesTab && panel.list.loadingEpisodes
        running: visible
    }

    Label {
        objectName: "sideEmpty"
        anchors.centerIn: rows
        width: rows.width
        padding: 16
        visible: rows.visible && rows.count === 0
        horizontalAlignment: Text.AlignHCenter
        wrapMode: Text.Wrap
        text: panel.list ? panel.list.emptyText : ""
        color: AppPalette.textMuted
    }
}
