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
    // No rows while hidden: the grid shows the listing then.
    model: visible ? browser.entries : null
    reuseItems: true
    ScrollBar.vertical: ScrollBar {}

    delegate: ItemDelegate {
        id: row
        required property string entryId
        required property string name
        required property bool isDir
        required property string kind
        required property string meta
        required property bool watched
        required property bool picked
        required property string thumbnail
        required property string poster
        objectName: "row" + entryId
        width: list.width
        highlighted: picked

        contentItem: Row {
            spacing: 16
            Item {
                width: 44
                height: 48
                anchors.verticalCenter: parent.verticalCenter
                CheckBox {
                    objectName: "pick" + row.entryId
                    visible: list.browser.selecting
                    anchors.centerIn: parent
                    checked: row.picked
                    Accessible.name: row.name
                    onToggled: list.browser.togglePicked(row.entryId)
                }
                NetImage {
                    objectName: "posterRow" + row.entryId
                    visible: !list.browser.selecting && row.poster !== ""
                    anchors.centerIn: parent
                    width: 32
                    height: 48
                    url: visible ? row.poster : ""
                    decodeWidth: 32
                    holdPicture: false
                }
                NetImage {
                    visible: !list.browser.selecting && row.poster === "" && !row.isDir
                             && row.thumbnail !== ""
                    anchors.centerIn: parent
                    width: 44
                    height: 44
                    url: visible ? row.thumbnail : ""
                    decodeWidth: 44
                    holdPicture: false
                }
                KitIcon {
                    visible: !list.browser.selecting && row.poster === ""
                             && (row.isDir || row.thumbnail === "")
                    anchors.centerIn: parent
                    name: row.isDir ? "folder" : (row.kind === "video" ? "movie" : "insert_drive_file")
                    color: row.isDir ? AppPalette.accent : AppPalette.textMuted
                }
            }
            Column {
                width: row.availableWidth - 44 - 16 - tail.width - 16
                anchors.verticalCenter: parent.verticalCenter
                Label {
                    width: parent.width
                    text: row.name
                    maximumLineCount: 2
                    wrapMode: Text.Wrap
                    elide: Text.ElideRight
                }
                Label {
                    width: parent.width
                    visible: !row.isDir && row.meta !== ""
                    text: row.meta
                    font.pixelSize: 13
                    color: AppPalette.textMuted
                }
            }
            Row {
                id: tail
                anchors.verticalCenter: parent.verticalCenter
                KitIcon {
                    objectName: list.browser.selecting ? "" : "watchedBadge"
                    visible: row.watched
                    anchors.verticalCenter: parent.verticalCenter
                    name: "check_circle"
                    color: AppPalette.accent
                    Accessible.name: L10n.pick("Watched", "İzlendi")
                }
                KitIcon {
                    visible: !list.browser.selecting && list.browser.isDlna && row.isDir
                    anchors.verticalCenter: parent.verticalCenter
                    name: "chevron_right"
                    color: AppPalette.textMuted
                    Accessible.ignored: true
                }
                ToolIcon {
                    objectName: "fileMore" + row.entryId
                    visible: !list.browser.selecting && !list.browser.isDlna
                    iconName: "more_vert"
                    tooltip: L10n.pick("More options", "Diğer seçenekler")
                    onClicked: list.menuRequested(row.entryId)
                }
            }
        }
        onClicked: {
            if (list.browser.selecting)
                list.browser.togglePicked(row.entryId)
            else
                list.openRequested(row.entryId)
        }
        onPressAndHold: {
            if (list.browser.selecting)
                list.browser.togglePicked(row.entryId)
            else
                list.menuRequested(row.entryId)
        }
    }
}
