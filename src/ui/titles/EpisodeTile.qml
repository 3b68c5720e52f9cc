// Not bound: NetImage creates its placeholder in its own context.
import QtQuick
import QtQuick.Controls
import Zelvo.Kit
import Zelvo.Titles
import Zelvo.Downloads

// One episode row of the series page: thumbnail with progress line and
// watched badge, "E<n> · <title>", the metadata line and the plot. `tile`
// is the row's data from SeriesPage.tile(); `picked` is undefined outside
// selection mode.
Item {
    id: row

    required property var tile
    // The series' key, for the episode's download button.
    property string seriesKey
    property var picked: undefined
    property bool hasLongPress: true

    readonly property bool current: row.tile.current === true
    readonly property bool selecting: row.picked !== undefined && row.picked !== null

    signal tapped()
    signal longPressed()

    implicitHeight: 104
    implicitWidth: 480
    objectName: "episodeTile" + row.tile.id

    Rectangle {
        id: card
        anchors.fill: parent
        anchors.leftMargin: 12
        anchors.rightMargin: 12
        anchors.topMargin: 4
        anchors.bottomMargin: 4
        radius: 10
        clip: true
        color: row.current ? AppPalette.accentContainer : AppPalette.surface
        Behavior on color { ColorAnimation { duration: 200 } }

        Accessible.role: Accessible.Button
        Accessible.name: heading.text
        Accessible.selected: row.current

        MouseArea {
            anchors.fill: parent
            acceptedButtons: Qt.LeftButton | Qt.RightButton
            onClicked: mouse => {
                if (mouse.button === Qt.RightButton) {
                    if (row.hasLongPress)
                        row.longPressed();
                } else {
                    row.tapped();
                }
            }
            onPressAndHold: mouse => {
                if (row.hasLongPress && mouse.button === Qt.LeftButton)
                    row.longPressed();
            }
        }

        Row {
            anchors.fill: parent

            CheckBox {
                objectName: "pick" + row.tile.id
                visible: row.selecting
                width: visible ? implicitWidth : 0
                anchors.verticalCenter: parent.verticalCenter
                checked: row.picked === true
                Accessible.name: row.tile.title
                onToggled: row.tapped()
            }
            Rectangle {
                visible: row.current
                width: visible ? 3 : 0
                height: parent.height
                color: AppPalette.accent
            }
            Item {
                id: thumb
                width: 150
                height: parent.height
                clip: true

                NetImage {
                    anchors.fill: parent
                    url: row.tile.image
                    decodeWidth: 150
                    fit: Image.PreserveAspectCrop
                    placeholder: Component {
                        Rectangle {
                            color: AppPalette.surfaceHigh
                            Text {
                                textFormat: Text.PlainText
                                anchors.centerIn: parent
                                text: "\u25B6"
                                color: AppPalette.textFaint
                                font.pixelSize: 22
                            }
                        }
                    }
                }
                Rectangle {
                    objectName: "episodeProgress"
                    visible: row.tile.fraction > 0
                    anchors.left: parent.left
                    anchors.right: parent.right
                    anchors.bottom: parent.bottom
                    height: 3
                    color: Qt.rgba(1, 1, 1, 0.24)
                    Rectangle {
                        width: parent.width * row.tile.fraction
                        height: parent.height
                        color: AppPalette.accent
                    }
                }
                WatchedBadge {
                    visible: row.tile.watched === true
                    size: 20
                    anchors.top: parent.top
                    anchors.right: parent.right
                    anchors.margins: 4
                    Accessible.ignored: false
                    Accessible.name: L10n.pick("Watched", "İzlendi")
                }
            }
            Item { width: 12; height: 1 }
            Column {
                id: texts
                width: parent.width - thumb.width - 12 - 46 - download.width
                       - (row.current ? 3 : 0) - (row.selecting ? 40 : 0)
                anchors.verticalCenter: parent.verticalCenter
                topPadding: 8
                bottomPadding: 8
                spacing: 4

                Text {
                    id: heading
                    textFormat: Text.PlainText
                    width: parent.width
                    text: row.tile.heading
                    elide: Text.ElideRight
                    maximumLineCount: 1
                    color: AppPalette.text
                    font.pixelSize: 14
                    font.weight: Font.DemiBold
                }
                MetaWrap {
                    objectName: "episodeMeta" + row.tile.id
                    width: parent.width
                    items: row.tile.meta
                    fontSize: 12
                    itemSpacing: 10
                    color: row.current ? AppPalette.accent : AppPalette.textMuted
                }
                Text {
                    textFormat: Text.PlainText
                    width: parent.width
                    visible: text !== ""
                    text: row.tile.plot
                    wrapMode: Text.Wrap
                    maximumLineCount: 2
                    elide: Text.ElideRight
                    lineHeight: 1.3
                    color: AppPalette.textMuted
                    font.pixelSize: 12
                }
            }
            OfflineButton {
                id: download
                anchors.verticalCenter: parent.verticalCenter
                visible: row.seriesKey !== "" && !row.selecting && row.tile.episode !== undefined
                width: visible ? implicitWidth : 0
                compact: true
                item: row.seriesKey
                episode: row.tile.episode
            }
            Text {
                textFormat: Text.PlainText
                width: 46
                leftPadding: 4
                rightPadding: 12
                anchors.verticalCenter: parent.verticalCenter
                text: "\u25B6"
                color: AppPalette.accent
                font.pixelSize: 24
                Accessible.ignored: true
            }
        }
    }
}
