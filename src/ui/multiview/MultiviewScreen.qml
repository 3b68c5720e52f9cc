import QtQuick
import QtQuick.Controls
import Zelvo.Kit
import Zelvo.Adult
import Zelvo.Player
import Zelvo.Multiview

// Two to four streams side by side; only the sound tile is heard. The
// tiles' pictures are drawn by the screen item; everything else is drawn
// here above them.
FocusScope {
    id: page
    objectName: "multiviewScreen"

    // {key, episode, fromMs, source} from a player screen; empty from home.
    property var initial: ({})
    // {fullscreen, downloadsHeld} from the player screen this one replaces.
    property var handoff: ({})
    readonly property alias screen: mv

    focus: true

    // The shell's back guard: under the lock a back shows the unlock badge.
    readonly property bool canPop: !mv.locked
    function popDeclined() {
        const lock = lockLoader.item as PlayerLockLayer;
        if (lock)
            lock.backRequest();
    }

    function leave() {
        const nav = page.StackView.view;
        if (nav && nav.depth > 1 && nav.currentItem === page)
            nav.pop();
    }
    function openSetup() {
        mv.cancelHide();
        AppDialogs.showAppSheet(page, setupSheet, {
            count: mv.count, portrait: mv.portrait,
            screenWidth: page.width, screenHeight: page.height
        }, value => {
            // The sheet is gone: the keys belong to the screen again.
            page.forceActiveFocus();
            mv.setupClosed(value === undefined ? -1 : value);
        });
    }
    // What a view shows for a position the tile list no longer has.
    function hiddenTile(index) {
        return {index: index, shown: false, hasItem: false, name: "", live: false, failed: false,
                opening: false, buffering: false, playing: false, hasActive: false, sound: false,
                x: 0, y: 0, width: 0, height: 0};
    }
    // The options of a tile whose player has an active slot; every sheet
    // opened from them works on the tile's player of that moment.
    function openTileOptions(index) {
        const options = mv.tileOptions(index);
        if (!options.player)
            return;
        mv.cancelHide();
        AppDialogs.showAppSheet(page, tileOptionsSheet, {
            name: options.name, onDemand: options.onDemand, playing: options.playing, skip: options.skip
        }, word => {
            const again = () => { if (page.visible) mv.scheduleHide(); };
            const player = page.visible ? mv.tilePlayer(index) : null;
            if (word === undefined || !player) {
                again();
                return;
            }
            page.forceActiveFocus();
            if (word === "audio") {
                PlayerSheets.showAudioSheet(page, options.delay, player, again);
            } else if (word === "subs") {
                PlayerSheets.showSubtitleSheet(page, {
                    player: player, session: options.session, allowFile: options.onDemand,
                    onChanged: () => mv.scheduleHide()
                }, again);
            } else if (word === "more") {
                PlayerSheets.showPlayerOptionsSheet(page, {
                    aspect: mv.tileOptions(index).aspect,
                    speed: options.onDemand ? mv.tileOptions(index).speed : undefined,
                    endOfTitle: false,
                    onAspect: aspect => mv.setTileAspect(index, aspect),
                    onSpeed: rate => mv.setTileSpeed(index, rate),
                    player: player
                }, again);
            } else {
                mv.tileOption(index, word);
                again();
            }
        });
    }
    function openPicker(index) {
        picker.target = index;
        picker.open();
    }

    Rectangle {
        anchors.fill: parent
        color: "black"
    }

    MultiviewScreenItem {
        id: mv
        objectName: "mvScreenItem"
        anchors.fill: parent
        Component.onCompleted: start(page.initial || {}, page.handoff || {})
        onToastRequested: (text, error) => AppDialogs.toast(page, text, error)
        onUndoOffered: text => undoBar.offer(text)
        onSetupRequested: page.openSetup()
        onPickRequested: index => page.openPicker(index)
        onLeaveRequested: page.leave()
        onPinRequested: AdultPin.askAdultPin(page, L10n.pick("Enter the PIN for adult content.",
                                                            "Yetişkin içerik için PIN'i girin."),
                                             true, ok => mv.pinAnswered(!!ok))
    }

    Item {
        id: tileArea
        anchors.fill: parent

        // Keyed by position: a change of a tile's state rebinds its view
        // instead of making a new one (a drag in progress survives it).
        Repeater {
            model: mv.count
            MultiviewTileView {
                required property int index
                tile: mv.tiles[index] || page.hiddenTile(index)
                screen: mv
                dropTarget: dragCard.target
                onPick: index => page.openPicker(index)
                onMenu: (index, at) => tileMenu.show(index, at)
                onDragMoved: (index, at) => dragCard.follow(at)
                onDragFinished: (index, at) => {
                    const target = mv.tileAt(at.x, at.y);
                    dragCard.target = -1;
                    mv.dragEnded();
                    if (target >= 0 && target !== index)
                        mv.swap(index, target);
                }
            }
        }

        Repeater {
            model: (mv.chrome || mv.resizing) && mv.dragging < 0 && mv.maximized < 0 ? mv.handles.length : 0
            MouseArea {
                required property int index
                readonly property var modelData: mv.handles[index] || ({index: index, axis: "h", x: 0, y: 0, width: 0, height: 0})
                objectName: "mvHandle" + modelData.index
                x: modelData.x
                y: modelData.y
                width: modelData.width
                height: modelData.height
                cursorShape: modelData.axis === "h" ? Qt.SizeHorCursor : Qt.SizeVerCursor
                Accessible.name: L10n.pick("Drag to resize the screens", "Ekranları boyutlandırmak için sürükleyin")
                property real last: 0
                onPressed: mouse => {
                    last = modelData.axis === "h" ? mapToItem(tileArea, mouse.x, 0).x : mapToItem(tileArea, 0, mouse.y).y;
                    mv.dividerStart();
                }
                onPositionChanged: mouse => {
                    const now = modelData.axis === "h" ? mapToItem(tileArea, mouse.x, 0).x : mapToItem(tileArea, 0, mouse.y).y;
                    mv.dividerMove(modelData.index, now - last);
                    last = now;
                }
                onReleased: mv.dividerEnd()
                onCanceled: mv.dividerEnd()
                Rectangle {
                    anchors.centerIn: parent
                    width: parent.modelData.axis === "h" ? 6 : 56
                    height: parent.modelData.axis === "h" ? 56 : 6
                    radius: 3
                    color: mv.resizing ? AppPalette.accent : "white"
                }
            }
        }
    }

    HoverHandler {
        onPointChanged: mv.pointerMoved()
    }

    Rectangle {
        objectName: "mvHint"
        anchors.horizontalCenter: parent.horizontalCenter
        anchors.bottom: parent.bottom
        anchors.bottomMargin: 24
        width: Math.min(hintText.implicitWidth + 32, parent.width - 32)
        height: hintText.implicitHeight + 16
        radius: 20
        color: Qt.rgba(0, 0, 0, 0.7)
        opacity: mv.hint ? 1 : 0
        Behavior on opacity { NumberAnimation { duration: 300 } }
        Text {
            id: hintText
            textFormat: Text.PlainText
            anchors.centerIn: parent
            width: Math.min(implicitWidth, page.width - 64)
            wrapMode: Text.WordWrap
            horizontalAlignment: Text.AlignHCenter
            font.pixelSize: 13
            color: "white"
            text: L10n.pick("Click a screen for its sound · drag a screen onto another to swap · right-click for options · drag the lines to resize",
                            "Sesi için bir ekrana tıklayın · yer değiştirmek için bir ekranı diğerinin üzerine sürükleyin · seçenekler için sağ tıklayın · boyut için çizgileri sürükleyin")
        }
    }

    Rectangle {
        id: topBar
        objectName: "mvTopBar"
        anchors.horizontalCenter: parent.horizontalCenter
        y: 20
        height: bar.implicitHeight + 8
        width: bar.implicitWidth + 24
        scale: Math.min(1, (page.width - 16) / width)
        radius: height / 2
        color: Qt.rgba(0, 0, 0, 0.7)
        opacity: mv.chrome ? 1 : 0
        enabled: mv.chrome
        Behavior on opacity { NumberAnimation { duration: 180 } }
        HoverHandler { onHoveredChanged: mv.setTopBarHover(hovered) }
        Row {
            id: bar
            anchors.centerIn: parent
            spacing: 8
            ToolButton {
                objectName: "mvClose"
                focusPolicy: Qt.TabFocus
                text: "\u2715"
                ToolTip.text: L10n.pick("Close", "Kapat")
                ToolTip.visible: hovered
                onClicked: if (mv.backRequested()) page.leave()
            }
            Repeater {
                model: [2, 3, 4]
                Button {
                    required property int modelData
                    objectName: "mvCount" + modelData
                focusPolicy: Qt.TabFocus
                    text: L10n.pick(modelData + " screens", modelData + " ekran")
                    highlighted: mv.count === modelData
                    onClicked: mv.setCount(modelData)
                }
            }
            ToolButton {
                objectName: "mvLayout"
                focusPolicy: Qt.TabFocus
                height: Math.max(48, implicitHeight)
                ToolTip.text: L10n.pick("Layout", "Düzen")
                ToolTip.visible: hovered
                Accessible.name: L10n.pick("Layout", "Düzen")
                contentItem: Row {
                    spacing: 6
                    LayoutGlyph {
                        anchors.verticalCenter: parent.verticalCenter
                        width: mv.portrait ? 22 : 30
                        rects: mv.layoutRects
                        selected: true
                        color: "white"
                        aspect: mv.glyphAspect
                    }
                    Text {
                        textFormat: Text.PlainText
                        anchors.verticalCenter: parent.verticalCenter
                        text: L10n.pick("Layout", "Düzen")
                        font.weight: Font.DemiBold
                        color: "white"
                    }
                }
                onClicked: page.openSetup()
            }
            Text {
                textFormat: Text.PlainText
                objectName: "mvConnections"
                visible: mv.maxConn > 0
                anchors.verticalCenter: parent.verticalCenter
                font.pixelSize: 12
                color: mv.overLimit ? "#EAB308" : "#B3FFFFFF"
                text: L10n.pick("Connections: ", "Bağlantı: ") + mv.active + "/" + mv.maxConn
            }
            ToolButton {
                objectName: "mvMore"
                focusPolicy: Qt.TabFocus
                visible: !!mv.tiles[mv.audio] && mv.tiles[mv.audio].hasActive
                text: "\u22EE"
                ToolTip.text: L10n.pick("Tile %1: audio, subtitles, picture", "%1. ekran: ses, altyazı, görüntü").arg(mv.audio + 1)
                ToolTip.visible: hovered
                Accessible.name: ToolTip.text
                onClicked: page.openTileOptions(mv.audio)
            }
            ToolButton {
                objectName: "mvFullscreen"
                focusPolicy: Qt.TabFocus
                readonly property bool full: page.Window.window && page.Window.window.visibility === Window.FullScreen
                text: Icons.glyph(full ? "fullscreen_exit" : "fullscreen")
                font.family: Icons.family
                font.pixelSize: 22
                ToolTip.text: full ? L10n.pick("Exit full screen (F)", "Tam ekrandan çık (F)")
                                   : L10n.pick("Full screen (F)", "Tam ekran (F)")
                ToolTip.visible: hovered
                Accessible.name: ToolTip.text
                onClicked: mv.toggleFullscreen()
            }
        }
    }

    // The card under the pointer while a tile is dragged: above every tile
    // and at its own opacity, not the dimmed tile's.
    Rectangle {
        id: dragCard
        objectName: "mvDragCard"
        // The tile under the pointer, or -1.
        property int target: -1
        readonly property var dragged: mv.dragging >= 0 ? mv.tiles[mv.dragging] : null
        readonly property size cardSize: mv.dragCard(dragged ? dragged.width : 0)
        function follow(at) {
            x = at.x - width / 2;
            y = at.y - height / 2;
            target = mv.tileAt(at.x, at.y);
        }
        visible: !!dragged
        width: cardSize.width
        height: cardSize.height
        radius: 10
        opacity: 0.9
        color: Qt.rgba(0, 0, 0, 0.8)
        border.width: 2
        border.color: AppPalette.accent
        Accessible.ignored: true
        Text {
            textFormat: Text.PlainText
            anchors.fill: parent
            anchors.margins: 8
            text: dragCard.dragged ? dragCard.dragged.name : ""
            color: "white"
            font.pixelSize: 14
            font.weight: Font.DemiBold
            wrapMode: Text.WordWrap
            maximumLineCount: 2
            elide: Text.ElideRight
            horizontalAlignment: Text.AlignHCenter
            verticalAlignment: Text.AlignVCenter
        }
    }

    Menu {
        id: tileMenu
        property int target: 0
        property bool filled: false
        // The layout and the tile options re-arm the hide timer themselves.
        property bool sheetNext: false
        function show(index, at) {
            mv.cancelHide();
            sheetNext = false;
            target = index;
            filled = mv.tiles[index] ? mv.tiles[index].hasItem : false;
            popup(page, at.x, at.y);
        }
        onClosed: {
            page.forceActiveFocus();
            if (!sheetNext)
                mv.scheduleHide();
        }
        MenuItem {
            text: tileMenu.filled ? L10n.pick("Replace", "Değiştir") : L10n.pick("Choose content", "İçerik seç")
            onTriggered: page.openPicker(tileMenu.target)
        }
        MenuItem {
            visible: tileMenu.filled
            height: visible ? implicitHeight : 0
            text: L10n.pick("Remove", "Kaldır")
            onTriggered: mv.clear(tileMenu.target)
        }
        MenuItem {
            visible: tileMenu.filled
            height: visible ? implicitHeight : 0
            checkable: true
            checked: mv.maximized === tileMenu.target
            text: L10n.pick("Maximize", "Büyüt")
            onTriggered: mv.toggleMaximized(tileMenu.target)
        }
        MenuItem {
            objectName: "mvMenuOptions"
            visible: tileMenu.filled
            height: visible ? implicitHeight : 0
            text: L10n.pick("Audio, subtitles & options", "Ses, altyazı ve seçenekler")
            onTriggered: {
                tileMenu.sheetNext = true;
                page.openTileOptions(tileMenu.target);
            }
        }
        MenuItem {
            text: L10n.pick("Layout", "Düzen")
            onTriggered: {
                tileMenu.sheetNext = true;
                page.openSetup();
            }
        }
    }

    MultiviewPickerPage {
        id: picker
        property int target: 0
        onPicked: key => mv.assignKey(target, key)
        onClosed: page.forceActiveFocus()
    }

    Rectangle {
        id: undoBar
        objectName: "mvUndo"
        property string message
        function offer(text) {
            message = text;
        }
        visible: mv.undoAvailable
        anchors.horizontalCenter: parent.horizontalCenter
        anchors.bottom: parent.bottom
        anchors.bottomMargin: 80
        width: undoRow.implicitWidth + 24
        height: undoRow.implicitHeight + 12
        radius: 8
        color: "#E6202020"
        Row {
            id: undoRow
            anchors.centerIn: parent
            spacing: 12
            Text { textFormat: Text.PlainText; anchors.verticalCenter: parent.verticalCenter; text: undoBar.message; color: "white" }
            Button {
                text: L10n.pick("Undo", "Geri al")
                onClicked: mv.undo()
            }
        }
    }

    Rectangle {
        objectName: "mvPinCover"
        anchors.fill: parent
        visible: mv.pinCover
        color: "black"
        MouseArea { anchors.fill: parent; acceptedButtons: Qt.AllButtons; hoverEnabled: true }
    }

    Loader {
        id: lockLoader
        anchors.fill: parent
        active: mv.locked
        sourceComponent: PlayerLockLayer {
            badgeTop: 20
            spot: mv.lockSpot
            onUnlock: mv.unlock()
        }
    }

    Component {
        id: setupSheet
        MultiviewSetupSheet {}
    }
    Component {
        id: tileOptionsSheet
        MultiviewTileOptionsSheet {}
    }

    Keys.onPressed: event => {
        if (mv.locked && event.key === Qt.Key_Escape) {
            page.popDeclined();
            event.accepted = true;
            return;
        }
        event.accepted = mv.key(event.key, event.isAutoRepeat, page.Window.activeFocusItem === page);
    }
}
