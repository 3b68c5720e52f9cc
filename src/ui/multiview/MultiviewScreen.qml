import QtQuick
import Zelvo.Kit

// The multiview page with two to four players.
PlaceholderPage {
    objectName: "multiviewScreen"
    title: L10n.pick("Multiview", "Çoklu İzleme")
}
