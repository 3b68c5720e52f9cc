import QtQuick
import Zelvo.App

// The series page for a series (its key).
PlaceholderPage {
    objectName: "seriesDetailScreen"
    title: L10n.pick("Series", "Dizi")

    property var series
}
