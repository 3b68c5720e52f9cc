pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import Zelvo.Kit

// The dialog of a file downloaded before it plays: a bar that fills with
// the share received (running while the length is unknown, the file's name
// under it then) and Cancel, which closes it at once. A press outside
// does not close it.
Dialog {
    id: dialog
    objectName: "downloadToPlay"

    property string name
    // 0 … 1, or below 0 while the total is unknown.
    property real fraction: -1
    signal cancelClicked()

    modal: true
    anchors.centerIn: parent
    width: Math.min(420, (parent ? parent.width : 420) - 48)
    closePolicy: Popup.NoAutoClose
    title: L10n.pick("Downloading to Play…", "Oynatmak İçin İndiriliyor…")

    Column {
        width: dialog.availableWidth
        spacing: 12
        ProgressBar {
            objectName: "downloadToPlayBar"
            width: parent.width
            indeterminate: dialog.fraction < 0
            value: Math.max(0, dialog.fraction)
        }
        Label {
            objectName: "downloadToPlayText"
            width: parent.width
            elide: Text.ElideMiddle
            text: dialog.fraction < 0 ? dialog.name : Math.round(dialog.fraction * 100) + "%"
        }
    }

    footer: DialogButtonBox {
        Button {
            objectName: "downloadToPlayCancel"
            flat: true
            text: L10n.pick("Cancel", "Vazgeç")
            onClicked: dialog.cancelClicked()
        }
    }
}
