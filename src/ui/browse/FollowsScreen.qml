import QtQuick
import Zelvo.Kit

// The followed series.
PlaceholderPage {
    objectName: "followsScreen"
    title: L10n.pick("Following", "Takip Edilenler")
}
