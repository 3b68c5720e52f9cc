import QtQuick
import QtQuick.Controls
import Zelvo.Kit
import Zelvo.Playback
import Zelvo.Player
import Zelvo.Multiview

// What is drawn over one tile's picture: placeholder, spinner, label row
// with its buttons, error overlay, the sound frame, and the drag of the
// tile onto another. The picture itself is the tile's surface underneath.
Item {
    id: view

    required property var tile
    required property MultiviewScreenItem screen
    readonly property int index: tile.index
    readonly property bool hasItem: tile.hasItem
    readonly property bool dragged: screen.dragging === index

    // The tile a drag hovers over (set by the page), or -1.
    property int dropTarget: -1

    signal pick(int index)
    signal menu(int index, point at)
    // The pointer of this tile's drag, in the coordinates of the view's parent.
    signal dragMoved(int index, point at)
    signal dragFinished(int index, point at)

    x: tile.x
    y: tile.y
    width: tile.width
    height: tile.height
    visible: tile.shown
    opacity: dragged ? 0.35 : 1
    objectName: "tile" + index

    // The tiles glide with their pictures, except while a divider is dragged.
    Behavior on x { enabled: !view.screen.resizing; NumberAnimation { duration: view.screen.placeDuration; easing.type: Easing.OutCubic } }
    Behavior on y { enabled: !view.screen.resizing; NumberAnimation { duration: view.screen.placeDuration; easing.type: Easing.OutCubic } }
    Behavior on width { enabled: !view.screen.resizing; NumberAnimation { duration: view.screen.placeDuration; easing.type: Easing.OutCubic } }
    Behavior on height { enabled: !view.screen.resizing; NumberAnimation { duration: view.screen.placeDuration; easing.type: Easing.OutCubic } }

    // The old picture while a sequential switch opens the next stream.
    FreezeFrameItem {
        objectName: "mvFreezeFrame"
        anchors.fill: parent
        jpeg: view.tile.still ? view.tile.freezeFrame : ""
        visible: hasPicture
    }

    Rectangle {
        anchors.fill: parent
        visible: !view.hasItem
        color: Qt.rgba(AppPalette.text.r, AppPalette.text.g, AppPalette.text.b, 0.06)
        Column {
            anchors.centerIn: parent
            spacing: 6
            Accessible.role: Accessible.Button
            Accessible.name: L10n.pick("Choose content", "İçerik seç")
            Text {
                textFormat: Text.PlainText
                anchors.horizontalCenter: parent.horizontalCenter
                text: "\u2295"
                font.pixelSize: 36
                color: AppPalette.textMuted
            }
            Text {
                textFormat: Text.PlainText
                text: L10n.pick("Choose content", "İçerik seç")
                color: AppPalette.textMuted
            }
        }
    }

    // At once while nothing shows yet; over a picture or the old still only
    // once the stream has buffered for a while.
    BufferingIndicator {
        visible: view.hasItem && !view.tile.failed
        feed: view.tile.media || null
        buffering: !!view.tile.buffering
        forceVisible: !!view.tile.opening && !view.tile.still
        size: 28
    }

    MouseArea {
        id: gestures
        anchors.fill: parent
        acceptedButtons: Qt.LeftButton | Qt.RightButton
        hoverEnabled: false
        pressAndHoldInterval: 500
        property point down
        property bool dragging: false

        onPressed: mouse => {
            down = Qt.point(mouse.x, mouse.y);
            dragging = false;
        }
        onPositionChanged: mouse => {
            if (!view.hasItem || !(mouse.buttons & Qt.LeftButton))
                return;
            // Only past the slop, so a click with a little hand movement stays a click.
            if (!dragging && view.screen.dragAccepted(mouse.x - down.x, mouse.y - down.y)) {
                dragging = true;
                view.screen.dragStarted(view.index);
            }
            if (dragging)
                view.dragMoved(view.index, mapToItem(view.parent, mouse.x, mouse.y));
        }
        onReleased: mouse => {
            if (!dragging)
                return;
            dragging = false;
            view.dragFinished(view.index, mapToItem(view.parent, mouse.x, mouse.y));
        }
        onCanceled: {
            if (!dragging)
                return;
            dragging = false;
            view.dragFinished(view.index, Qt.point(-1, -1));
        }
        onClicked: mouse => {
            if (mouse.button === Qt.RightButton) {
                view.menu(view.index, mapToItem(null, mouse.x, mouse.y));
                return;
            }
            if (view.hasItem)
                view.screen.tap(view.index);
            else
                view.pick(view.index);
        }
        onDoubleClicked: mouse => {
            if (mouse.button === Qt.LeftButton && view.hasItem)
                view.screen.toggleMaximized(view.index);
        }
        onPressAndHold: {
            if (!view.hasItem)
                view.screen.longPressEmpty(view.index);
        }
    }

    Row {
        objectName: "mvTileLabel"
        visible: view.hasItem && !view.tile.failed
        // Inside the picture as it shows (a 4:3 stream is pillar-boxed in a
        // wide tile), clear of the window's edges.
        readonly property rect area: view.screen.overlayArea(view.index, view.width, view.height,
                                                             view.tile.pictureWidth || 0, view.tile.pictureHeight || 0)
        x: area.x + 6
        y: area.y + area.height - height
        width: area.width - 12
        height: 48
        spacing: 8
        Rectangle {
            objectName: "mvTileName"
            anchors.verticalCenter: parent.verticalCenter
            radius: 6
            color: Qt.rgba(0, 0, 0, 0.55)
            width: Math.min(nameRow.implicitWidth + 14, parent.width - (view.screen.chrome ? 112 : 0))
            height: nameRow.implicitHeight + 6
            Row {
                id: nameRow
                x: 6
                y: 3
                spacing: 4
                Text {
                    textFormat: Text.PlainText
                    text: Icons.glyph(view.tile.sound && !view.screen.muted ? "volume_up" : "volume_off")
                    font.family: Icons.family
                    font.pixelSize: 14
                    color: view.tile.sound ? "white" : "#99FFFFFF"
                }
                Text {
                    textFormat: Text.PlainText
                    text: view.tile.name
                    font.pixelSize: 12
                    color: "white"
                    elide: Text.ElideRight
                }
            }
        }
        RoundButton {
            visible: view.screen.chrome
            width: 48
            height: 48
            text: "\u21C4"
            ToolTip.text: L10n.pick("Replace screen " + (view.index + 1), (view.index + 1) + ". ekranı değiştir")
            ToolTip.visible: hovered
            Accessible.name: ToolTip.text
            onClicked: view.pick(view.index)
        }
        RoundButton {
            visible: view.screen.chrome
            width: 48
            height: 48
            text: "\u2715"
            ToolTip.text: L10n.pick("Remove screen " + (view.index + 1), (view.index + 1) + ". ekranı kaldır")
            ToolTip.visible: hovered
            Accessible.name: ToolTip.text
            onClicked: view.screen.clear(view.index)
        }
    }

    Rectangle {
        objectName: "mvTileError"
        anchors.fill: parent
        visible: view.tile.failed
        color: Qt.rgba(0, 0, 0, 0.75)
        Column {
            anchors.centerIn: parent
            spacing: 4
            width: parent.width - 16
            Text {
                textFormat: Text.PlainText
                anchors.horizontalCenter: parent.horizontalCenter
                text: "\u26A0"
                font.pixelSize: 24
                color: "#F87171"
            }
            Text {
                textFormat: Text.PlainText
                width: parent.width
                horizontalAlignment: Text.AlignHCenter
                text: L10n.pick("Couldn't open the stream", "Yayın açılamadı")
                font.pixelSize: 13
                font.weight: Font.DemiBold
                color: "white"
            }
            Text {
                textFormat: Text.PlainText
                width: parent.width
                horizontalAlignment: Text.AlignHCenter
                text: view.tile.name
                font.pixelSize: 12
                color: "#B3FFFFFF"
                elide: Text.ElideRight
            }
            Item { width: 1; height: 8 }
            Flow {
                anchors.horizontalCenter: parent.horizontalCenter
                spacing: 8
                Button {
                    objectName: "mvTryAgain"
                    highlighted: true
                    text: L10n.pick("Try again", "Tekrar dene")
                    onClicked: view.screen.retry(view.index)
                }
                Button {
                    flat: true
                    text: L10n.pick("Remove", "Kaldır")
                    onClicked: view.screen.clear(view.index)
                }
            }
        }
    }

    Rectangle {
        anchors.fill: parent
        visible: view.tile.sound
        color: "transparent"
        border.width: 2
        border.color: AppPalette.accent
    }

    // Where a dragged tile would land.
    Rectangle {
        objectName: "mvDropHighlight"
        anchors.fill: parent
        visible: view.screen.dragging >= 0 && view.screen.dragging !== view.index && view.dropTarget === view.index
        color: Qt.rgba(AppPalette.accent.r, AppPalette.accent.g, AppPalette.accent.b, 0.18)
        border.width: 3
        border.color: AppPalette.accent
        Text {
            textFormat: Text.PlainText
            anchors.centerIn: parent
            text: "\u21C4"
            font.pixelSize: 40
            color: AppPalette.text
        }
    }
}
