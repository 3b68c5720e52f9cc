pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import Zelvo.Kit
import Zelvo.HomeMedia

// The listing as cards: 16:9 pictures in a photo folder, poster shapes
// otherwise; the card size comes from the width alone.
GridView {
    id: grid
    objectName: "mediaGrid"

    required property ServerBrowser browser
    signal openRequested(string id)
    signal menuRequested(string id)
    readonly property var metrics: browser.gridMetrics(width, 1)
    readonly property real gap: metrics.spacing

    leftMargin: gap
    rightMargin: gap
    topMargin: gap
    bottomMargin: gap
    cellWidth: metrics.cardWidth + gap
    cellHeight: metrics.cardHeight + gap
    clip: true
    model: browser.entries
    ScrollBar.vertical: ScrollBar {}

    delegate: Item {
        id: cell
        required property var modelData
        readonly property bool picked: modelData.picked
        readonly property bool videoWatched: modelData.kind === "video" && modelData.watched
        width: grid.cellWidth
        height: grid.cellHeight

        Rectangle {
            id: card
            objectName: "card" + cell.modelData.id
            width: grid.metrics.cardWidth
            height: grid.metrics.cardHeight
            radius: 10
            color: cell.picked ? AppPalette.accentContainer : "transparent"
            Behavior on color { ColorAnimation { duration: 200 } }

            Accessible.role: Accessible.Button
            Accessible.name: cell.videoWatched ? cell.modelData.name + ", " + L10n.pick("Watched", "İzlendi")
                                               : cell.modelData.name
            Accessible.selected: cell.picked

            Item {
                id: picture
                width: parent.width
                height: width / grid.metrics.aspect
                clip: true

                MediaPreview {
                    objectName: cell.modelData.poster !== "" ? "poster" + cell.modelData.id : ""
                    anchors.fill: parent
                    cacheKey: cell.modelData.cacheKey
                    url: cell.modelData.previewUrl
                    loader: cell.modelData.loads ? grid.browser : null
                    icon: ({ folder: "folder", video: "movie", picture: "image", audio: "music_note" })[cell.modelData.kind]
                          ?? "insert_drive_file"
                }
                Rectangle {
                    objectName: "watchedBadge"
                    visible: cell.videoWatched
                    width: 26
                    height: 26
                    radius: 13
                    anchors.top: parent.top
                    anchors.right: parent.right
                    anchors.margins: 6
                    color: AppPalette.surface
                    KitIcon {
                        anchors.centerIn: parent
                        name: "check_circle"
                        size: 22
                        color: AppPalette.accent
                    }
                }
                Label {
                    visible: cell.modelData.duration !== ""
                    anchors.right: parent.right
                    anchors.rightMargin: 6
                    anchors.bottom: parent.bottom
                    anchors.bottomMargin: progress.visible ? 10 : 6
                    text: cell.modelData.duration
                    font.pixelSize: 12
                    padding: 2
                    background: Rectangle { radius: 4; color: "#99000000" }
                    color: "white"
                }
                ProgressBar {
                    id: progress
                    objectName: "cardProgress"
                    visible: cell.modelData.kind === "video" && cell.modelData.progress !== undefined
                    anchors.left: parent.left
                    anchors.right: parent.right
                    anchors.bottom: parent.bottom
                    height: 4
                    value: cell.modelData.progress ?? 0
                }
            }
            Column {
                anchors.top: picture.bottom
                anchors.topMargin: 4
                width: parent.width
                Label {
                    width: parent.width
                    text: cell.modelData.name
                    font.pixelSize: 13
                    maximumLineCount: 2
                    wrapMode: Text.Wrap
                    elide: Text.ElideRight
                }
                Label {
                    width: parent.width
                    visible: !cell.modelData.isDir && cell.modelData.meta !== ""
                    text: cell.modelData.meta
                    font.pixelSize: 12
                    color: AppPalette.textMuted
                    elide: Text.ElideRight
                }
            }
            MouseArea {
                anchors.fill: parent
                acceptedButtons: Qt.LeftButton | Qt.RightButton
                onClicked: mouse => {
                    if (mouse.button === Qt.RightButton) {
                        if (!grid.browser.selecting)
                            grid.menuRequested(cell.modelData.id)
                        return
                    }
                    if (grid.browser.selecting)
                        grid.browser.togglePicked(cell.modelData.id)
                    else
                        grid.openRequested(cell.modelData.id)
                }
                onPressAndHold: mouse => {
                    if (mouse.button !== Qt.LeftButton)
                        return
                    if (grid.browser.selecting)
                        grid.browser.togglePicked(cell.modelData.id)
                    else
                        grid.menuRequested(cell.modelData.id)
                }
            }
            CheckBox {
                objectName: "pick" + cell.modelData.id
                visible: grid.browser.selecting
                x: 2
                y: 2
                checked: cell.picked
                Accessible.name: cell.modelData.name
                onToggled: grid.browser.togglePicked(cell.modelData.id)
            }
        }
    }
}
