import QtQuick
import Zelvo.Kit
import Zelvo.Tv.Kit

// Stands in for the home page until the home screen comes: the title and,
// while the saved accounts are read or secure storage cannot give them,
// that state.
TvRoute {
    id: page
    objectName: "tvHomeStandIn"

    readonly property real f: TvScale.factor

    Column {
        anchors.centerIn: parent
        width: Math.min(page.width - 2 * 64 * page.f, 640 * page.f)
        spacing: 16 * page.f

        Text {
            textFormat: Text.PlainText
            anchors.horizontalCenter: parent.horizontalCenter
            color: AppPalette.text
            font.pixelSize: 28 * page.f
            font.bold: true
            text: "Zelvo Player"
        }
        Text {
            objectName: "tvAccountsState"
            textFormat: Text.PlainText
            width: parent.width
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.Wrap
            color: AppPalette.textMuted
            font.pixelSize: 18 * page.f
            visible: text !== ""
            text: CatalogViews.status === "storageUnavailable" ? CatalogViews.storageUnavailableMessage
                  : CatalogViews.status === "loading" ? CatalogViews.loadingText : ""
        }
    }
}
