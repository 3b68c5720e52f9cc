import QtQuick
import Zelvo.Kit

// The movie page for a movie (its key) and the catalogue items around it.
PlaceholderPage {
    objectName: "movieDetailScreen"
    title: L10n.pick("Movie", "Film")

    property var movie
    property var list: []
}
