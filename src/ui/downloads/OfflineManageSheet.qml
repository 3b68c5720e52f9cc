pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import Zelvo.Kit

// What a queued or running download offers: pause it, show the downloads
// page, or cancel it.
Column {
    id: sheet
    objectName: "offlineManageSheet"

    signal closeSheet(var value)

    bottomPadding: 16

    component Entry: ItemDelegate {
        id: entry
        property string iconName
        property color tint: AppPalette.text
        width: parent ? parent.width : 320
        contentItem: Row {
            spacing: 16
            KitIcon {
                anchors.verticalCenter: parent.verticalCenter
                name: entry.iconName
                color: entry.tint
            }
            Label {
                anchors.verticalCenter: parent.verticalCenter
                text: entry.text
                color: entry.tint
            }
        }
    }

    Entry {
        objectName: "offlinePause"
        iconName: "pause"
        text: L10n.pick("Pause", "Duraklat")
        onClicked: sheet.closeSheet("pause")
    }
    Entry {
        objectName: "offlineShowList"
        iconName: "list"
        text: L10n.pick("Show downloads", "İndirilenleri göster")
        onClicked: sheet.closeSheet("list")
    }
    Entry {
        objectName: "offlineCancel"
        iconName: "close"
        tint: AppPalette.danger
        text: L10n.pick("Cancel download", "İndirmeyi iptal et")
        onClicked: sheet.closeSheet("cancel")
    }
}
