pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import Zelvo.Kit
import Zelvo.Browse

// My List's edit mode: the tick bar (move, copy, remove), the note when
// dragging is off, and the shown items as rows to tick and, over the
// stored order with no search, to drag by their handles.
Item {
    id: edit
    objectName: "myListEditList"

    required property MyListController controller
    signal moveAsked()
    signal copyAsked()

    readonly property int rowHeight: 60

    Rectangle {
        id: bar
        width: parent.width
        height: 52
        color: AppPalette.surface

        Row {
            anchors.fill: parent
            anchors.leftMargin: 12
            anchors.rightMargin: 12
            anchors.topMargin: 6
            anchors.bottomMargin: 6
            spacing: 8

            Text {
                textFormat: Text.PlainText
                objectName: "myListSelectedCount"
                anchors.verticalCenter: parent.verticalCenter
                width: parent.width - buttons.width - 8
                text: L10n.pick(edit.controller.selected.length + " selected",
                                edit.controller.selected.length + " seçili")
                elide: Text.ElideRight
                maximumLineCount: 1
                color: AppPalette.textMuted
            }
            Row {
                id: buttons
                anchors.verticalCenter: parent.verticalCenter
                spacing: 4
                Button {
                    objectName: "myListMove"
                    flat: true
                    enabled: edit.controller.selected.length > 0
                    text: L10n.pick("Move", "Taşı")
                    onClicked: edit.moveAsked()
                }
                Button {
                    objectName: "myListCopy"
                    flat: true
                    enabled: edit.controller.selected.length > 0
                    text: L10n.pick("Copy", "Kopyala")
                    onClicked: edit.copyAsked()
                }
                Button {
                    objectName: "myListRemove"
                    flat: true
                    enabled: edit.controller.selected.length > 0
                    text: L10n.pick("Remove", "Çıkar")
                    palette.buttonText: AppPalette.danger
                    onClicked: edit.controller.removeSelected()
                }
            }
        }
    }

    Item {
        id: note
        objectName: "myListReorderNote"
        visible: !edit.controller.reorderable
        y: bar.height
        width: parent.width
        height: visible ? noteText.implicitHeight : 0

        Text {
            id: noteText
            textFormat: Text.PlainText
            width: parent.width
            padding: 8
            wrapMode: Text.Wrap
            font.pixelSize: 12
            color: AppPalette.textMuted
            text: L10n.pick("To reorder by dragging, set the sort to \"Default\" and clear the search.",
                            "Sürükleyerek sıralamak için sıralamayı \"Varsayılan\" yapın ve aramayı temizleyin.")
        }
    }

    ListView {
        id: rows
        objectName: "myListEditRows"
        // The arrow keys move the focus between the cells, not the current index.
        keyNavigationEnabled: false
        y: note.y + note.height
        width: parent.width
        height: parent.height - y
        clip: true
        boundsBehavior: Flickable.StopAtBounds
        model: edit.controller.items
        ScrollBar.vertical: ScrollBar {}

        delegate: Item {
            id: row
            required property int index
            required property string itemKey
            required property bool channel
            readonly property var card: ItemCards.card(itemKey)
            readonly property bool ticked: edit.controller.selected.indexOf(itemKey) >= 0
            objectName: "editRow:" + itemKey
            width: ListView.view.width
            height: edit.rowHeight
            z: handle.drag.active ? 2 : 1

            Rectangle {
                id: face
                width: parent.width
                height: parent.height
                color: row.ticked ? Qt.rgba(AppPalette.accentStrong.r, AppPalette.accentStrong.g, AppPalette.accentStrong.b, 0.14) : AppPalette.surface
                Accessible.role: Accessible.Button
                Accessible.name: title.text
                Accessible.selected: row.ticked

                TapHandler {
                    onTapped: edit.controller.toggleSelected(row.itemKey)
                }

                CheckBox {
                    id: tick
                    objectName: "editTick:" + row.itemKey
                    x: 4
                    anchors.verticalCenter: parent.verticalCenter
                    checked: row.ticked
                    onToggled: edit.controller.toggleSelected(row.itemKey)
                }
                Rectangle {
                    id: thumb
                    anchors.left: tick.right
                    anchors.verticalCenter: parent.verticalCenter
                    width: 36
                    height: 48
                    radius: 4
                    clip: true
                    color: row.channel ? AppPalette.logoBackdrop : AppPalette.surface
                    NetImage {
                        anchors.fill: parent
                        url: (row.channel ? row.card.logo : row.card.picture) ?? ""
                        decodeWidth: 40
                        fit: row.channel ? Image.PreserveAspectFit : Image.PreserveAspectCrop
                    }
                }
                Column {
                    anchors.left: thumb.right
                    anchors.leftMargin: 12
                    anchors.right: grip.left
                    anchors.verticalCenter: parent.verticalCenter
                    Text {
                        id: title
                        textFormat: Text.PlainText
                        width: parent.width
                        text: (row.channel ? row.card.name : row.card.title) ?? ""
                        elide: Text.ElideRight
                        maximumLineCount: 1
                        color: AppPalette.text
                    }
                    Text {
                        textFormat: Text.PlainText
                        width: parent.width
                        font.pixelSize: 12
                        color: AppPalette.textMuted
                        text: row.itemKey.startsWith("live:") ? L10n.pick("Live TV", "Canlı TV")
                            : row.itemKey.startsWith("movie:") ? L10n.pick("Movies", "Filmler")
                                                               : L10n.pick("Series", "Diziler")
                    }
                }
                Item {
                    id: grip
                    objectName: "editHandle:" + row.itemKey
                    visible: edit.controller.reorderable
                    anchors.right: parent.right
                    width: visible ? 48 : 0
                    height: parent.height
                    KitIcon {
                        anchors.centerIn: parent
                        name: "drag_handle"
                        color: AppPalette.textMuted
                    }
                    // Drags the row from the moment it is pressed.
                    MouseArea {
                        id: handle
                        anchors.fill: parent
                        enabled: edit.controller.reorderable
                        drag.target: face
                        drag.axis: Drag.YAxis
                        drag.threshold: 0
                        onReleased: {
                            const steps = Math.round(face.y / edit.rowHeight);
                            const to = Math.max(0, Math.min(rows.count - 1, row.index + steps));
                            face.y = 0;
                            if (to !== row.index)
                                edit.controller.drop(row.index, to);
                        }
                    }
                }
            }
        }
    }
}
