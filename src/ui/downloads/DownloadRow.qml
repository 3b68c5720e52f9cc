pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import Zelvo.Kit

// One download on the downloads page: thumbnail, title, second line,
// status line, a thin progress bar and the buttons its state allows. A
// playable row plays on a tap anywhere.
ItemDelegate {
    id: row

    // A row map of DownloadsPage.blocks.
    required property var entry

    signal play()
    signal act(string name)

    objectName: "download" + entry.id
    hoverEnabled: entry.playable
    padding: 8
    leftPadding: 16
    rightPadding: 8
    onClicked: if (entry.playable) row.play()

    component RowButton: ToolIcon {
        property string name
        property string rowId
        signal pressed_(string name)
        objectName: name + rowId
        onClicked: pressed_(name)
    }

    contentItem: Item {
        implicitHeight: Math.max(54, texts.implicitHeight)

        Item {
            id: thumb
            width: 96
            height: 54
            anchors.verticalCenter: parent.verticalCenter
            Rectangle {
                anchors.fill: parent
                radius: 6
                color: AppPalette.surfaceHigh
            }
            NetImage {
                anchors.fill: parent
                url: row.entry.image
                decodeWidth: 192
                fit: Image.PreserveAspectCrop
                layer.enabled: false
            }
            WatchedBadge {
                objectName: "downloadWatched" + row.entry.id
                visible: row.entry.watched
                anchors.top: parent.top
                anchors.right: parent.right
                anchors.margins: 4
                Accessible.name: L10n.pick("Watched", "İzlendi")
            }
        }

        Column {
            id: texts
            anchors.left: thumb.right
            anchors.leftMargin: 12
            anchors.right: buttons.left
            anchors.rightMargin: 8
            anchors.verticalCenter: parent.verticalCenter
            spacing: 2
            Label {
                width: parent.width
                text: row.entry.title
                textFormat: Text.PlainText
                elide: Text.ElideRight
                maximumLineCount: 1
                color: AppPalette.text
            }
            Label {
                width: parent.width
                visible: row.entry.sub !== ""
                text: row.entry.sub
                textFormat: Text.PlainText
                elide: Text.ElideRight
                maximumLineCount: 1
                font.pixelSize: 12
                color: AppPalette.textMuted
            }
            Label {
                objectName: "downloadStatus" + row.entry.id
                width: parent.width
                text: row.entry.status
                textFormat: Text.PlainText
                elide: Text.ElideRight
                font.pixelSize: 12
                color: row.entry.failed ? AppPalette.danger : AppPalette.textMuted
            }
            Label {
                visible: row.entry.toLine !== ""
                width: parent.width
                text: row.entry.toLine
                textFormat: Text.PlainText
                elide: Text.ElideRight
                font.pixelSize: 11
                color: AppPalette.accent
            }
            ProgressBar {
                objectName: "downloadBar" + row.entry.id
                visible: row.entry.bar >= 0
                width: parent.width
                height: 3
                from: 0
                to: 1
                value: Math.max(0, row.entry.bar)
                indeterminate: row.entry.bar === 0
            }
        }

        Row {
            id: buttons
            anchors.right: parent.right
            anchors.verticalCenter: parent.verticalCenter
            spacing: 2
            RowButton {
                name: "up"
                rowId: row.entry.id
                onPressed_: n => row.act(n)
                visible: row.entry.moves
                enabled: row.entry.canUp
                iconName: "arrow_upward"
                tooltip: L10n.pick("Move up", "Yukarı taşı")
            }
            RowButton {
                name: "down"
                rowId: row.entry.id
                onPressed_: n => row.act(n)
                visible: row.entry.moves
                enabled: row.entry.canDown
                iconName: "arrow_downward"
                tooltip: L10n.pick("Move down", "Aşağı taşı")
            }
            RowButton {
                name: "pause"
                rowId: row.entry.id
                onPressed_: n => row.act(n)
                visible: row.entry.pause
                iconName: "pause"
                tooltip: L10n.pick("Pause", "Duraklat")
            }
            RowButton {
                name: "resume"
                rowId: row.entry.id
                onPressed_: n => row.act(n)
                visible: row.entry.resume
                iconName: "play"
                tooltip: L10n.pick("Resume", "Devam ettir")
            }
            RowButton {
                name: "retry"
                rowId: row.entry.id
                onPressed_: n => row.act(n)
                visible: row.entry.retry
                iconName: "refresh"
                tooltip: L10n.pick("Retry upload", "Yüklemeyi yeniden dene")
            }
            RowButton {
                name: "play"
                rowId: row.entry.id
                onPressed_: n => row.act(n)
                visible: row.entry.playable
                iconName: "play"
                tooltip: L10n.pick("Play", "Oynat")
            }
            RowButton {
                name: "delete"
                rowId: row.entry.id
                onPressed_: n => row.act(n)
                iconName: "delete_outline"
                tooltip: L10n.pick("Delete", "Sil")
            }
        }
    }
}
