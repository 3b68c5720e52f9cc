// Not bound: a Loader cannot create a bound component (Qt 6.4).
import QtQuick
import QtQuick.Controls
import Zelvo.Kit
import Zelvo.HomeMedia

// One card of the folder browser's grid: the preview with its marks, the
// name and the size line; the model's roles fill it, and the grid reuses it
// for the next entry once it scrolls away. Its marks and the check box are
// built only on the cards that show them. A cell past the last entry has
// no id and shows nothing.
Item {
    id: cell

    required property ServerBrowser browser
    // The grid's metrics (cardWidth, cardHeight, aspect).
    required property var metrics
    signal openRequested(string id)
    signal menuRequested(string id)

    required property string entryId
    required property string name
    required property bool isDir
    required property string kind
    required property string meta
    required property string duration
    required property bool watched
    required property real progress
    required property bool picked
    required property string poster
    required property string cacheKey
    required property string previewUrl
    required property bool loads
    readonly property bool videoWatched: kind === "video" && watched
    // In the grid's pool: hidden, and not to be found by its old name.
    property bool pooled: false

    visible: entryId !== ""

    // The card left the grid for its pool: its preview stops waiting.
    function release() {
        pooled = true
        preview.release()
    }
    // Back from the pool, maybe for the entry it showed before.
    function reuse() {
        pooled = false
        preview.resume()
    }

    Rectangle {
        id: card
        objectName: cell.pooled ? "" : "card" + cell.entryId
        width: cell.metrics.cardWidth
        height: cell.metrics.cardHeight
        radius: 10
        color: cell.picked ? AppPalette.accentContainer : "transparent"
        Behavior on color { ColorAnimation { duration: 200 } }

        Accessible.role: Accessible.Button
        Accessible.name: cell.videoWatched ? cell.name + ", " + L10n.pick("Watched", "İzlendi") : cell.name
        Accessible.selected: cell.picked

        Item {
            id: picture
            width: parent.width
            height: width / cell.metrics.aspect
            clip: true

            MediaPreview {
                id: preview
                objectName: cell.poster !== "" ? "poster" + cell.entryId : ""
                anchors.fill: parent
                cacheKey: cell.cacheKey
                url: cell.previewUrl
                loader: cell.loads ? cell.browser : null
                icon: ({ folder: "folder", video: "movie", picture: "image", audio: "music_note" })[cell.kind]
                      ?? "insert_drive_file"
            }
            // The marks are built only on the cards that show them.
            Loader {
                active: cell.videoWatched
                anchors.top: parent.top
                anchors.right: parent.right
                anchors.margins: 6
                sourceComponent: Rectangle {
                    objectName: "watchedBadge"
                    width: 26
                    height: 26
                    radius: 13
                    color: AppPalette.surface
                    KitIcon {
                        anchors.centerIn: parent
                        name: "check_circle"
                        size: 22
                        color: AppPalette.accent
                    }
                }
            }
            Loader {
                active: cell.duration !== ""
                anchors.right: parent.right
                anchors.rightMargin: 6
                anchors.bottom: parent.bottom
                anchors.bottomMargin: progress.active ? 10 : 6
                sourceComponent: Label {
                    text: cell.duration
                    font.pixelSize: 12
                    padding: 2
                    background: Rectangle { radius: 4; color: "#99000000" }
                    color: "white"
                }
            }
            Loader {
                id: progress
                active: cell.kind === "video" && cell.progress >= 0
                anchors.left: parent.left
                anchors.right: parent.right
                anchors.bottom: parent.bottom
                height: 4
                sourceComponent: ProgressBar {
                    objectName: "cardProgress"
                    value: cell.progress
                }
            }
        }
        Column {
            anchors.top: picture.bottom
            anchors.topMargin: 4
            width: parent.width
            Label {
                width: parent.width
                text: cell.name
                font.pixelSize: 13
                maximumLineCount: 2
                wrapMode: Text.Wrap
                elide: Text.ElideRight
            }
            Label {
                width: parent.width
                visible: !cell.isDir && cell.meta !== ""
                text: cell.meta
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
                    if (!cell.browser.selecting)
                        cell.menuRequested(cell.entryId)
                    return
                }
                if (cell.browser.selecting)
                    cell.browser.togglePicked(cell.entryId)
                else
                    cell.openRequested(cell.entryId)
            }
            onPressAndHold: mouse => {
                if (mouse.button !== Qt.LeftButton)
                    return
                if (cell.browser.selecting)
                    cell.browser.togglePicked(cell.entryId)
                else
                    cell.menuRequested(cell.entryId)
            }
        }
        Loader {
            active: cell.browser.selecting
            x: 2
            y: 2
            sourceComponent: CheckBox {
                objectName: "pick" + cell.entryId
                checked: cell.picked
                Accessible.name: cell.name
                onToggled: cell.browser.togglePicked(cell.entryId)
            }
        }
    }
}
