import QtQuick
import Zelvo.Kit

// The series page for a series (its key).
PlaceholderPage {
    objectName: "seriesDetailScreen"
    title: L10n.pick("Series", "Dizi")

    property var series
}
