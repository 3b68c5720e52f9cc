pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import Zelvo.Kit
import Zelvo.Player

// The buffering spinner over the picture: it appears only once the player
// has buffered for 400 ms and lets every pointer event through.
Item {
    id: indicator

    // The player whose buffering is shown; a new one starts hidden.
    property QtObject feed: null
    property bool buffering: false
    // Shown at once, e.g. while no player exists yet and no error is known.
    property bool forceVisible: false
    property int size: 44

    readonly property bool shown: indicator.forceVisible || delay.visible

    anchors.fill: parent
    enabled: false

    BufferingDelay {
        id: delay
        feed: indicator.feed
        buffering: indicator.buffering
    }

    Rectangle {
        objectName: "bufferingSpinner"
        visible: indicator.shown
        anchors.centerIn: parent
        width: indicator.size + 20
        height: width
        radius: width / 2
        color: PlayerChromePalette.scrimSoft
        Accessible.role: Accessible.Indicator
        Accessible.name: L10n.pick("Loading…", "Yükleniyor…")

        BusyIndicator {
            anchors.fill: parent
            anchors.margins: 10
            running: indicator.shown
            palette.dark: AppPalette.accent
        }
    }
}
