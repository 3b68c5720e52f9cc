import QtQuick
import Zelvo.Kit

// The downloads page.
PlaceholderPage {
    objectName: "downloadsScreen"
    title: L10n.pick("Downloads", "İndirilenler")
}
