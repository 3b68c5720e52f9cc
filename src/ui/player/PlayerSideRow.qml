import QtQuick
import QtQuick.Controls
import Zelvo.Kit

// One row of the player's side list, 56 high: a channel's logo or a
// title's picture, the name on one line, a line below (year, failure
// text or the progress bar) and at the end a spinner or the watched mark.
// The playing row is filled with the selected colour and has an accent
// border on its left; `focused` draws the keyboard's place.
ItemDelegate {
    id: row

    required property int index
    required property string key
    required property string kind
    required property string title
    required property string subtitle
    required property bool failed
    required property string picture
    required property real progress
    required property bool watched
    required property bool spinner
    required property bool current
    property bool focused: false

    readonly property bool _channel: row.kind === "channel"
    readonly property bool _poster: row.kind === "movie" || row.kind === "series"

    objectName: "sideRow:" + row.key
    height: 56
    padding: 0
    focusPolicy: Qt.NoFocus
    highlighted: row.current
    Accessible.name: row.title

    background: Rectangle {
        color: row.current ? AppPalette.accentContainer
             : row.down ? AppPalette.surfaceHigh
             : row.hovered ? AppPalette.surface : "transparent"
        Rectangle {
            objectName: "sideRowMark"
            visible: row.current
            width: 3
            height: parent.height
            color: AppPalette.accent
        }
        Rectangle {
            anchors.fill: parent
            visible: row.focused
            color: "transparent"
            border.width: 2
            border.color: AppPalette.focusRing
        }
    }

    contentItem: Item {
        Item {
            id: thumb
            x: 14
            anchors.verticalCenter: parent.verticalCenter
            visible: row._channel || row._poster
            width: !thumb.visible ? 0 : row._channel ? 40 : 30
            height: row._channel ? 30 : 44
            Rectangle {
                anchors.fill: parent
                radius: 4
                visible: row._channel
                color: AppPalette.logoBackdrop
            }
            NetImage {
                anchors.fill: parent
                url: row.picture
                decodeWidth: 48
                fit: row._channel ? Image.PreserveAspectFit : Image.PreserveAspectCrop
                placeholder: Component { Item {} }
            }
        }

        Column {
            anchors.left: thumb.right
            anchors.leftMargin: thumb.visible ? 12 : 2
            anchors.right: tail.left
            anchors.rightMargin: 8
            anchors.verticalCenter: parent.verticalCenter
            spacing: 2

            Label {
                objectName: "sideRowTitle"
                width: parent.width
                text: row.title
                elide: Text.ElideRight
                maximumLineCount: 1
                font.pixelSize: 14
                color: AppPalette.text
            }
            Label {
                objectName: "sideRowLine"
                visible: row.subtitle !== ""
                width: parent.width
                text: row.subtitle
                elide: Text.ElideRight
                maximumLineCount: 1
                font.pixelSize: 12
                color: row.failed ? AppPalette.danger : AppPalette.textFaint
            }
            Item {
                visible: row.subtitle === "" && row.progress > 0
                width: parent.width
                height: 6
                Rectangle {
                    objectName: "sideRowProgress"
                    y: 4
                    width: parent.width - 24
                    height: 2
                    color: AppPalette.surfaceHigh
                    Rectangle {
                        width: parent.width * Math.min(1, row.progress)
                        height: parent.height
                        color: AppPalette.accent
                    }
                }
            }
        }

        Item {
            id: tail
            anchors.right: parent.right
            anchors.rightMargin: 12
            anchors.verticalCenter: parent.verticalCenter
            width: row.spinner || row.watched ? 18 : 0
            height: 18
            BusyIndicator {
                objectName: "sideRowSpinner"
                anchors.fill: parent
                padding: 0
                visible: row.spinner
                running: row.spinner
            }
            KitIcon {
                objectName: "sideRowWatched"
                anchors.centerIn: parent
                visible: row.watched && !row.spinner
                name: "check_circle"
                size: 18
                color: AppPalette.success
                Accessible.ignored: false
                Accessible.role: Accessible.Graphic
                Accessible.name: L10n.pick("Watched", "İzlendi")
            }
        }
    }
}
