import QtQuick
import QtQuick.Controls
import Zelvo.Kit
import Zelvo.Player

// The card of the next title: its picture and names, the countdown ring,
// Cancel and Play now; a tap elsewhere on the card plays too.
Rectangle {
    id: card

    // {title, subtitle, picture} as the screen gives them.
    property var content: ({})
    readonly property string title: card.content && card.content.title ? card.content.title : ""
    readonly property string subtitle: card.content && card.content.subtitle ? card.content.subtitle : ""
    readonly property string thumbnail: card.content && card.content.picture ? card.content.picture : ""
    property int secondsLeft: 10
    property int total: 10
    property bool autofocus: false
    signal play()
    signal cancel()
    // Play now takes the focus as the card comes up, never before: a
    // focused button of a card not shown yet would take the screen's keys.
    function _takeFocus() {
        if (card.visible && card.autofocus)
            playNow.forceActiveFocus();
    }
    // After the screen's change has reached every binding of the card (its
    // visibility and autofocus change together when a card goes).
    onVisibleChanged: Qt.callLater(card._takeFocus)
    onAutofocusChanged: Qt.callLater(card._takeFocus)

    objectName: "nextUpCard"
    width: Math.min(380, parent ? parent.width - 32 : 380)
    height: column.implicitHeight + 32
    radius: 14
    color: PlayerChromePalette.scrimStrong

    MouseArea {
        anchors.fill: parent
        onClicked: card.play()
    }
    Column {
        id: column
        anchors.fill: parent
        anchors.margins: 16
        spacing: 12
        Row {
            width: parent.width
            spacing: 12
            Rectangle {
                visible: card.thumbnail !== ""
                width: 56
                height: 84
                radius: 6
                color: PlayerChromePalette.onScrimTrack
                clip: true
                Image {
                    anchors.fill: parent
                    source: card.thumbnail
                    fillMode: Image.PreserveAspectCrop
                }
            }
            Column {
                width: parent.width - (card.thumbnail !== "" ? 68 : 0) - 48
                spacing: 2
                Label { text: L10n.pick("Up next", "Sıradaki"); color: PlayerChromePalette.onScrimMuted; font.pixelSize: 12 }
                Label {
                    width: parent.width
                    text: card.title
                    color: PlayerChromePalette.onScrim
                    font.pixelSize: 15
                    font.weight: Font.DemiBold
                    wrapMode: Text.Wrap
                    maximumLineCount: 2
                    elide: Text.ElideRight
                }
                Label {
                    visible: card.subtitle !== ""
                    width: parent.width
                    text: card.subtitle
                    color: PlayerChromePalette.onScrim
                    font.pixelSize: 13
                    elide: Text.ElideRight
                }
                Label {
                    objectName: "nextUpCountdown"
                    text: L10n.pick("Starts in %1 s", "%1 sn içinde başlıyor").arg(card.secondsLeft)
                    color: PlayerChromePalette.onScrimMuted
                    font.pixelSize: 12
                }
            }
            Item {
                width: 40
                height: 40
                Canvas {
                    id: ring
                    anchors.fill: parent
                    property real share: Math.max(0, Math.min(1, card.total > 0 ? card.secondsLeft / card.total : 0))
                    onShareChanged: requestPaint()
                    onPaint: {
                        const ctx = getContext("2d");
                        ctx.reset();
                        ctx.lineWidth = 3;
                        ctx.strokeStyle = PlayerChromePalette.onScrimTrack;
                        ctx.beginPath();
                        ctx.arc(20, 20, 18, 0, 2 * Math.PI);
                        ctx.stroke();
                        ctx.strokeStyle = AppPalette.accent;
                        ctx.beginPath();
                        ctx.arc(20, 20, 18, -Math.PI / 2, -Math.PI / 2 + 2 * Math.PI * share);
                        ctx.stroke();
                    }
                }
                Label {
                    anchors.centerIn: parent
                    text: String(card.secondsLeft)
                    font.bold: true
                    color: PlayerChromePalette.onScrim
                }
            }
        }
        Row {
            width: parent.width
            spacing: 8
            Button {
                objectName: "nextUpCancel"
                width: (parent.width - 8) / 2
                text: L10n.pick("Cancel", "Vazgeç")
                flat: true
                onClicked: card.cancel()
            }
            Button {
                id: playNow
                objectName: "nextUpPlay"
                width: (parent.width - 8) / 2
                text: L10n.pick("Play now", "Şimdi oynat")
                highlighted: true
                onClicked: card.play()
            }
        }
    }
}
