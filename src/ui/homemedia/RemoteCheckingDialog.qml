import QtQuick
import QtQuick.Controls
import Zelvo.Kit

// Shown while the outside-access search runs past its first moments;
// neither a tap outside nor Back closes it, only the search's end.
Popup {
    id: dialog
    objectName: "remoteChecking"

    modal: true
    dim: true
    closePolicy: Popup.NoAutoClose
    anchors.centerIn: parent
    padding: 24

    background: Rectangle {
        radius: 20
        color: AppPalette.surface
    }
    contentItem: Row {
        spacing: 16
        RemoteSpinner {
            objectName: "remoteCheckingSpinner"
            anchors.verticalCenter: parent.verticalCenter
        }
        Label {
            anchors.verticalCenter: parent.verticalCenter
            text: L10n.pick("Checking for outside access…", "Dışarıdan erişim kontrol ediliyor…")
            color: AppPalette.text
        }
    }
}
