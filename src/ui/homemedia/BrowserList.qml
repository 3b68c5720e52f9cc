pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import Zelvo.Kit
import Zelvo.HomeMedia

// The listing as rows: icon or poster, name, size and length, the watched
// mark and, off DLNA, the menu button.
ListView {
    id: list
    objectName: "mediaList"

    required property ServerBrowser browser
    signal openRequested(string id)
    signal menuRequested(string id)

    clip: true
    model: browser.entries
    ScrollBar.vertical: ScrollBar {}

    delegate: ItemDelegate {
        id: row
        required property var modelData
        objectName: "row" + modelData.id
        width: list.width
        highlighted: modelData.picked

        contentItem: Row {
            spacing: 16
            Item {
                width: 44
                height: 48
                anchors.verticalCenter: parent.verticalCenter
                CheckBox {
                    objectName: "pick" + row.modelData.id
                    visible: list.browser.selecting
                    anchors.centerIn: parent
                    checked: row.modelData.picked
                    Accessible.name: row.modelData.name
                    onToggled: list.browser.togglePicked(row.modelData.id)
                }
                NetImage {
                    objectName: "posterRow" + row.modelData.id
                    visible: !list.browser.selecting && row.modelData.poster !== ""
                    anchors.centerIn: parent
                    width: 32
                    height: 48
                    url: visible ? row.modelData.poster : ""
                    decodeWidth: 32
                }
                NetImage {
                    visible: !list.browser.selecting && row.modelData.poster === "" && !row.modelData.isDir
                             && row.modelData.thumbnail !== ""
                    anchors.centerIn: parent
                    width: 44
                    height: 44
                    url: visible ? row.modelData.thumbnail : ""
                    decodeWidth: 44
                }
                KitIcon {
                    visible: !list.browser.selecting && row.modelData.poster === ""
                             && (row.modelData.isDir || row.modelData.thumbnail === "")
                    anchors.centerIn: parent
                    name: row.modelData.isDir ? "folder" : (row.modelData.kind === "video" ? "movie" : "insert_drive_file")
                    color: row.modelData.isDir ? AppPalette.accent : AppPalette.textMuted
                }
            }
            Column {
                width: row.availableWidth - 44 - 16 - tail.width - 16
                anchors.verticalCenter: parent.verticalCenter
                Label {
                    width: parent.width
                    text: row.modelData.name
                    maximumLineCount: 2
                    wrapMode: Text.Wrap
                    elide: Text.ElideRight
                }
                Label {
                    width: parent.width
                    visible: !row.modelData.isDir && row.modelData.meta !== ""
                    text: row.modelData.meta
                    font.pixelSize: 13
                    color: AppPalette.textMuted
                }
            }
            Row {
                id: tail
                anchors.verticalCenter: parent.verticalCenter
                KitIcon {
                    objectName: list.browser.selecting ? "" : "watchedBadge"
                    visible: row.modelData.watched
                    anchors.verticalCenter: parent.verticalCenter
                    name: "check_circle"
                    color: AppPalette.accent
                    Accessible.name: L10n.pick("Watched", "İzlendi")
                }
                KitIcon {
                    visible: !list.browser.selecting && list.browser.isDlna && row.modelData.isDir
                    anchors.verticalCenter: parent.verticalCenter
                    name: "chevron_right"
                    color: AppPalette.textMuted
                    Accessible.ignored: true
                }
                ToolIcon {
                    objectName: "fileMore" + row.modelData.id
                    visible: !list.browser.selecting && !list.browser.isDlna
                    iconName: "more_vert"
                    tooltip: L10n.pick("More options", "Diğer seçenekler")
                    onClicked: list.menuRequested(row.modelData.id)
                }
            }
        }
        onClicked: {
            if (list.browser.selecting)
                list.browser.togglePicked(row.modelData.id)
            else
                list.openRequested(row.modelData.id)
        }
        onPressAndHold: {
            if (list.browser.selecting)
                list.browser.togglePicked(row.modelData.id)
            else
                list.menuRequested(row.modelData.id)
        }
    }
}
