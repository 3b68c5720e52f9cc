import QtQuick
import Zelvo.App

// The followed series.
PlaceholderPage {
    objectName: "followsScreen"
    title: L10n.pick("Following", "Takip Edilenler")
}
