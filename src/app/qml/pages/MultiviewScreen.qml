import QtQuick
import Zelvo.App

// The multiview page with two to four players.
PlaceholderPage {
    objectName: "multiviewScreen"
    title: L10n.pick("Multiview", "Çoklu İzleme")
}
