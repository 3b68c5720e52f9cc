import QtQuick
import Zelvo.App

// The downloads page.
PlaceholderPage {
    objectName: "downloadsScreen"
    title: L10n.pick("Downloads", "İndirilenler")
}
