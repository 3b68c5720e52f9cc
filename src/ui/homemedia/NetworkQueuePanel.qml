import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Zelvo.Kit
import Zelvo.Player
import Zelvo.HomeMedia

// The network player's queue on the left edge: 88 % of the width, at most
// 340, sliding in from the left. It is made anew at each opening, scrolled
// so that the playing file is the third row; closed, it holds nothing.
Item {
    id: panel

    required property NetworkPlayerScreenItem screen
    readonly property bool open: panel.screen.listOpen

    width: Math.min(parent.width * 0.88, 340)
    height: parent.height
    x: panel.open ? 0 : -(panel.width + 20)
    enabled: panel.open
    Behavior on x { NumberAnimation { duration: 200; easing.type: Easing.OutCubic } }

    Loader {
        anchors.fill: parent
        active: panel.open
        sourceComponent: listComponent
    }

    Component {
        id: listComponent
        Rectangle {
            objectName: "playerQueuePanel"
            color: AppPalette.surface
            Behavior on color { ColorAnimation { duration: 200 } }

            ColumnLayout {
                anchors.fill: parent
                spacing: 0
                RowLayout {
                    Layout.fillWidth: true
                    Layout.leftMargin: 16
                    Layout.rightMargin: 4
                    Layout.preferredHeight: 52
                    Label {
                        objectName: "queueHeader"
                        Layout.fillWidth: true
                        text: L10n.pick("Playlist", "Oynatma listesi") + " (" + panel.screen.queueRows.length + ")"
                        font.pixelSize: 16
                        font.weight: Font.DemiBold
                        color: AppPalette.text
                        elide: Text.ElideRight
                    }
                    ToolIcon {
                        objectName: "queueClose"
                        iconName: "close"
                        tooltip: L10n.pick("Close", "Kapat")
                        onClicked: panel.screen.closeList()
                    }
                }
                Rectangle {
                    Layout.fillWidth: true
                    height: 1
                    color: AppPalette.border
                }
                ListView {
                    id: rows
                    Layout.fillWidth: true
                    Layout.fillHeight: true
                    clip: true
                    model: panel.screen.queueRows
                    // Once laid out: the playing file the third row (queueScroll's offset).
                    function jump() {
                        rows.forceLayout()
                        const most = Math.max(0, rows.contentHeight - rows.height)
                        rows.contentY = rows.originY + Math.min(panel.screen.queueScroll, most)
                    }
                    Component.onCompleted: Qt.callLater(rows.jump)
                    delegate: ItemDelegate {
                        id: row
                        required property int index
                        required property var modelData
                        objectName: "queue" + row.index
                        width: ListView.view.width
                        height: 64
                        highlighted: row.modelData.current
                        onClicked: panel.screen.playFromList(row.index)
                        contentItem: RowLayout {
                            spacing: 12
                            Rectangle {
                                Layout.preferredWidth: 56
                                Layout.preferredHeight: 36
                                radius: 4
                                clip: true
                                color: AppPalette.surfaceHigh
                                NetImage {
                                    id: picture
                                    anchors.fill: parent
                                    visible: row.modelData.picture !== ""
                                    url: row.modelData.picture
                                    decodeWidth: 112
                                    fit: Image.PreserveAspectCrop
                                }
                                KitIcon {
                                    anchors.centerIn: parent
                                    visible: row.modelData.picture === "" || picture.status === Image.Error
                                    name: row.modelData.current && row.modelData.picture === "" ? "play" : "movie"
                                    color: row.modelData.current && row.modelData.picture === "" ? AppPalette.accent
                                                                                                 : AppPalette.textMuted
                                }
                            }
                            ColumnLayout {
                                Layout.fillWidth: true
                                spacing: 2
                                Label {
                                    Layout.fillWidth: true
                                    text: row.modelData.title
                                    font.pixelSize: 13
                                    maximumLineCount: 2
                                    wrapMode: Text.Wrap
                                    elide: Text.ElideRight
                                    color: AppPalette.text
                                }
                                Label {
                                    objectName: "queueNowPlaying"
                                    visible: row.modelData.current
                                    text: L10n.pick("Now playing", "Şimdi oynuyor")
                                    font.pixelSize: 12
                                    color: AppPalette.accent
                                }
                            }
                            KitIcon {
                                objectName: "queueWatched" + row.index
                                visible: row.modelData.watched
                                name: "check_circle"
                                size: 20
                                color: AppPalette.success
                                Accessible.name: L10n.pick("Watched", "İzlendi")
                            }
                        }
                    }
                }
            }
        }
    }
}
