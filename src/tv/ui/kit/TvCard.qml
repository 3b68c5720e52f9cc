import QtQuick
import Zelvo.Kit
import Zelvo.Tv.Kit

// A rounded card in the card colour holding a column of views aligned at
// the start, with a margin below; focused controls inside fill with the
// card's colour.
Item {
    id: card

    default property alias content: column.data
    property alias spacing: column.spacing
    readonly property real _f: TvScale.factor

    implicitWidth: column.implicitWidth + 2 * 18 * card._f
    implicitHeight: box.height + 16 * card._f

    Rectangle {
        id: box
        objectName: "tvCardBox"
        width: parent.width
        height: column.implicitHeight + 2 * 18 * card._f
        radius: 12 * card._f
        color: AppPalette.surfaceLow

        Column {
            id: column
            x: 18 * card._f
            y: 18 * card._f
            width: parent.width - 2 * 18 * card._f
            TvSurface.color: AppPalette.surfaceLow
        }
    }
}
