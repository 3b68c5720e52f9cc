import QtQuick
import Zelvo.Kit
import Zelvo.App

// The television root: the same theme in standard density.
Window {
    id: root
    objectName: "zelvoTvRootWindow"
    width: 1920
    height: 1080
    visible: true
    title: "Zelvo Player"
    color: AppTheme.background

    Binding {
        target: AppTheme
        property: "compact"
        value: false
    }
    Binding {
        target: AppPalette
        property: "variant"
        value: AppTheme.variant
    }

    DesktopExitGuard { window: root }

    Column {
        anchors.centerIn: parent
        width: Math.min(root.width - 96, 960)
        spacing: 24

        Text {
            textFormat: Text.PlainText
            anchors.horizontalCenter: parent.horizontalCenter
            color: AppPalette.text
            font.pixelSize: 24
            text: "Zelvo Player"
        }
        // While the saved accounts are read, and when secure storage
        // cannot give them.
        Text {
            objectName: "tvAccountsState"
            textFormat: Text.PlainText
            width: parent.width
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.Wrap
            color: AppPalette.textMuted
            font.pixelSize: 22
            visible: text !== ""
            text: CatalogViews.status === "storageUnavailable" ? CatalogViews.storageUnavailableMessage
                  : CatalogViews.status === "loading" ? CatalogViews.loadingText : ""
        }
    }
}
