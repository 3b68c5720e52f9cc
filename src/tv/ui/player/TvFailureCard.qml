import QtQuick
import Zelvo.Kit
import Zelvo.Tv.Kit

// The card over the picture when playback failed: the error icon, the
// title, the account's trouble when known and the page's buttons, the first
// of which takes the focus. Screen readers hear it as it appears.
Rectangle {
    id: card

    property string title
    property string line
    // [{"id", "text"}] in order.
    property var buttons: []
    signal chosen(string which)

    readonly property real _f: TvScale.factor

    color: Qt.rgba(0, 0, 0, 0.72)
    Accessible.role: Accessible.AlertMessage
    Accessible.name: card.title

    function focusFirst() {
        const first = repeater.itemAt(0);
        if (first)
            first.forceActiveFocus();
    }

    TvMessage {
        anchors.fill: parent
        icon: "error"
        title: card.title
        body: card.line

        Repeater {
            id: repeater
            model: card.buttons

            TvButton {
                required property var modelData
                objectName: "tvCard_" + modelData.id
                scrim: true
                text: modelData.text
                onActivated: card.chosen(modelData.id)
            }
        }
    }
}
