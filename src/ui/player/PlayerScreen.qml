pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import Zelvo.Kit
import Zelvo.Adult
import Zelvo.Playback
import Zelvo.Shell
import Zelvo.Player

// The player page of a live channel and the channels it can switch
// through. The screen item owns the player and draws its pictures; this
// page lays the overlays over them and leaves when the screen asks.
FocusScope {
    id: page
    objectName: "playerScreen"

    // A channel key (or item) and the keys around it, as the browse
    // screens open the page.
    property var channel
    property var channels: []
    // Or a movie or an episode: see PlayerPage.startVod.
    property var item
    property var episode
    property var episodes: []
    property real startMs: 0
    property var queue: []
    // Or a target prepared in C++ (the downloads page's local copies).
    property var target
    // Or the screen this page replaces, which holds what to play next.
    property QtObject previous: null
    readonly property alias screen: screen
    readonly property alias feeds: feeds

    focus: true

    // The back guard of the shell: while the side list, a counting next-up
    // card, full screen or the lock are up, a back (Escape) goes to them.
    readonly property bool canPop: !screen.listOpen && !(screen.nextUpShown && !screen.nextUpEarly)
                                   && !screen.locked && !(Window.window && Window.window.visibility === Window.FullScreen)
    function popDeclined() {
        const lock = lockLoader.item as PlayerLockLayer;
        if (screen.locked && lock)
            lock.backRequest();
        else
            screen.popDeclined();
    }

    // A card that went away (or the controls, once they hid) keeps the
    // focus its button took (a hidden item keeps it): the keys go back to
    // the screen.
    function keysBack(card: Item) {
        const focused = page.Window.activeFocusItem;
        if (!page.visible || (card.visible && card.enabled))
            return;
        for (let at = focused; at; at = at.parent) {
            if (at === card) {
                screen.forceActiveFocus();
                return;
            }
        }
        if (!focused || focused === page)
            screen.forceActiveFocus();
    }

    // Tab and Shift+Tab from the screen or from a control move the
    // keyboard round the controls (not while the side list or the lock
    // is up).
    Keys.onPressed: event => {
        const tab = event.key === Qt.Key_Tab || event.key === Qt.Key_Backtab;
        if (!tab || (event.modifiers & (Qt.ControlModifier | Qt.AltModifier | Qt.MetaModifier))
                || screen.listOpen || screen.locked)
            return;
        controls.moveFocus(event.key === Qt.Key_Tab && !(event.modifiers & Qt.ShiftModifier));
        event.accepted = true;
    }

    function leave() {
        const nav = page.StackView.view;
        if (nav && nav.depth > 1 && nav.currentItem === page)
            nav.pop();
        else
            feeds.release();
    }

    // Multiview takes this page's place and plays its content in tile 1.
    function openMultiview() {
        const nav = page.StackView.view;
        if (!nav || nav.currentItem !== page)
            return;
        const args = screen.openMultiview();
        if (Object.keys(args).length > 0)
            nav.replace(Nav.pageUrl("MultiviewScreen"), args);
    }

    // A pick of the other kind in the side list (a movie on a channel's
    // screen, a channel on a title's) gets a screen of its own in this
    // page's place; full screen and the download hold go with it.
    function replaceWithNext() {
        const nav = page.StackView.view;
        if (nav && nav.currentItem === page)
            nav.replace(Nav.pageUrl("PlayerScreen"), {previous: screen});
    }

    Rectangle {
        anchors.fill: parent
        color: PlayerChromePalette.videoBg
    }

    PlayerScreenItem {
        id: screen
        objectName: "playerScreenItem"
        anchors.fill: parent
        focus: true
        onLeaveRequested: page.leave()
        onToastRequested: text => AppDialogs.toast(page, text, false)
        onErrorToastRequested: text => AppDialogs.toast(page, text, true)
        onPinRequested: key => AdultPin.adultGate(page, key, ok => screen.pinAnswered(!!ok))
        onMultiviewRequested: page.openMultiview()
        onReplaceRequested: page.replaceWithNext()
        Component.onCompleted: {
            if (page.previous) {
                if (!feeds.startReplacing(page.previous, page))
                    console.info("[ZELVO][player] nothing to play after the previous screen");
            } else if (page.target !== undefined) {
                if (!feeds.startPrepared(page.target, page))
                    console.info("[ZELVO][player] title not in the catalogue");
            } else if (page.item !== undefined) {
                if (!feeds.startVod(page.item, page.episode, page.episodes, page.startMs, page.queue, page))
                    console.info("[ZELVO][player] title not in the catalogue");
            } else if (!feeds.start(page.channel, page.channels, page))
                console.info("[ZELVO][player] channel not in the catalogue");
        }
    }

    PlayerPage {
        id: feeds
        screen: screen
    }

    // The sheets and the PIN dialog the screen asks for.
    PlayerSheetsHost {
        screen: screen
        anchor: page
    }

    SubtitleOverlay {
        player: feeds.player
        bottomInset: screen.subtitleBottomOffset
    }

    BufferingIndicator {
        feed: feeds.player
        buffering: feeds.buffering
        forceVisible: !feeds.player && feeds.error === "" && !screen.noAccount
    }

    PlayerTapLayer {
        objectName: "playerTapLayer"
        anchors.fill: parent
        screen: screen
    }

    Label {
        objectName: "playerError"
        // A player error alone may be passing (no sound device, a broken
        // packet): the text shows once the screen gave the stream up.
        visible: !errorCard.visible && (screen.noAccount || screen.gaveUp || (!feeds.player && feeds.error !== ""))
        anchors.centerIn: parent
        width: Math.min(parent.width - 48, 520)
        horizontalAlignment: Text.AlignHCenter
        wrapMode: Text.Wrap
        color: "white"
        font.pixelSize: 16
        text: screen.noAccount ? L10n.pick("No IPTV account yet", "Henüz IPTV hesabı yok")
                               : feeds.error !== "" ? feeds.error
                               : L10n.pick("Couldn't open the stream", "Yayın açılamadı")
    }

    PlayerErrorCard {
        id: errorCard
        anchors.centerIn: parent
        content: screen.errorCard
        onVisibleChanged: if (!visible) Qt.callLater(page.keysBack, errorCard)
        onAction: id => id === "back" ? page.leave() : id === "editAccount" ? KitNav.openEditAccount(page)
                                                                          : screen.errorAction(id)
    }

    Label {
        objectName: "playerSwitching"
        visible: text !== ""
        anchors.left: parent.left
        anchors.bottom: parent.bottom
        anchors.leftMargin: 16
        anchors.bottomMargin: screen.controls ? 112 : 40
        text: screen.switchingLine
        color: "white"
        font.pixelSize: 14
    }

    Connections {
        target: screen
        function onQualitySheetRequested() {
            AppDialogs.showAppSheet(page, Qt.createComponent(Qt.resolvedUrl("QualitySheet.qml")),
                                    { title: screen.qualityTitle(), rows: screen.qualityRows() },
                                    index => screen.qualityPicked(index === undefined || index === null ? -1 : index))
        }
    }

    // Every mouse movement shows the controls. The scene repeats the last
    // hover at the same place on every frame while the video plays: only
    // a new place is a movement.
    HoverHandler {
        id: hover
        property point last: Qt.point(-1, -1)
        onPointChanged: {
            const at = point.position;
            if (!hovered || (at.x === last.x && at.y === last.y))
                return;
            last = at;
            screen.hover(at.x, at.y);
        }
        onHoveredChanged: {
            if (hovered)
                return;
            last = Qt.point(-1, -1);
            screen.hoverLeft();
        }
    }

    Column {
        objectName: "playerStatusChips"
        anchors.left: parent.left
        anchors.bottom: parent.bottom
        anchors.leftMargin: 16
        anchors.bottomMargin: screen.controls ? 88 : 16
        spacing: 8
        enabled: false
        PlayerStatusChip {
            objectName: "playerStatus"
            visible: screen.statusLine !== ""
            text: screen.statusLine
        }
    }

    PlayerControlsLayer {
        id: controls
        objectName: "playerControls"
        anchors.fill: parent
        screen: screen
        // Shown from the moment they are asked for: a click that comes
        // while they fade in is theirs, not the video's.
        visible: enabled || opacity > 0
        enabled: screen.controls && !screen.locked
        opacity: screen.controls && !screen.locked ? 1 : 0
        Behavior on opacity { NumberAnimation { duration: 180 } }
        onBackClicked: if (screen.backRequested()) page.leave()
        // A function of its own: Qt.callLater runs a function once with the
        // last arguments given, and a card's call must not be lost to this.
        onEnabledChanged: if (!enabled) Qt.callLater(() => page.keysBack(controls))
    }

    NextUpCard {
        id: nextUp
        visible: screen.nextUpShown
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        anchors.rightMargin: 16
        anchors.bottomMargin: 88
        content: screen.nextUpCard
        secondsLeft: screen.nextUpLeft
        autofocus: !screen.nextUpEarly
        onPlay: screen.playNextNow()
        onCancel: screen.cancelNextUp()
        onVisibleChanged: if (!visible) Qt.callLater(page.keysBack, nextUp)
    }

    Item {
        objectName: "seekPreviewStrip"
        visible: !screen.live && screen.previewOn
        enabled: false
        anchors.left: parent.left
        anchors.right: parent.right
        y: parent.height * 0.16
        height: bubble.height
        SeekPreview {
            id: bubble
            visible: screen.previewAt >= 0
            anchors.horizontalCenter: parent.horizontalCenter
            thumbnail: screen.previewImage
            position: Math.max(0, screen.previewAt)
            total: screen.seekDuration
            previewSize: screen.previewSize
        }
    }

    PlayerGestureOverlay {
        objectName: "playerFeedback"
        visible: opacity > 0
        opacity: screen.feedbackVisible ? 1 : 0
        Behavior on opacity { NumberAnimation { duration: 200 } }
        content: screen.feedback
    }

    Rectangle {
        objectName: "playerListVeil"
        visible: screen.listOpen
        anchors.fill: parent
        color: PlayerChromePalette.scrim
        opacity: 0.25
        MouseArea {
            anchors.fill: parent
            onClicked: screen.closeList()
        }
    }

    PlayerSidePanel {
        screen: screen
    }

    Loader {
        id: lockLoader
        anchors.fill: parent
        active: screen.locked
        sourceComponent: PlayerLockLayer {
            badgeTop: 18
            badgeRight: 56
            onUnlock: screen.unlock()
        }
    }

    // The cursor hides with the controls, over everything of the page: the
    // window follows the cursor of the item it took its cursor from, and
    // takes another item's only once the pointer moves (a button of the
    // controls it rested on would keep its arrow). It takes no input; with
    // the side list open the list's own cursors hold.
    MouseArea {
        objectName: "playerCursor"
        anchors.fill: parent
        enabled: !screen.listOpen
        acceptedButtons: Qt.NoButton
        cursorShape: screen.controls || screen.listOpen ? Qt.ArrowCursor : Qt.BlankCursor
    }
}
