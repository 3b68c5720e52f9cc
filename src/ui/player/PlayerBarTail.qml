import QtQuick

// The player's top bar laid out for its width: from 560 pixels one row
// (leading, the middle taking the rest, the buttons), narrower two lines
// (leading and middle, then the buttons). The buttons keep their natural
// size unless that does not fit, then they shrink, kept at the right.
Item {
    id: tail

    property alias leading: leadingRow.data
    property alias middle: middleBox.data
    property alias buttons: buttonsRow.data
    property real middleMin: 80

    readonly property bool oneRow: tail.width >= 560
    readonly property real buttonsMax: tail.oneRow ? Math.max(0, tail.width - leadingRow.width - tail.middleMin)
                                                   : tail.width
    readonly property real buttonsScale: buttonsRow.implicitWidth > tail.buttonsMax && buttonsRow.implicitWidth > 0
                                         ? tail.buttonsMax / buttonsRow.implicitWidth : 1

    implicitHeight: tail.oneRow ? Math.max(leadingRow.implicitHeight, middleBox.childrenRect.height,
                                           buttonsRow.implicitHeight)
                                : Math.max(leadingRow.implicitHeight, middleBox.childrenRect.height)
                                  + buttonsRow.implicitHeight * tail.buttonsScale

    Row {
        id: leadingRow
        x: 0
        y: 0
    }
    Item {
        id: middleBox
        x: leadingRow.width
        y: 0
        width: Math.max(0, (tail.oneRow ? tail.width - buttonsRow.implicitWidth * tail.buttonsScale : tail.width)
                           - leadingRow.width)
        height: leadingRow.height
        clip: true
    }
    Row {
        id: buttonsRow
        objectName: "playerBarButtons"
        scale: tail.buttonsScale
        transformOrigin: Item.TopRight
        x: tail.width - width
        y: tail.oneRow ? 0 : Math.max(leadingRow.height, middleBox.childrenRect.height)
    }
}
