import QtQuick
import QtQuick.Controls
import Zelvo.Kit

// The catalogue is loading: a circular indicator and the current step
// ("Loading list" while the state names none), one live region.
Item {
    objectName: "catalogLoading"

    Accessible.role: Accessible.AlertMessage
    Accessible.name: CatalogViews.loadingText

    Column {
        anchors.centerIn: parent
        width: Math.min(parent.width - 48, 480)
        spacing: 16

        BusyIndicator {
            anchors.horizontalCenter: parent.horizontalCenter
            running: true
        }
        Label {
            objectName: "catalogLoadingText"
            width: parent.width
            text: CatalogViews.loadingText
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.Wrap
            color: AppPalette.textMuted
            Accessible.ignored: true
        }
    }
}
